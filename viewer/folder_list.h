// The list of a folder's pictures: which names are listed and in what order.
#pragma once

#include <QString>
#include <QStringList>

#include "viewer/path_parts.h"

// Whether a file name has one of the listed extensions (.bmp .jpg .jpeg .gif .png, any
// letter case).
bool isListedPictureName(const QString& name, PathStyle style = nativePathStyle());

// Sorts paths ascending, ignoring case, by the user's collation; digits compare as
// characters, so img10.jpg comes before img2.jpg.
void sortFolderList(QStringList& paths);

// The pictures of `folder` (a folder text; empty means the current folder) as folder entries
// (joinFolderEntry), sorted. Sub-folders are never listed; hidden files are. A folder that
// cannot be read gives an empty list.
QStringList listPictureFolder(const QString& folder, PathStyle style = nativePathStyle());
