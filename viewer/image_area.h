// The image area: shows the displayed picture centred and clipped, at one picture pixel per
// device pixel, without scroll bars; a picture larger than the area can be dragged with the left
// mouse button. Only the visible part of the picture is ever rendered.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QWidget>

#include <optional>

#include "viewer/zoom_math.h"
#include "viewer/zoomed_picture.h"

class ImageArea : public QWidget {
    Q_OBJECT

public:
    explicit ImageArea(QWidget* parent = nullptr);
    ~ImageArea() override;

    // The area available for the picture, in device pixels.
    QSize availableSize() const;

    // Shows `working` scaled to `displayed` and repaints at once. Shares `working`'s pixels.
    // `placement` says where: centred by the centring rule, forgetting any drag; or with the
    // picture point now at the middle of the area kept there (a view never dragged stays
    // centred by the rule).
    void showZoomed(
        const QImage& working, QSize displayed, Placement placement = Placement::Centred);

    // Hands over what comes with a new working copy, for when showZoomed() first shows it: its
    // halved copy (or null), and while its pixels are still being decoded a preview (a reduced
    // version of the whole picture) to render from meanwhile. Shows nothing by itself.
    void prepareWorkingCopy(const QImage& working, const QImage& half, const QImage& preview);
    // Whether showing `working` at `displayed` needs more than its preview has.
    bool needsFullResolution(const QImage& working, QSize displayed) const;
    // `working`'s pixels are all there now: renders come from them (and `half`) from now on.
    void completeWorkingCopy(const QImage& working, const QImage& half);

    // Whether a picture is shown (a displayed picture exists and has a width).
    bool hasPicture() const;
    // Width and height of the displayed picture; empty when there is none. Costs no pixels.
    QSize pictureSize() const;
    // The whole displayed picture, pixel for pixel as painted. Throws std::runtime_error when
    // there is not enough memory for it.
    QImage displayedPicture() const;
    // The displayed picture's rows for pixel work that streams them (see RowSource): its size,
    // the 32-bit format they come in and the source, which stays valid (and shows the picture
    // of now) until the displayed picture changes.
    struct DisplayedRows {
        QSize size;
        QImage::Format format = QImage::Format_RGB32;
        RowSource rows;
    };
    DisplayedRows displayedRows() const;
    // Makes `picture` the displayed picture, exactly as given, and repaints at once. A picture
    // of the same size stays where the one before it was.
    void setDisplayedPicture(const QImage& picture);

    // The colour painted around the picture and behind its transparent parts.
    QColor backgroundColor() const;

    // Whether what is painted is the displayed picture itself: false while a pyramid level that
    // a large picture needs at this zoom is still being built in the background and the nearest
    // level there is stands in for it (a repaint follows when the level is there).
    bool showsFinalRender() const;

    // Where the displayed picture's top-left corner lies, in device pixels of this widget:
    // centred by the centring rule until the picture is dragged (see centreOrClamp).
    QPoint pictureOffset() const;

Q_SIGNALS:
    // A wheel turn over the picture, in Qt's angle units (kWheelNotch a notch); > 0 is away from
    // the user. Purely horizontal turns are not reported.
    void wheelTurned(int delta);
    // A touchpad pinch over the picture: began (a new pinch), or its scale changed by
    // `delta` (multiplied by 1 + delta), as Qt's native zoom gesture reports it.
    void pinchBegan();
    void pinched(double delta);
    // A press of the left button (before any drag it starts), a double-click with it, and a
    // request for the context menu at `globalPosition` (logical pixels of the screen).
    void leftPressed();
    void doubleClicked();
    void contextMenuRequested(QPoint globalPosition);
    // The area's size changed.
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Dragging with the left button moves a picture that is larger than the area, one device
    // pixel per pixel of movement; other presses go to the window as before.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Whether the displayed picture is larger than the area on some axis, so it can be dragged.
    bool canPan() const;
    // Open hand over a picture that can be dragged, closed hand while dragging, else the arrow.
    void updateCursor();
    // Moves the picture by `delta` device pixels, as far as the edges allow.
    void panBy(QPoint delta);
    // The part `visible` (in displayed-picture pixels) rendered from the working copy; reuses
    // the last render when nothing changed, and what stays in view when the picture moved.
    // Null when memory runs out.
    const QImage& visiblePart(const QRect& visible);
    // Moves what stays in view of the last render to where it lies in `visible` (of the same
    // size) and renders only what came into view. False when that render fails.
    bool shiftPart(const QRect& visible);
    // The first render of the widget's life (the window's first frame), straight into what
    // `painter` paints on: the parts of `region` (widget coordinates) that show the picture lying
    // at `offset`. False when that device cannot take it as a plain copy of the render would be
    // (see paintEvent), or the render fails: the ordinary paint then paints the whole region.
    bool paintFirstRenderDirectly(QPainter& painter, const QRegion& region, QPoint offset);

    // The preview of `working`: the prepared one, or the one being shown.
    QImage previewOf(const QImage& working) const;

    ZoomedPicture m_zoomed;
    // What prepareWorkingCopy() handed over, for the picture with this cache key.
    struct Prepared {
        qint64 key = 0;
        QImage half;
        QImage preview;
    } m_prepared;
    QSize m_displayedSize;
    QImage m_explicit; // set when the displayed picture was given as pixels
    // The point of the displayed picture (device pixels from its top-left corner) at the
    // middle of the area since the picture was dragged; none while it sits where the centring
    // rule puts it.
    std::optional<QPointF> m_middle;
    bool m_dragging = false;
    QPoint m_dragLast; // the pointer's last position while dragging, in device pixels

    // The last rendered visible part: a view into m_partBuffer, which keeps its memory from one
    // render to the next, so that a wheel step writes into pages already mapped.
    QImage m_partBuffer;
    QImage m_part;
    QRect m_partRect;
    QSize m_partDisplayed;
    qint64 m_partSourceKey = 0;
    bool m_partFinal = true; // whether m_part holds the displayed picture's own pixels
    bool m_renderedBefore = false;
};
