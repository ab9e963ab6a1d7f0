// The main window's gallery column: building it, the highlight, clicks and show/hide.
#include <QModelIndex>

#include "app/main_window.h"

void TForm1::BuildThumbnailGallery() { }

void TForm1::HighlightCurrentThumbnail() { }

void TForm1::ThumbnailClick(const QModelIndex& sender) { Q_UNUSED(sender); }

void TForm1::MenuViewToggleGalleryClick() { }
