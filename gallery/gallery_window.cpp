// The main window's gallery column: building it, the highlight, clicks and show/hide.
#include <QListView>
#include <QModelIndex>

#include "app/design.h"
#include "app/main_window.h"
#include "app/splitter_bar.h"
#include "folder/path_parts.h"
#include "gallery/gallery_model.h"
#include "gallery/gallery_view.h"
#include "gallery/thumbnail_entries.h"

void TForm1::setUpGallery()
{
    setUpGalleryView(*ScrollBox1);
    // A click with the left button on an entry; the column never takes the keyboard focus, so
    // the arrow keys stay with the window.
    connect(ScrollBox1, &QAbstractItemView::clicked, this,
        [this](const QModelIndex& index) { runHandler([this, index] { ThumbnailClick(index); }); });
}

void TForm1::BuildThumbnailGallery()
{
    const QStringList files = FileList ? *FileList : QStringList {};
    QString folder;
    if (!files.isEmpty()) {
        folder = folderText(files.first());
        if (folder == GalleryFolder) {
            HighlightCurrentThumbnail();
            return;
        }
    }

    DebugLog(QStringLiteral("BuildThumbnailGallery: Count=") + QString::number(files.size()));
    Panel_Thumbnails->beginRebuild();
    try {
        Thumbnails = {};
        appendThumbnails(Thumbnails, files);
    } catch (...) {
        // Never leave a part of the entries behind: the next opening rebuilds from scratch.
        Thumbnails = {};
        Panel_Thumbnails->endRebuild();
        throw;
    }
    Panel_Thumbnails->endRebuild();
    if (files.isEmpty())
        return;

    GalleryFolder = folder;
    HighlightCurrentThumbnail();
    DebugLog(QStringLiteral("✓ Галерея построена: ") + QString::number(files.size())
        + QStringLiteral(" файлов"));
}

void TForm1::HighlightCurrentThumbnail()
{
    if (CurrentIndex < 0 || size_t(CurrentIndex) >= Thumbnails.size())
        return;
    const ColourChanges changes = highlightThumbnail(Thumbnails, CurrentIndex);
    showGalleryHighlight(*ScrollBox1, *Panel_Thumbnails, changes, CurrentIndex);
}

void TForm1::ThumbnailClick(const QModelIndex& sender)
{
    // Only a row of the gallery's own model is an entry.
    if (!sender.isValid() || sender.model() != Panel_Thumbnails)
        return;
    const int row = sender.row();
    if (row < 0 || size_t(row) >= Thumbnails.size())
        return;
    // After a failed opening from another folder the entries still stand for the old folder
    // while the list holds the new one: the row then names an item of the new list, if any.
    if (FileList && row < FileList->size())
        LoadImageFromFile(FileList->at(row));
}

void TForm1::MenuViewToggleGalleryClick()
{
    GalleryVisible = !GalleryVisible;
    ScrollBox1->setVisible(GalleryVisible);
    Splitter1->setVisible(GalleryVisible);
    MenuItemToggleGallery->setText(GalleryVisible ? kHideGalleryCaption : kShowGalleryCaption);
    DebugLog(QStringLiteral("Галерея ")
        + (GalleryVisible ? QStringLiteral("показана") : QStringLiteral("скрыта")));
}
