// Rendering parts of the zoomed picture.
#include "viewer/zoomed_picture.h"

#include <QPainter>

void ZoomedPicture::setSource(const QImage& source)
{
    m_source = source;
    m_levels.clear();
}

void ZoomedPicture::clear() { setSource(QImage()); }

const QImage& ZoomedPicture::levelFor(QSize displayed) const
{
    // The smallest level that is still at least as large as the displayed picture, so that
    // scaling down never skips source pixels by more than a factor of two.
    const QImage* level = &m_source;
    size_t index = 0;
    while (level->width() / 2 >= displayed.width() && level->height() / 2 >= displayed.height()
        && level->width() >= 2 && level->height() >= 2) {
        if (index == m_levels.size()) {
            QImage half = level->scaled(level->width() / 2, level->height() / 2,
                Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            if (half.isNull())
                break;
            m_levels.push_back(std::move(half));
        }
        level = &m_levels[index];
        ++index;
    }
    return *level;
}

QImage ZoomedPicture::render(QSize displayed, const QRect& region) const
{
    const QRect clipped = region.intersected(QRect(QPoint(0, 0), displayed));
    if (m_source.isNull() || clipped.isEmpty())
        return {};
    const QImage& level = levelFor(displayed);
    QImage out(clipped.size(),
        level.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (out.isNull())
        return {};
    if (out.hasAlphaChannel())
        out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.translate(-clipped.topLeft());
    painter.drawImage(QRect(QPoint(0, 0), displayed), level);
    painter.end();
    return out;
}
