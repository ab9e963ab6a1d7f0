// Scan-line kernels for rotate, mirror and grey.
#include "commands/pixel_kernels.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

[[noreturn]] void outOfMemory()
{
    throw std::runtime_error("Недостаточно памяти для изображения");
}

// The 32-bit form a picture is worked on in: its own when it already is one.
QImage::Format workingFormat(const QImage& picture)
{
    if (picture.depth() == 32)
        return picture.format();
    return picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

// Makes `picture` a picture in `format` whose pixels it alone owns.
void makeWritable(QImage& picture, QImage::Format format)
{
    if (picture.format() != format) {
        picture.convertTo(format);
        if (picture.isNull())
            outOfMemory();
    }
    if (picture.bits() == nullptr)
        outOfMemory();
}

struct ConstPlane {
    const uchar* bits;
    qsizetype stride; // bytes from one row to the next
    const quint32* row(int y) const { return reinterpret_cast<const quint32*>(bits + y * stride); }
};

struct Plane {
    uchar* bits;
    qsizetype stride;
    quint32* row(int y) const { return reinterpret_cast<quint32*>(bits + y * stride); }
};

// Turns the source pixels x0 <= X < x1, y0 <= Y < y1: (X, Y) goes to (height - 1 - Y, X).
void rotatePixels(
    const ConstPlane& from, const Plane& to, int height, int x0, int x1, int y0, int y1)
{
    for (int x = x0; x < x1; ++x) {
        quint32* out = to.row(x);
        for (int y = y0; y < y1; ++y)
            out[height - 1 - y] = from.row(y)[x];
    }
}

// The same for a region whose sides are multiples of 4, a 4 x 4 block at a time.
void rotateBlocks(
    const ConstPlane& from, const Plane& to, int height, int x0, int x1, int y0, int y1)
{
#if defined(__SSE2__)
    for (int y = y0; y < y1; y += 4) {
        for (int x = x0; x < x1; x += 4) {
            // Rows bottom to top, so that the transposed rows come out in the turned order.
            const __m128i a0
                = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from.row(y + 3) + x));
            const __m128i a1
                = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from.row(y + 2) + x));
            const __m128i a2
                = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from.row(y + 1) + x));
            const __m128i a3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from.row(y) + x));
            const __m128i t0 = _mm_unpacklo_epi32(a0, a1);
            const __m128i t1 = _mm_unpacklo_epi32(a2, a3);
            const __m128i t2 = _mm_unpackhi_epi32(a0, a1);
            const __m128i t3 = _mm_unpackhi_epi32(a2, a3);
            const int column = height - 4 - y;
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(to.row(x) + column), _mm_unpacklo_epi64(t0, t1));
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(to.row(x + 1) + column), _mm_unpackhi_epi64(t0, t1));
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(to.row(x + 2) + column), _mm_unpacklo_epi64(t2, t3));
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(to.row(x + 3) + column), _mm_unpackhi_epi64(t2, t3));
        }
    }
#else
    rotatePixels(from, to, height, x0, x1, y0, y1);
#endif
}

} // namespace

QImage rotatedClockwise(const QImage& picture)
{
    if (picture.isNull())
        return {};
    QImage converted;
    const QImage* source = &picture;
    if (picture.depth() != 32) {
        converted = picture.convertToFormat(workingFormat(picture));
        if (converted.isNull())
            outOfMemory();
        source = &converted;
    }
    const int width = source->width();
    const int height = source->height();
    QImage turned(height, width, source->format());
    if (turned.isNull())
        outOfMemory();

    const ConstPlane from { source->constScanLine(0), source->bytesPerLine() };
    const Plane to { turned.scanLine(0), turned.bytesPerLine() };
    // Tiles keep the rows read and the rows written in the cache; whole 4 x 4 blocks go
    // through registers, the ragged right and bottom edges pixel by pixel.
    constexpr int tile = 32;
    const int width4 = width & ~3;
    const int height4 = height & ~3;
    for (int y0 = 0; y0 < height4; y0 += tile) {
        const int y1 = std::min(y0 + tile, height4);
        for (int x0 = 0; x0 < width4; x0 += tile)
            rotateBlocks(from, to, height, x0, std::min(x0 + tile, width4), y0, y1);
    }
    rotatePixels(from, to, height, width4, width, 0, height);
    rotatePixels(from, to, height, 0, width4, height4, height);
    return turned;
}

void mirrorHorizontally(QImage& picture)
{
    if (picture.isNull())
        return;
    makeWritable(picture, workingFormat(picture));
    const int width = picture.width();
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(picture.scanLine(y));
        std::reverse(row, row + width);
    }
}

void convertToGrey(QImage& picture)
{
    if (picture.isNull())
        return;
    // The kernel reads 0xAARRGGBB words.
    const QImage::Format own = picture.format();
    if (own == QImage::Format_RGB32 || own == QImage::Format_ARGB32
        || own == QImage::Format_ARGB32_Premultiplied)
        makeWritable(picture, own);
    else
        makeWritable(
            picture, picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The weights apply to the straight colour values, so a premultiplied picture is worked on
    // in its straight form.
    const QImage::Format format = picture.format();
    const bool premultiplied = format == QImage::Format_ARGB32_Premultiplied;
    if (premultiplied)
        picture.convertTo(QImage::Format_ARGB32);
    const bool keepAlpha = picture.hasAlphaChannel();
    const int width = picture.width();
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const quint32 pixel = row[x];
            const quint32 grey = quint32(
                greyLevel(int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff)));
            const quint32 alpha = keepAlpha ? pixel & 0xff000000u : 0xff000000u;
            row[x] = alpha | grey * 0x010101u;
        }
    }
    if (premultiplied)
        picture.convertTo(QImage::Format_ARGB32_Premultiplied);
}
