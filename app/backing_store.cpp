// Preparing the window's backing store ahead of its first paint.
#include "app/backing_store.h"

#include <QBackingStore>
#include <QImage>
#include <QWidget>

void prepareBackingStore(QWidget& window)
{
    QBackingStore* store = window.backingStore();
    if (!store || !window.isWindow() || window.size().isEmpty())
        return;
    // The size the window's repaint gives it, so that the repaint keeps this memory.
    if (store->size() != window.size())
        store->resize(window.size());
    const QRegion all(QRect(QPoint(0, 0), window.size()));
    store->beginPaint(all);
    if (QPaintDevice* device = store->paintDevice()) {
        if (device->devType() == QInternal::Image)
            static_cast<QImage*>(device)->fill(window.palette().window().color());
    }
    store->endPaint();
}
