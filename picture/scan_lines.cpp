// Halving scan lines, with SSE2 where the machine has it; pictures from a library's rows.
#include "picture/scan_lines.h"

#include <QRgb>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "picture/picture_memory.h"

void halveScanLines(const quint32* top, const quint32* bottom, quint32* out, int outWidth)
{
    // x counts output pixels and is shared, so the scalar loop finishes what the SSE2 loop leaves,
    // at most one pixel.
    qsizetype x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i two = _mm_set1_epi16(2);
    // Each round reads four pixels of each line and writes two; 16-bit lanes hold a sum of four
    // bytes plus 2, at most 1022, without overflow.
    for (; x + 2 <= outWidth; x += 2) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 2 * x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 2 * x));
        // Pixels 0 and 1 of both lines, and 2 and 3, widened to 16 bits a channel.
        const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        // Adding the halves pairs pixel 0 with 1 and 2 with 3, so each output channel gets its 2 ×
        // 2 sum; adding 2 before shifting by 2 rounds half up: 10, 11, 12, 13 give 48 / 4 = 12.
        __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(low, high), _mm_unpackhi_epi64(low, high));
        sum = _mm_srli_epi16(_mm_add_epi16(sum, two), 2);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(sum, sum));
    }
#endif
    for (; x < outWidth; ++x) {
        const quint32 p[4] = { top[2 * x], top[2 * x + 1], bottom[2 * x], bottom[2 * x + 1] };
        // Bytes 0 and 2 sum in lowSum, bytes 1 and 3 in highSum, each in its own 16-bit half,
        // starting at 2 for rounding; at most 1022, so no carry crosses halves.
        quint32 lowSum = 0x00020002;
        quint32 highSum = 0x00020002;
        for (quint32 v : p) {
            lowSum += v & 0x00ff00ff;
            highSum += (v >> 8) & 0x00ff00ff;
        }
        // Shifting highSum left by 6 is shifting right by 2 then left by 8, putting its channels
        // back in bytes 1 and 3.
        out[x] = ((lowSum >> 2) & 0x00ff00ff) | ((highSum << 6) & 0xff00ff00);
    }
}

void rgbaToArgb32(const uchar* in, quint32* out, int width, bool opaque, bool premultiplied)
{
    for (int x = 0; x < width; ++x, in += 4) {
        const quint32 alpha = opaque ? 0xffu : in[3];
        // A pixel's four bytes are read before out[x] overwrites them at the same offset, which
        // lets in and out share memory.
        const quint32 pixel = alpha << 24 | quint32(in[0]) << 16 | quint32(in[1]) << 8 | in[2];
        out[x] = opaque || premultiplied ? pixel : qPremultiply(pixel);
    }
}

QImage pictureFromRgbRows(
    const uchar* rows, qsizetype stride, QSize size, int channels, bool premultiplied)
{
    // Any channel count but 4 is read as 3 bytes a pixel.
    const bool alpha = channels == 4;
    QImage image
        = allocatePicture(size, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull())
        return image;
    for (int y = 0; y < size.height(); ++y) {
        const uchar* in = rows + qsizetype(y) * stride;
        auto* out = reinterpret_cast<quint32*>(image.scanLine(y));
        if (alpha) {
            rgbaToArgb32(in, out, size.width(), false, premultiplied);
        } else {
            for (int x = 0; x < size.width(); ++x, in += 3)
                out[x] = 0xff000000u | quint32(in[0]) << 16 | quint32(in[1]) << 8 | in[2];
        }
    }
    return image;
}
