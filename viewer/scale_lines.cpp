// Scan-line kernels of the zoomed picture's rendering.
#include "viewer/scale_lines.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// (x × a + y × b) / 256 per channel, with a + b = 256.
inline quint32 interpolate(quint32 x, quint32 a, quint32 y, quint32 b)
{
    quint32 t = (x & 0xff00ff) * a + (y & 0xff00ff) * b;
    t = (t >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a + ((y >> 8) & 0xff00ff) * b;
    return (x & 0xff00ff00) | t;
}

} // namespace

Sample sampleAt(qint64 i, qint64 displayed, qint64 levelSize)
{
    if (levelSize < 2)
        return { 0, 0 };
    const qint64 numerator = ((2 * i + 1) * levelSize - displayed) * 256;
    const qint64 denominator = 2 * displayed;
    qint64 position = numerator / denominator;
    if (numerator % denominator != 0 && numerator < 0)
        --position; // floor
    position = std::clamp<qint64>(position, 0, (levelSize - 1) * 256);
    const qint64 index = std::min<qint64>(position >> 8, levelSize - 2);
    return { int(index), quint32(position - index * 256) };
}

void blendLines(
    const quint32* upper, const quint32* lower, quint32 fraction, quint32* out, int count)
{
    const quint32 keep = 256 - fraction;
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i keepWeight = _mm_set1_epi16(short(keep));
    const __m128i takeWeight = _mm_set1_epi16(short(fraction));
    for (; i + 4 <= count; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + i));
        const __m128i low
            = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), keepWeight),
                                 _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), takeWeight)),
                8);
        const __m128i high
            = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), keepWeight),
                                 _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), takeWeight)),
                8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < count; ++i)
        out[i] = interpolate(upper[i], keep, lower[i], fraction);
}

void sampleLine(const quint32* line, const Sample* columns, quint32* out, int count)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 2 <= count; i += 2) {
        const Sample first = columns[i];
        const Sample second = columns[i + 1];
        const __m128i pairs = _mm_unpacklo_epi64(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + first.index)),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + second.index)));
        const short keep1 = short(256 - first.fraction);
        const short take1 = short(first.fraction);
        const short keep2 = short(256 - second.fraction);
        const short take2 = short(second.fraction);
        const __m128i low = _mm_mullo_epi16(_mm_unpacklo_epi8(pairs, zero),
            _mm_set_epi16(take1, take1, take1, take1, keep1, keep1, keep1, keep1));
        const __m128i high = _mm_mullo_epi16(_mm_unpackhi_epi8(pairs, zero),
            _mm_set_epi16(take2, take2, take2, take2, keep2, keep2, keep2, keep2));
        const __m128i sum = _mm_srli_epi16(
            _mm_add_epi16(_mm_unpacklo_epi64(low, high), _mm_unpackhi_epi64(low, high)), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(sum, sum));
    }
#endif
    for (; i < count; ++i) {
        const Sample column = columns[i];
        out[i] = interpolate(
            line[column.index], 256 - column.fraction, line[column.index + 1], column.fraction);
    }
}
