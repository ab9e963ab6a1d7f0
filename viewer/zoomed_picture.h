// The displayed picture without the cost of building it: the working copy plus a pyramid of
// halved copies, from which any part of the picture at any zoom is rendered on demand.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <vector>

class ZoomedPicture {
public:
    // Shares `source`'s pixels (no deep copy). The pyramid is built lazily.
    void setSource(const QImage& source);
    void clear();
    const QImage& source() const { return m_source; }

    // The pixels of `region` of the whole picture scaled to `displayed` (region in displayed
    // coordinates, clipped to it). Rendering a region gives the same pixels as the same
    // region of the full render. A null image when memory runs out.
    QImage render(QSize displayed, const QRect& region) const;

private:
    const QImage& levelFor(QSize displayed) const;

    QImage m_source;
    mutable std::vector<QImage> m_levels; // m_levels[i] is the source halved i + 1 times
};
