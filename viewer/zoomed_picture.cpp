// Rendering parts of the zoomed picture.
#include "viewer/zoomed_picture.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>

#include "picture/parallel_work.h"
#include "picture/picture_loader.h"
#include "picture/picture_memory.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool isFastFormat(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

// (x × a + y × b) / 256 per channel, with a + b = 256.
inline quint32 interpolate(quint32 x, quint32 a, quint32 y, quint32 b)
{
    quint32 t = (x & 0xff00ff) * a + (y & 0xff00ff) * b;
    t = (t >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a + ((y >> 8) & 0xff00ff) * b;
    return (x & 0xff00ff00) | t;
}

// Where displayed pixel `i` (of `displayed`) samples a level of `levelSize` pixels: between
// level pixels `index` and `index` + 1, with weight `fraction` / 256 on the second. Pixel
// centres map onto pixel centres; both ends clamp. For a level of at least 2 pixels `index` + 1
// always lies inside it (the last pixel is reached with fraction 256).
struct Sample {
    int index;
    quint32 fraction;
};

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

// out[i] = upper[i] × (256 - fraction) / 256 + lower[i] × fraction / 256, per channel.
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

// One output line from one (vertically blended) level line: out[i] blends line[index] and
// line[index + 1] of columns[i].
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

// Produces scan lines of a level that lies `steps` halvings below `from`, one at a time,
// through two scratch lines per intermediate level (no intermediate level is stored).
class Halver {
public:
    Halver(const QImage& from, int steps)
        : m_from(from)
    {
        for (int s = 1; s < steps; ++s) {
            const size_t width = size_t(from.width() >> s);
            m_scratch.emplace_back(width);
            m_scratch.emplace_back(width);
        }
    }

    // Writes line `row` of the level `steps` halvings down into `out`.
    void line(int steps, int row, quint32* out) { produce(steps, row, 0, out); }

private:
    const quint32* produce(int step, int row, int slot, quint32* out)
    {
        if (step == 0)
            return reinterpret_cast<const quint32*>(m_from.constScanLine(row));
        const quint32* top = produce(step - 1, 2 * row, 0, nullptr);
        const quint32* bottom = produce(step - 1, 2 * row + 1, 1, nullptr);
        if (!out)
            out = m_scratch[2 * size_t(step - 1) + size_t(slot)].data();
        halveScanLines(top, bottom, out, m_from.width() >> step);
        return out;
    }

    const QImage& m_from;
    std::vector<std::vector<quint32>> m_scratch; // two lines for each intermediate level
};

} // namespace

void ZoomedPicture::setSource(const QImage& source, const QImage& half, const QImage& preview)
{
    if (!source.isNull() && source.cacheKey() == m_sourceKey)
        return;
    m_sourceKey = source.isNull() ? 0 : source.cacheKey();
    m_preview = source.isNull() || !isFastFormat(source.format()) ? QImage() : preview;
    if (source.isNull() || isFastFormat(source.format()))
        m_source = source;
    else
        m_source = source.convertToFormat(
            source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    resetLevels(half);
}

void ZoomedPicture::completeSource(const QImage& half)
{
    if (m_preview.isNull())
        return;
    m_preview = QImage();
    resetLevels(half);
}

void ZoomedPicture::resetLevels(const QImage& half)
{
    m_levels.clear();
    if (!half.isNull() && half.size() == QSize(m_source.width() >> 1, m_source.height() >> 1)
        && half.format() == m_source.format())
        m_levels.push_back(half);
}

void ZoomedPicture::clear()
{
    setSource(QImage());
}

int ZoomedPicture::builtLevels() const
{
    return int(std::count_if(
        m_levels.begin(), m_levels.end(), [](const QImage& level) { return !level.isNull(); }));
}

bool ZoomedPicture::buildLevel(int index) const
{
    int from = index - 1;
    while (from > 0 && m_levels[size_t(from - 1)].isNull())
        --from;
    const QImage& finer = from == 0 ? m_source : m_levels[size_t(from - 1)];
    const int steps = index - from;
    QImage level = allocatePicture(
        QSize(finer.width() >> steps, finer.height() >> steps), m_source.format());
    if (level.isNull())
        return false;
    // Rows [first, last) of the level; each line depends only on the finer level's lines.
    uchar* const bits = level.bits();
    const qsizetype bytesPerLine = level.bytesPerLine();
    const auto halve = [&finer, bits, bytesPerLine, steps](int first, int last) {
        Halver halver(finer, steps);
        for (int y = first; y < last; ++y)
            halver.line(steps, y, reinterpret_cast<quint32*>(bits + y * bytesPerLine));
    };
    // A photo's first level reads some hundred megabytes: two threads share the lines (and
    // the first touches of the new level's pages).
    constexpr qint64 kSplitPixels = qint64(4) << 20;
    const int middle = level.height() / 2;
    std::thread second;
    if (qint64(finer.width()) * finer.height() >= kSplitPixels && middle > 0
        && std::thread::hardware_concurrency() >= 2) {
        try {
            second = std::thread(halve, middle, level.height());
        } catch (const std::system_error&) {
        }
    }
    halve(0, second.joinable() ? middle : level.height());
    if (second.joinable())
        second.join();
    m_levels[size_t(index - 1)] = std::move(level);
    return true;
}

const QImage& ZoomedPicture::levelFor(QSize displayed) const
{
    if (!m_preview.isNull())
        return m_preview;
    int index = 0;
    while (index < 30 && (m_source.width() >> (index + 1)) >= std::max(displayed.width(), 1)
        && (m_source.height() >> (index + 1)) >= std::max(displayed.height(), 1))
        ++index;
    if (m_levels.size() < size_t(index))
        m_levels.resize(size_t(index));
    // When a level cannot be had for lack of memory, the nearest finer one serves.
    for (; index > 0; --index) {
        if (!m_levels[size_t(index - 1)].isNull() || buildLevel(index))
            return m_levels[size_t(index - 1)];
    }
    return m_source;
}

QImage ZoomedPicture::render(QSize displayed, const QRect& region) const
{
    const QRect clipped = region.intersected(QRect(QPoint(0, 0), displayed));
    if (m_source.isNull() || clipped.isEmpty())
        return {};
    QImage out = allocateWorkPicture(clipped.size(), m_source.format());
    if (out.isNull() || !draw(out, displayed, clipped, true))
        return {};
    return out;
}

bool ZoomedPicture::renderInto(QImage& target, QSize displayed, const QRect& region) const
{
    return draw(target, displayed, region, false);
}

RowSource ZoomedPicture::rowSource(QSize displayed) const
{
    if (m_source.isNull() || displayed.isEmpty())
        return [](QImage&, int) { return false; };
    // A shallow copy of the level: the source goes on reading it whatever becomes of the pyramid.
    const QImage level = levelFor(displayed);
    return [level, displayed](QImage& band, int firstRow) {
        return draw(
            level, band, displayed, QRect(0, firstRow, displayed.width(), band.height()), false);
    };
}

bool ZoomedPicture::draw(QImage& target, QSize displayed, const QRect& region, bool shareRows) const
{
    if (m_source.isNull())
        return false;
    // The level is picked (and built when missing) here, on the calling thread: the bands that
    // share the rows only read it.
    return draw(levelFor(displayed), target, displayed, region, shareRows);
}

bool ZoomedPicture::draw(
    const QImage& level, QImage& target, QSize displayed, const QRect& region, bool shareRows)
{
    const QRect clipped = region.intersected(QRect(QPoint(0, 0), displayed));
    if (level.isNull() || clipped.isEmpty() || target.size() != clipped.size()
        || target.depth() != 32)
        return false;
    const int levelWidth = level.width();
    const int levelHeight = level.height();
    const int width = clipped.width();
    uchar* const bits = target.bits();
    const qsizetype bytesPerLine = target.bytesPerLine();
    const auto targetLine = [bits, bytesPerLine](int y) {
        return reinterpret_cast<quint32*>(bits + y * bytesPerLine);
    };
    const auto rows = [&](const std::function<void(int first, int last)>& work) {
        if (shareRows)
            forEachBand(clipped.height(), qint64(width) * clipped.height(), work);
        else
            work(0, clipped.height());
    };

    if (levelWidth == displayed.width() && levelHeight == displayed.height()) {
        rows([&](int first, int last) {
            for (int y = first; y < last; ++y) {
                std::memcpy(targetLine(y),
                    level.constScanLine(clipped.y() + y) + qsizetype(clipped.x()) * 4,
                    size_t(width) * 4);
            }
        });
        return true;
    }

    std::vector<Sample> columns(static_cast<size_t>(width));
    for (int i = 0; i < width; ++i)
        columns[size_t(i)] = sampleAt(clipped.x() + i, displayed.width(), levelWidth);
    // The level columns that the region reads: from the first sample to the one after the last.
    const int first = columns.front().index;
    const int last = std::min(columns.back().index + 1, levelWidth - 1);
    for (Sample& column : columns)
        column.index -= first;

    rows([&](int firstRow, int lastRow) {
        // One spare pixel: a one-pixel-wide level reads index + 1 with weight 0.
        std::vector<quint32> blended(size_t(last - first + 2));
        for (int y = firstRow; y < lastRow; ++y) {
            const Sample row = sampleAt(clipped.y() + y, displayed.height(), levelHeight);
            const auto* upper = reinterpret_cast<const quint32*>(level.constScanLine(row.index));
            const quint32* line = upper + first;
            if (row.fraction == 256) {
                line = reinterpret_cast<const quint32*>(level.constScanLine(row.index + 1)) + first;
            } else if (row.fraction != 0) {
                const auto* lower
                    = reinterpret_cast<const quint32*>(level.constScanLine(row.index + 1));
                blendLines(
                    upper + first, lower + first, row.fraction, blended.data(), last - first + 1);
                line = blended.data();
            }
            if (levelWidth < 2) {
                blended[0] = line[0];
                blended[1] = 0;
                line = blended.data();
            }
            sampleLine(line, columns.data(), targetLine(y), width);
        }
    });
    return true;
}
