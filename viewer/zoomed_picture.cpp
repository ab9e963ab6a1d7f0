// Rendering parts of the zoomed picture.
#include "viewer/zoomed_picture.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "picture/parallel_work.h"
#include "picture/picture_loader.h"
#include "picture/picture_memory.h"
#include "viewer/pyramid_levels.h"
#include "viewer/scale_lines.h"

namespace {

bool isFastFormat(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

ZoomedPicture::ZoomedPicture() = default;

ZoomedPicture::~ZoomedPicture() = default;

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
    m_background.reset();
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

int ZoomedPicture::levelIndex(QSize displayed) const
{
    int index = 0;
    while (index < 30 && (m_source.width() >> (index + 1)) >= std::max(displayed.width(), 1)
        && (m_source.height() >> (index + 1)) >= std::max(displayed.height(), 1))
        ++index;
    if (m_levels.size() < size_t(index))
        m_levels.resize(size_t(index));
    return index;
}

int ZoomedPicture::finerBuilt(int index) const
{
    int from = index - 1;
    while (from > 0 && m_levels[size_t(from - 1)].isNull())
        --from;
    return from;
}

const QImage& ZoomedPicture::levelAt(int index) const
{
    return index == 0 ? m_source : m_levels[size_t(index - 1)];
}

QImage ZoomedPicture::allocateLevel(int index, int from) const
{
    const QImage& finer = levelAt(from);
    const int steps = index - from;
    return allocatePicture(
        QSize(finer.width() >> steps, finer.height() >> steps), m_source.format());
}

bool ZoomedPicture::buildLevel(int index) const
{
    if (m_background && m_background->index() == index) {
        if (takeBuiltLevel())
            return true;
        m_background.reset(); // built here instead, at once
    }
    const int from = finerBuilt(index);
    QImage level = allocateLevel(index, from);
    if (level.isNull())
        return false;
    // A shallow copy: a window that paints while it waits for the rows (see WorkWaiter) may grow
    // the pyramid meanwhile.
    const QImage finer = levelAt(from);
    m_buildingNow = index;
    halveInto(finer, index - from, level);
    m_buildingNow = 0;
    m_levels[size_t(index - 1)] = std::move(level);
    return true;
}

QImage ZoomedPicture::levelFor(QSize displayed) const
{
    if (!m_preview.isNull())
        return m_preview;
    // When a level cannot be had for lack of memory, the nearest finer one serves.
    for (int index = levelIndex(displayed); index > 0; --index) {
        if (!m_levels[size_t(index - 1)].isNull() || buildLevel(index))
            return m_levels[size_t(index - 1)];
    }
    return m_source;
}

bool ZoomedPicture::buildsInBackground(int index) const
{
    const QImage& finer = levelAt(finerBuilt(index));
    return qint64(finer.width()) * finer.height() >= backgroundLevelPixels();
}

bool ZoomedPicture::rendersFinal(QSize displayed) const
{
    if (m_source.isNull() || !m_preview.isNull())
        return true;
    const int index = levelIndex(displayed);
    return index == 0 || !m_levels[size_t(index - 1)].isNull()
        || (index != m_buildingNow && !buildsInBackground(index));
}

QImage ZoomedPicture::soonLevel(QSize displayed, bool* final) const
{
    *final = true;
    if (rendersFinal(displayed))
        return levelFor(displayed);
    // A level that takes long is asked of the background, from the one wanted down to the first
    // that memory allows (as in levelFor()); meanwhile the nearest level already there serves.
    int index = levelIndex(displayed);
    for (; index > 0; --index) {
        if (!m_levels[size_t(index - 1)].isNull())
            return m_levels[size_t(index - 1)];
        if (index == m_buildingNow)
            break;
        if (!buildsInBackground(index)) {
            if (buildLevel(index))
                return m_levels[size_t(index - 1)];
            continue;
        }
        if (m_background && m_background->index() == index)
            break;
        const int from = finerBuilt(index);
        QImage level = allocateLevel(index, from);
        if (level.isNull())
            continue;
        m_background.reset();
        m_background = std::make_unique<BackgroundLevel>(
            levelAt(from), index - from, std::move(level), index, m_sourceKey, m_levelBuilt);
        break;
    }
    if (index == 0)
        return m_source;
    *final = false;
    return nearestBuilt(index);
}

QImage ZoomedPicture::nearestBuilt(int index) const
{
    // The nearest in halvings, the coarser one on a tie: a little blur reads better than aliasing.
    for (int distance = 1;; ++distance) {
        const size_t coarser = size_t(index) + size_t(distance);
        if (coarser <= m_levels.size() && !m_levels[coarser - 1].isNull())
            return m_levels[coarser - 1];
        if (index - distance <= 0)
            return m_source;
        if (!m_levels[size_t(index - distance - 1)].isNull())
            return m_levels[size_t(index - distance - 1)];
    }
}

bool ZoomedPicture::takeBuiltLevel() const
{
    if (!m_background || !m_background->isBuilt())
        return false;
    const std::unique_ptr<BackgroundLevel> background = std::move(m_background);
    const size_t index = size_t(background->index());
    if (background->key() != m_sourceKey || !m_preview.isNull() || m_levels.size() < index
        || !m_levels[index - 1].isNull())
        return false;
    m_levels[index - 1] = background->take();
    return !m_levels[index - 1].isNull();
}

void ZoomedPicture::setLevelBuiltHandler(std::function<void()> handler)
{
    m_levelBuilt = std::move(handler);
}

bool ZoomedPicture::renderIntoSoon(
    QImage& target, QSize displayed, const QRect& region, bool* final) const
{
    if (m_source.isNull())
        return false;
    bool ready = true;
    const QImage level = soonLevel(displayed, &ready);
    const bool drawn = ready ? draw(level, target, displayed, region, false)
                             : drawStandIn(level, target, displayed, region);
    // Started once the stand-in is drawn, which then has the cores to itself.
    if (m_background)
        m_background->start();
    if (final)
        *final = ready;
    return drawn;
}

bool ZoomedPicture::drawStandIn(
    const QImage& level, QImage& target, QSize displayed, const QRect& region)
{
    // Nearest pixels: a level many times larger than the displayed picture is read only where it
    // is sampled, so the stand-in costs about as much from the source as from a level.
    const QRect clipped = region.intersected(QRect(QPoint(0, 0), displayed));
    if (level.isNull() || clipped.isEmpty() || target.size() != clipped.size()
        || target.depth() != 32)
        return false;
    const auto nearest = [](int i, int displayedLength, int levelLength) {
        return int(std::min<qint64>(
            (2 * qint64(i) + 1) * levelLength / (2 * qint64(displayedLength)), levelLength - 1));
    };
    std::vector<int> columns(size_t(clipped.width()));
    for (int x = 0; x < clipped.width(); ++x)
        columns[size_t(x)] = nearest(clipped.x() + x, displayed.width(), level.width());
    uchar* const bits = target.bits();
    const qsizetype bytesPerLine = target.bytesPerLine();
    // Every pixel read is a cache miss of its own: the cores share the rows.
    forEachBand(
        clipped.height(), qint64(clipped.width()) * clipped.height(), [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                const auto* line = reinterpret_cast<const quint32*>(level.constScanLine(
                    nearest(clipped.y() + y, displayed.height(), level.height())));
                auto* out = reinterpret_cast<quint32*>(bits + y * bytesPerLine);
                for (int x = 0; x < clipped.width(); ++x)
                    out[x] = line[columns[size_t(x)]];
            }
        });
    return true;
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
