// The image area widget.
#include "viewer/image_area.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <stdexcept>

ImageArea::ImageArea(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(1, 1);
}

QSize ImageArea::availableSize() const
{
    const qreal ratio = devicePixelRatioF();
    return { qRound(width() * ratio), qRound(height() * ratio) };
}

void ImageArea::showZoomed(const QImage& working, QSize displayed)
{
    m_explicit = QImage();
    m_zoomed.setSource(working);
    m_displayedSize = displayed;
    repaint();
}

bool ImageArea::hasPicture() const { return m_displayedSize.width() > 0; }

QSize ImageArea::pictureSize() const { return m_displayedSize; }

QImage ImageArea::displayedPicture() const
{
    if (!m_explicit.isNull())
        return m_explicit;
    if (!hasPicture())
        return {};
    QImage picture = m_zoomed.render(m_displayedSize, QRect(QPoint(0, 0), m_displayedSize));
    if (picture.isNull())
        throw std::runtime_error("Недостаточно памяти для изображения");
    return picture;
}

void ImageArea::setDisplayedPicture(const QImage& picture)
{
    m_explicit = picture;
    m_displayedSize = picture.size();
    repaint();
}

QPoint ImageArea::pictureOffset() const
{
    // Half the difference, rounded toward zero (negative when the picture is larger).
    const QSize area = availableSize();
    return { (area.width() - m_displayedSize.width()) / 2,
        (area.height() - m_displayedSize.height()) / 2 };
}

void ImageArea::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().window());
    if (!hasPicture())
        return;
    const qreal ratio = devicePixelRatioF();
    const QPoint offset = pictureOffset();
    // The visible part of the picture, in picture coordinates.
    const QRect visible = QRect(QPoint(0, 0), availableSize()).translated(-offset).intersected(
        QRect(QPoint(0, 0), m_displayedSize));
    if (visible.isEmpty())
        return;
    QImage part = m_explicit.isNull() ? m_zoomed.render(m_displayedSize, visible)
                                      : m_explicit.copy(visible);
    if (part.isNull())
        return;
    part.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF((visible.topLeft() + offset)) / ratio, part);
}

void ImageArea::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    if (delta.y() == 0) {
        event->ignore();
        return;
    }
    event->accept();
    Q_EMIT wheelTurned(delta.y());
}
