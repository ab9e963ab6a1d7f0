// The image area widget.
#include "viewer/image_area.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWheelEvent>
#include <QtMath>

#include <cstring>
#include <stdexcept>

#include "app/design.h"
#include "picture/picture_loader.h"

ImageArea::ImageArea(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(1, 1);
    // A level built in the background is taken over on this thread, and shown.
    m_zoomed.setLevelBuiltHandler([this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_zoomed.takeBuiltLevel()) {
                    m_part = QImage();
                    update();
                }
            },
            Qt::QueuedConnection);
    });
}

ImageArea::~ImageArea()
{
    m_zoomed.clear(); // its building thread ends before this object does
}

QSize ImageArea::availableSize() const
{
    const qreal ratio = devicePixelRatioF();
    return { qRound(width() * ratio), qRound(height() * ratio) };
}

namespace {

// The picture point at the middle of an area of `area` when the picture lies at `offset`.
QPointF middleAt(QSize area, QPoint offset)
{
    return { area.width() / 2.0 - offset.x(), area.height() / 2.0 - offset.y() };
}

bool fits(QSize picture, QSize area)
{
    return picture.width() <= area.width() && picture.height() <= area.height();
}

} // namespace

void ImageArea::showZoomed(const QImage& working, QSize displayed, Placement placement)
{
    if (placement == Placement::KeepMiddle && m_middle && hasPicture()) {
        // The same point of the picture, scaled to the new size.
        const QPointF middle = middleAt(availableSize(), pictureOffset());
        m_middle = QPointF(middle.x() * displayed.width() / m_displayedSize.width(),
            middle.y() * displayed.height() / m_displayedSize.height());
    } else if (placement == Placement::Centred) {
        m_middle.reset();
    }
    // A picture that fits the area sits where the centring rule puts it.
    if (fits(displayed, availableSize()))
        m_middle.reset();
    m_explicit = QImage();
    if (!working.isNull() && m_prepared.key == working.cacheKey())
        m_zoomed.setSource(working, m_prepared.half, m_prepared.preview);
    else
        m_zoomed.setSource(working);
    m_prepared = {}; // taken over, or handed over for another picture
    m_displayedSize = displayed;
    updateCursor();
    repaint();
}

void ImageArea::prepareWorkingCopy(const QImage& working, const QImage& half, const QImage& preview)
{
    m_prepared = { working.cacheKey(), half, preview };
}

QImage ImageArea::previewOf(const QImage& working) const
{
    if (working.isNull())
        return {};
    if (m_prepared.key == working.cacheKey())
        return m_prepared.preview;
    if (m_zoomed.source().cacheKey() == working.cacheKey())
        return m_zoomed.preview();
    return {};
}

bool ImageArea::needsFullResolution(const QImage& working, QSize displayed) const
{
    const QImage preview = previewOf(working);
    return !preview.isNull()
        && (displayed.width() > preview.width() || displayed.height() > preview.height());
}

void ImageArea::completeWorkingCopy(const QImage& working, const QImage& half)
{
    if (working.isNull())
        return;
    if (m_prepared.key == working.cacheKey()) {
        m_prepared.preview = QImage();
        m_prepared.half = half;
    }
    if (m_zoomed.showsPreview() && m_zoomed.source().cacheKey() == working.cacheKey()) {
        m_zoomed.completeSource(half);
        m_part = QImage(); // rendered from the preview
        update();
    }
}

bool ImageArea::showsFinalRender() const
{
    return !m_explicit.isNull() || !hasPicture()
        || (!m_part.isNull() && m_partFinal && m_partDisplayed == m_displayedSize);
}

bool ImageArea::hasPicture() const
{
    return m_displayedSize.width() > 0;
}

QSize ImageArea::pictureSize() const
{
    return m_displayedSize;
}

QImage ImageArea::displayedPicture() const
{
    if (!m_explicit.isNull())
        return m_explicit;
    if (!hasPicture())
        return {};
    QImage picture = m_zoomed.render(m_displayedSize, QRect(QPoint(0, 0), m_displayedSize));
    if (picture.isNull())
        throw std::runtime_error(kNoMemoryForPictureReason);
    return picture;
}

ImageArea::DisplayedRows ImageArea::displayedRows() const
{
    if (!hasPicture())
        return { QSize(), QImage::Format_RGB32, [](QImage&, int) { return false; } };
    if (m_explicit.isNull())
        return { m_displayedSize, m_zoomed.format(), m_zoomed.rowSource(m_displayedSize) };
    const QImage picture = m_explicit.depth() == 32
        ? m_explicit
        : m_explicit.convertToFormat(m_explicit.hasAlphaChannel()
                ? QImage::Format_ARGB32_Premultiplied
                : QImage::Format_RGB32);
    if (picture.isNull())
        throw std::runtime_error(kNoMemoryForPictureReason);
    return { picture.size(), picture.format(), [picture](QImage& band, int firstRow) {
                if (band.width() != picture.width() || firstRow + band.height() > picture.height())
                    return false;
                for (int y = 0; y < band.height(); ++y)
                    std::memcpy(band.scanLine(y), picture.constScanLine(firstRow + y),
                        size_t(picture.width()) * 4);
                return true;
            } };
}

void ImageArea::setDisplayedPicture(const QImage& picture)
{
    if (picture.size() != m_displayedSize)
        m_middle.reset();
    m_explicit = picture;
    m_displayedSize = picture.size();
    updateCursor();
    repaint();
}

QPoint ImageArea::pictureOffset() const
{
    // The centring rule: half the difference, rounded toward zero (negative when the picture is
    // larger). A dragged picture keeps its middle point where the edges allow.
    const QSize area = availableSize();
    QPoint wanted((area.width() - m_displayedSize.width()) / 2,
        (area.height() - m_displayedSize.height()) / 2);
    if (m_middle) {
        wanted = QPoint(qFloor(area.width() / 2.0 - m_middle->x() + 0.5),
            qFloor(area.height() / 2.0 - m_middle->y() + 0.5));
    }
    return centreOrClamp(area, m_displayedSize, wanted);
}

bool ImageArea::canPan() const
{
    return hasPicture() && !fits(m_displayedSize, availableSize());
}

void ImageArea::updateCursor()
{
    if (m_dragging)
        setCursor(Qt::ClosedHandCursor);
    else if (canPan())
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
}

void ImageArea::panBy(QPoint delta)
{
    const QSize area = availableSize();
    const QPoint before = pictureOffset();
    const QPoint after = centreOrClamp(area, m_displayedSize, before + delta);
    if (after == before)
        return;
    m_middle = middleAt(area, after);
    update();
}

bool ImageArea::paintFirstRenderDirectly(QPainter& painter, const QRegion& region, QPoint offset)
{
    // Only onto a 32-bit opaque image (a backing store) that the painter maps this widget onto
    // by a whole-pixel shift: there a copy of the render would write exactly these pixels.
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto* image = static_cast<QImage*>(device);
    const QTransform transform = painter.deviceTransform();
    if ((image->format() != QImage::Format_RGB32
            && image->format() != QImage::Format_ARGB32_Premultiplied)
        || image->devicePixelRatio() != 1.0 || transform.type() > QTransform::TxTranslate
        || transform.dx() != qRound(transform.dx()) || transform.dy() != qRound(transform.dy()))
        return false;
    const QPoint shift(qRound(transform.dx()), qRound(transform.dy()));
    for (const QRect& rect : region) {
        if (!image->rect().contains(rect.translated(shift)))
            return false;
    }
    uchar* const bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    for (const QRect& rect : region) {
        const QPoint at = rect.topLeft() + shift;
        QImage target(bits + qsizetype(at.y()) * stride + qsizetype(at.x()) * 4, rect.width(),
            rect.height(), stride, QImage::Format_RGB32);
        if (!m_zoomed.renderInto(target, m_displayedSize, rect.translated(-offset)))
            return false;
    }
    return true;
}

const QImage& ImageArea::visiblePart(const QRect& visible)
{
    const qint64 key = m_zoomed.source().cacheKey();
    // A stand-in render is replaced as soon as the level it stood in for is there.
    const bool samePicture = !m_part.isNull() && m_partDisplayed == m_displayedSize
        && m_partSourceKey == key && (m_partFinal || !m_zoomed.rendersFinal(m_displayedSize));
    if (samePicture && m_partRect == visible)
        return m_part;
    if (samePicture && m_partRect.size() == visible.size() && m_partRect.intersects(visible)) {
        if (!shiftPart(visible))
            m_part = QImage();
        return m_part;
    }
    m_part = QImage();
    const qint64 pixels = qint64(visible.width()) * visible.height();
    if (m_partBuffer.isNull() || qint64(m_partBuffer.width()) * m_partBuffer.height() < pixels) {
        m_partBuffer = QImage();
        constexpr int kRow = 1024;
        m_partBuffer
            = allocatePicture(QSize(kRow, int((pixels + kRow - 1) / kRow)), QImage::Format_RGB32);
        if (m_partBuffer.isNull())
            return m_part;
    }
    m_part = QImage(m_partBuffer.bits(), visible.width(), visible.height(),
        qsizetype(visible.width()) * 4, m_zoomed.format());
    if (!m_zoomed.renderIntoSoon(m_part, m_displayedSize, visible, &m_partFinal)) {
        m_part = QImage();
        return m_part;
    }
    m_partRect = visible;
    m_partDisplayed = m_displayedSize;
    m_partSourceKey = key;
    return m_part;
}

bool ImageArea::shiftPart(const QRect& visible)
{
    uchar* const bits = m_part.bits();
    const qsizetype stride = m_part.bytesPerLine();
    const QRect kept = m_partRect.intersected(visible);
    const QPoint from = kept.topLeft() - m_partRect.topLeft();
    const QPoint to = kept.topLeft() - visible.topLeft();
    // Rows in the order that never overwrites a row before it has moved.
    const bool downwards = to.y() > from.y();
    for (int i = 0; i < kept.height(); ++i) {
        const int row = downwards ? kept.height() - 1 - i : i;
        std::memmove(bits + (to.y() + row) * stride + qsizetype(to.x()) * 4,
            bits + (from.y() + row) * stride + qsizetype(from.x()) * 4, size_t(kept.width()) * 4);
    }
    m_partRect = visible;

    // What came into view: whole rows above or below what stayed, then columns beside it.
    QRect fresh[4];
    int count = 0;
    if (visible.top() < kept.top())
        fresh[count++]
            = QRect(visible.left(), visible.top(), visible.width(), kept.top() - visible.top());
    if (visible.bottom() > kept.bottom())
        fresh[count++] = QRect(
            visible.left(), kept.bottom() + 1, visible.width(), visible.bottom() - kept.bottom());
    if (visible.left() < kept.left())
        fresh[count++]
            = QRect(visible.left(), kept.top(), kept.left() - visible.left(), kept.height());
    if (visible.right() > kept.right())
        fresh[count++]
            = QRect(kept.right() + 1, kept.top(), visible.right() - kept.right(), kept.height());
    for (int i = 0; i < count; ++i) {
        const QRect& rect = fresh[i];
        QImage target(bits + qsizetype(rect.y() - visible.y()) * stride
                + qsizetype(rect.x() - visible.x()) * 4,
            rect.width(), rect.height(), stride, m_part.format());
        if (!m_zoomed.renderIntoSoon(target, m_displayedSize, rect, nullptr))
            return false;
    }
    return true;
}

QColor ImageArea::backgroundColor() const
{
    return palette().window().color();
}

void ImageArea::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    const QPoint offset = pictureOffset();
    // The visible part of the picture, in picture coordinates (device pixels).
    const QRect visible = hasPicture() ? QRect(QPoint(0, 0), availableSize())
                                             .translated(-offset)
                                             .intersected(QRect(QPoint(0, 0), m_displayedSize))
                                       : QRect();
    // The first render goes straight to the window's backing store: the memory that a render
    // buffer would need is written for the first time then (some 7 MB for a maximised window),
    // which costs more than the render itself on machines where fresh pages are dear. The buffer
    // comes with the next render.
    if (!visible.isEmpty() && m_explicit.isNull() && !m_renderedBefore) {
        m_renderedBefore = true;
        // Only when the level it renders from is there: a stand-in goes the ordinary way.
        if (m_partBuffer.isNull() && m_zoomed.format() == QImage::Format_RGB32 && ratio == 1.0
            && m_zoomed.rendersFinal(m_displayedSize)) {
            QRegion background(event->rect());
            background -= visible.translated(offset);
            const QRegion picture = event->region().intersected(visible.translated(offset));
            if (paintFirstRenderDirectly(painter, picture, offset)) {
                for (const QRect& rect : background)
                    painter.fillRect(rect, backgroundColor());
                return;
            }
        }
    }
    const QImage* part = nullptr;
    if (!visible.isEmpty() && m_explicit.isNull()) {
        part = &visiblePart(visible);
        if (part->isNull())
            part = nullptr;
    }
    const bool opaque = ratio == 1.0
        && ((part && !part->hasAlphaChannel())
            || (!m_explicit.isNull() && !m_explicit.hasAlphaChannel()));
    // The background, except under an opaque picture.
    QRegion background(event->rect());
    if (opaque && !visible.isEmpty())
        background -= visible.translated(offset);
    for (const QRect& rect : background)
        painter.fillRect(rect, backgroundColor());
    if (visible.isEmpty())
        return;

    const QPointF topLeft = QPointF(visible.topLeft() + offset) / ratio;
    if (!m_explicit.isNull()) {
        painter.drawImage(QRectF(topLeft, QSizeF(visible.size()) / ratio), m_explicit, visible);
    } else if (part) {
        m_part.setDevicePixelRatio(ratio);
        painter.drawImage(topLeft, m_part);
    }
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

void ImageArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT leftPressed();
    if (event->button() != Qt::LeftButton || m_dragging || !canPan()) {
        event->ignore();
        return;
    }
    m_dragging = true;
    m_dragLast = (event->position() * devicePixelRatioF()).toPoint();
    updateCursor();
}

void ImageArea::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        // The release went elsewhere (a grab was taken away): the drag is over.
        m_dragging = false;
        updateCursor();
        return;
    }
    const QPoint now = (event->position() * devicePixelRatioF()).toPoint();
    const QPoint delta = now - m_dragLast;
    m_dragLast = now;
    if (!delta.isNull())
        panBy(delta);
}

void ImageArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_dragging = false;
    updateCursor();
}

void ImageArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    Q_EMIT doubleClicked();
}

void ImageArea::contextMenuEvent(QContextMenuEvent* event)
{
    Q_EMIT contextMenuRequested(event->globalPos());
}

void ImageArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateCursor();
    Q_EMIT resized();
}

bool ImageArea::event(QEvent* event)
{
    if (event->type() != QEvent::NativeGesture)
        return QWidget::event(event);
    const auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::BeginNativeGesture)
        Q_EMIT pinchBegan();
    else if (gesture->gestureType() == Qt::ZoomNativeGesture)
        Q_EMIT pinched(gesture->value());
    event->accept();
    return true;
}
