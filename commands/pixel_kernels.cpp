// Scan-line kernels for rotate, mirror and grey.
#include "commands/pixel_kernels.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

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

    const uchar* sourceBits = source->constScanLine(0);
    const qsizetype sourceStride = source->bytesPerLine();
    uchar* turnedBits = turned.scanLine(0);
    const qsizetype turnedStride = turned.bytesPerLine();
    // Square tiles keep both the rows read and the rows written in the cache.
    constexpr int tile = 64;
    for (int y0 = 0; y0 < height; y0 += tile) {
        const int y1 = std::min(y0 + tile, height);
        for (int x0 = 0; x0 < width; x0 += tile) {
            const int x1 = std::min(x0 + tile, width);
            for (int x = x0; x < x1; ++x) {
                // Row x of the result receives column x of the source, bottom row first.
                auto* out = reinterpret_cast<quint32*>(turnedBits + x * turnedStride);
                const uchar* in = sourceBits + std::ptrdiff_t(x) * 4;
                for (int y = y0; y < y1; ++y)
                    out[height - 1 - y] = *reinterpret_cast<const quint32*>(in + y * sourceStride);
            }
        }
    }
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
