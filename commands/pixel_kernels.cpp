// Scan-line kernels for rotate, mirror and grey.
#include "commands/pixel_kernels.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "app/design.h"
#include "picture/parallel_work.h"
#include "picture/picture_memory.h"

namespace {

[[noreturn]] void outOfMemory()
{
    throw std::runtime_error(kNoMemoryForPictureReason);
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
    int firstRow = 0; // the picture's row that `bits` holds
    const quint32* row(int y) const
    {
        return reinterpret_cast<const quint32*>(bits + (y - firstRow) * stride);
    }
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

// Rows of tiles are this many rows high (a multiple of 4), and tiles as many pixels wide.
constexpr int kTile = 32;

// Turns the rows y0 <= Y < y1 (y0 a multiple of 4) of a `width` x `height` picture into `to`.
// Tiles keep the rows read and the rows written in the cache; whole 4 x 4 blocks go through
// registers, the ragged right and bottom edges pixel by pixel.
void rotateRows(const ConstPlane& from, const Plane& to, int width, int height, int y0, int y1)
{
    const int width4 = width & ~3;
    const int blocksEnd = std::min(y1, height & ~3);
    for (int x0 = 0; x0 < width4 && y0 < blocksEnd; x0 += kTile)
        rotateBlocks(from, to, height, x0, std::min(x0 + kTile, width4), y0, blocksEnd);
    rotatePixels(from, to, height, width4, width, y0, y1);
    rotatePixels(from, to, height, 0, width4, std::max(y0, blocksEnd), y1);
}

// Grey kernels for one row of 0xAARRGGBB words; `opaque` is ORed into every result (0xff000000
// for a picture without alpha, else 0, keeping each pixel's alpha).
using GreyRow = void (*)(quint32* row, int width, quint32 opaque);

// The formula itself, a pixel at a time.
void greyRowExact(quint32* row, int width, quint32 opaque)
{
    for (int x = 0; x < width; ++x) {
        const quint32 pixel = row[x];
        const auto grey = quint32(
            greyLevel(int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff)));
        row[x] = (pixel & 0xff000000u) | opaque | grey * 0x010101u;
    }
}

#if defined(__GNUC__) && defined(__x86_64__)
#define LUMIKADR_GREY_AVX2 1

// Sixteen pixels at a time in integers. With s = 587 G + 299 R + 114 B the luma is s / 1000;
// the double sum lies within 1e-12 of it, so truncating it gives floor(s / 1000) except where
// s / 1000 is a whole number and the sum falls just short of it (grey 128 gives 127). Those
// pixels, one in a thousand of a photo, go through the formula itself. Proved equal to
// greyRowExact over all 16.7 million colours by the tests.
__attribute__((target("avx2"))) inline __m256i lumaTimes1000(__m256i pixels)
{
    // (B, G, R, A) x (114, 587, 299, 0) summed in pairs, then the two pair sums of each pixel.
    const __m256i weights
        = _mm256_setr_epi16(114, 587, 299, 0, 114, 587, 299, 0, 114, 587, 299, 0, 114, 587, 299, 0);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = _mm256_madd_epi16(_mm256_unpacklo_epi8(pixels, zero), weights);
    const __m256i high = _mm256_madd_epi16(_mm256_unpackhi_epi8(pixels, zero), weights);
    const __m256 even = _mm256_shuffle_ps(
        _mm256_castsi256_ps(low), _mm256_castsi256_ps(high), _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 odd = _mm256_shuffle_ps(
        _mm256_castsi256_ps(low), _mm256_castsi256_ps(high), _MM_SHUFFLE(3, 1, 3, 1));
    return _mm256_add_epi32(_mm256_castps_si256(even), _mm256_castps_si256(odd));
}

__attribute__((target("avx2"))) void greyRowAvx2(quint32* row, int width, quint32 opaque)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alpha = _mm256_set1_epi32(int(0xff000000u));
    const __m256i fill = _mm256_set1_epi32(int(opaque));
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        auto* at = reinterpret_cast<__m256i*>(row + x);
        const __m256i first = _mm256_loadu_si256(at);
        const __m256i second = _mm256_loadu_si256(at + 1);
        const __m256i s0 = lumaTimes1000(first);
        const __m256i s1 = lumaTimes1000(second);
        // s / 1000 = (s / 8) / 125, and s / 8 <= 31875 fits 16 bits: (t * 33555) >> 22 is t / 125
        // for every such t.
        const __m256i t = _mm256_packs_epi32(_mm256_srai_epi32(s0, 3), _mm256_srai_epi32(s1, 3));
        const __m256i grey
            = _mm256_srli_epi16(_mm256_mulhi_epu16(t, _mm256_set1_epi16(int16_t(33555))), 6);
        // Whole numbers: t = 125 grey and s a multiple of 8.
        const __m256i seven = _mm256_set1_epi32(7);
        const __m256i whole = _mm256_and_si256(
            _mm256_cmpeq_epi16(_mm256_mullo_epi16(grey, _mm256_set1_epi16(125)), t),
            _mm256_cmpeq_epi16(
                _mm256_packs_epi32(_mm256_and_si256(s0, seven), _mm256_and_si256(s1, seven)),
                zero));
        if (_mm256_movemask_epi8(whole) != 0) {
            greyRowExact(row + x, 16, opaque);
            continue;
        }
        // Each grey level to its three colour bytes, with the alpha of the pixel or opaque.
        const __m256i bytes = _mm256_packus_epi16(grey, grey);
        const __m256i pairs = _mm256_unpacklo_epi8(bytes, bytes);
        const __m256i out0 = _mm256_or_si256(_mm256_unpacklo_epi16(pairs, grey),
            _mm256_or_si256(_mm256_and_si256(first, alpha), fill));
        const __m256i out1 = _mm256_or_si256(_mm256_unpackhi_epi16(pairs, grey),
            _mm256_or_si256(_mm256_and_si256(second, alpha), fill));
        _mm256_storeu_si256(at, out0);
        _mm256_storeu_si256(at + 1, out1);
    }
    greyRowExact(row + x, width - x, opaque);
}
#endif

GreyRow pickGreyRow()
{
#if defined(LUMIKADR_GREY_AVX2)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return greyRowAvx2;
#endif
    return greyRowExact;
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
    QImage turned = allocateWorkPicture(QSize(height, width), source->format());
    if (turned.isNull())
        outOfMemory();

    const ConstPlane from { source->constScanLine(0), source->bytesPerLine() };
    const Plane to { turned.bits(), turned.bytesPerLine() };
    // The cores share the rows of tiles: each writes its own columns of the result.
    forEachBand((height + kTile - 1) / kTile, qint64(width) * height, [&](int first, int last) {
        for (int tile = first; tile < last; ++tile)
            rotateRows(from, to, width, height, tile * kTile, std::min(height, (tile + 1) * kTile));
    });
    return turned;
}

QImage rotatedClockwise(QSize size, QImage::Format format, const RowSource& rows)
{
    if (size.isEmpty())
        return {};
    if (singleThreadedPixelWork()) {
        QImage whole = allocateWorkPicture(size, format);
        if (whole.isNull() || !rows(whole, 0))
            outOfMemory();
        return rotatedClockwise(whole);
    }
    const int width = size.width();
    const int height = size.height();
    QImage turned = allocateWorkPicture(QSize(height, width), format);
    if (turned.isNull())
        outOfMemory();
    const Plane to { turned.bits(), turned.bytesPerLine() };
    forEachBand((height + kTile - 1) / kTile, qint64(width) * height, [&](int first, int last) {
        // One row of tiles at a time: fetched into this thread's own band, then turned.
        QImage band(width, kTile, format);
        if (band.isNull())
            outOfMemory();
        for (int tile = first; tile < last; ++tile) {
            const int y0 = tile * kTile;
            const int y1 = std::min(height, y0 + kTile);
            QImage rowsOfTile(band.bits(), width, y1 - y0, band.bytesPerLine(), format);
            if (!rows(rowsOfTile, y0))
                outOfMemory();
            rotateRows({ band.constBits(), band.bytesPerLine(), y0 }, to, width, height, y0, y1);
        }
    });
    return turned;
}

void mirrorHorizontally(QImage& picture)
{
    if (picture.isNull())
        return;
    const QImage::Format format = workingFormat(picture);
    const int width = picture.width();
    const int height = picture.height();
    const qint64 pixels = qint64(width) * height;
    if (picture.format() == format && !picture.isDetached()) {
        // Pixels shared with another picture (the one on show): mirrored into a new buffer, which
        // costs no more than the copy that writing in place would need first.
        QImage mirrored = allocateWorkPicture(picture.size(), format);
        if (mirrored.isNull())
            outOfMemory();
        const ConstPlane from { picture.constBits(), picture.bytesPerLine() };
        const Plane to { mirrored.bits(), mirrored.bytesPerLine() };
        forEachBand(height, pixels, [&](int first, int last) {
            for (int y = first; y < last; ++y)
                std::reverse_copy(from.row(y), from.row(y) + width, to.row(y));
        });
        picture = std::move(mirrored);
        return;
    }
    makeWritable(picture, format);
    const Plane plane { picture.bits(), picture.bytesPerLine() };
    forEachBand(height, pixels, [&](int first, int last) {
        for (int y = first; y < last; ++y)
            std::reverse(plane.row(y), plane.row(y) + width);
    });
}

void convertToGrey(QImage& picture)
{
    if (picture.isNull())
        return;
    const GreyRow greyRow = pickGreyRow();
    const QImage::Format own = picture.format();
    if ((own == QImage::Format_RGB32 || own == QImage::Format_ARGB32) && !picture.isDetached()) {
        // Pixels shared with another picture (the one on show): each row is copied into a new
        // buffer and turned grey there while it is in the cache.
        QImage grey = allocateWorkPicture(picture.size(), own);
        if (grey.isNull())
            outOfMemory();
        const int width = picture.width();
        const quint32 opaque = picture.hasAlphaChannel() ? 0u : 0xff000000u;
        const ConstPlane from { picture.constBits(), picture.bytesPerLine() };
        const Plane to { grey.bits(), grey.bytesPerLine() };
        forEachBand(picture.height(), qint64(width) * picture.height(), [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                std::memcpy(to.row(y), from.row(y), size_t(width) * 4);
                greyRow(to.row(y), width, opaque);
            }
        });
        picture = std::move(grey);
        return;
    }
    // The kernels read 0xAARRGGBB words.
    if (own == QImage::Format_RGB32 || own == QImage::Format_ARGB32
        || own == QImage::Format_ARGB32_Premultiplied)
        makeWritable(picture, own);
    else
        makeWritable(
            picture, picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // The weights apply to the straight colour values, so a premultiplied picture is worked on
    // in its straight form.
    const bool premultiplied = picture.format() == QImage::Format_ARGB32_Premultiplied;
    if (premultiplied)
        makeWritable(picture, QImage::Format_ARGB32);
    const quint32 opaque = picture.hasAlphaChannel() ? 0u : 0xff000000u;
    const int width = picture.width();
    const Plane plane { picture.bits(), picture.bytesPerLine() };
    forEachBand(picture.height(), qint64(width) * picture.height(), [&](int first, int last) {
        for (int y = first; y < last; ++y)
            greyRow(plane.row(y), width, opaque);
    });
    if (premultiplied)
        picture.convertTo(QImage::Format_ARGB32_Premultiplied);
}

namespace {

// The premultiplied `pixel` over the opaque `background`, rounded as Qt's painter rounds.
quint32 overBackground(quint32 pixel, QRgb background)
{
    const quint32 alpha = pixel >> 24;
    if (alpha == 255)
        return pixel;
    const quint32 rest = 255 - alpha;
    const auto channel = [&](int shift) {
        const quint32 under = ((background >> shift) & 0xff) * rest;
        const quint32 sum = ((pixel >> shift) & 0xff) + ((under + (under >> 8) + 0x80) >> 8);
        return qMin(sum, 255u) << shift;
    };
    return 0xff000000u | channel(16) | channel(8) | channel(0);
}

} // namespace

void paintOnBackground(QImage& picture, QRgb background)
{
    if (picture.isNull() || !picture.hasAlphaChannel())
        return;
    makeWritable(picture, QImage::Format_ARGB32_Premultiplied);
    const int width = picture.width();
    const Plane plane { picture.bits(), picture.bytesPerLine() };
    forEachBand(picture.height(), qint64(width) * picture.height(), [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            quint32* row = plane.row(y);
            for (int x = 0; x < width; ++x)
                row[x] = overBackground(row[x], background);
        }
    });
    picture.reinterpretAsFormat(QImage::Format_RGB32);
}
