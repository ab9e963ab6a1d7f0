// The gallery column's list view.
#include "gallery/gallery_view.h"

#include <QListView>

#include "gallery/gallery_model.h"

void setUpGalleryView(QListView& view)
{
    view.setViewMode(QListView::ListMode);
    view.setFlow(QListView::TopToBottom);
    view.setWrapping(false);
    // Every row has the same height, so laying out 100,000 rows needs no per-row measuring.
    view.setUniformItemSizes(true);
    view.setSpacing(0);
    view.setLayoutMode(QListView::SinglePass);
    view.setMovement(QListView::Static);
    view.setSelectionMode(QAbstractItemView::NoSelection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setDragEnabled(false);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Captions longer than the column are cut at its edge, as a label wider than its panel is.
    view.setTextElideMode(Qt::ElideNone);
    view.setWordWrap(false);
    view.viewport()->setCursor(Qt::PointingHandCursor);
}

void showGalleryHighlight(
    QListView& view, GalleryModel& model, const ColourChanges& changes, int current)
{
    if (changes.count > 2) {
        view.viewport()->update();
    } else if (changes.count > 0) {
        view.update(model.index(changes.first));
        view.update(model.index(changes.last));
    }
    view.scrollTo(model.index(current));
}
