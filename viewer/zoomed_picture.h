// The displayed picture without the cost of building it: the working copy plus a pyramid of
// halved copies, from which any part of the picture at any zoom is rendered on demand.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <vector>

#include "picture/parallel_work.h"
#include "picture/scan_lines.h"

class ZoomedPicture {
public:
    // Shares `source`'s pixels (no deep copy) when it is RGB32 or premultiplied ARGB32; other
    // formats are converted once. Setting the same, unchanged picture again keeps the pyramid.
    // `half`, when it is `source` halved once (halveScanLines, same format), becomes the first
    // pyramid level. A non-null `preview` means that `source` has its size but not yet its
    // pixels: every render comes from `preview` (a reduced version of the whole picture) until
    // completeSource() is called.
    void setSource(
        const QImage& source, const QImage& half = QImage(), const QImage& preview = QImage());
    // The source's pixels are there now; `half` as for setSource.
    void completeSource(const QImage& half);
    // Whether renders come from a preview (see setSource).
    bool showsPreview() const { return !m_preview.isNull(); }
    const QImage& preview() const { return m_preview; }
    void clear();
    // The working copy in the format rendering reads (RGB32 or premultiplied ARGB32).
    const QImage& source() const { return m_source; }
    // The format of rendered pixels: the source's.
    QImage::Format format() const { return m_source.format(); }

    // The pixels of `region` of the whole picture scaled to `displayed` (region in displayed
    // coordinates, clipped to it). Reducing averages areas (from the pyramid level nearest
    // above the displayed size); between levels and when enlarging, bilinear. Rendering a
    // region gives the same pixels as the same region of the full render. A null image when
    // the region is empty, there is no source, or memory runs out. The rows of a large region
    // are shared among the cores (forEachBand), in a buffer from allocateWorkPicture().
    QImage render(QSize displayed, const QRect& region) const;
    // The same into `target`, which must be a 32-bit image of the clipped region's size (its
    // pixels are overwritten), on the calling thread alone. False when there is nothing to
    // render or `target` does not fit.
    bool renderInto(QImage& target, QSize displayed, const QRect& region) const;

    // The rows of the whole picture scaled to `displayed`, rendered band by band as a kernel asks
    // for them (on any thread), without the whole picture ever being held. The level they come
    // from is picked now, on the calling thread; the rows are those of render().
    RowSource rowSource(QSize displayed) const;

    // How many pyramid levels are built so far (the source not counted).
    int builtLevels() const;

private:
    // The pyramid level to render `displayed` from: the smallest that is not smaller than
    // `displayed` in either direction, built on first use.
    const QImage& levelFor(QSize displayed) const;
    // Builds level `index` (1 = halved once) from the nearest finer level already built.
    bool buildLevel(int index) const;
    // Starts a new pyramid, with `half` as its first level when it fits.
    void resetLevels(const QImage& half);
    // renderInto(), with the rows shared among the cores when `shareRows` is set.
    bool draw(QImage& target, QSize displayed, const QRect& region, bool shareRows) const;
    // The same from `level`, the pyramid level (or source) picked for `displayed`.
    static bool draw(
        const QImage& level, QImage& target, QSize displayed, const QRect& region, bool shareRows);

    QImage m_source;
    QImage m_preview;
    qint64 m_sourceKey = 0; // cache key of the picture given to setSource
    mutable std::vector<QImage> m_levels; // m_levels[i] is the source halved i + 1 times
};
