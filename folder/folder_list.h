// The list of a folder's pictures: which names are listed and in what order.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include "diagnostics/regional_settings.h"
#include "folder/path_parts.h"

// Whether a file name has one of the listed extensions (.bmp .jpg .jpeg .gif .png, any
// letter case).
bool isListedPictureName(const QString& name, PathStyle style = nativePathStyle());

// Sorts paths ascending, ignoring case, by the collation of `locale`; digits compare as
// characters, so img10.jpg comes before img2.jpg.
void sortFolderList(QStringList& paths, const QLocale& locale = QLocale());

// The pictures of `folder` (a folder text; empty means the current folder) as folder entries
// (joinFolderEntry), sorted by the user's collation (collationLocale). Only entries that open as
// files are listed: regular files and links to them, never folders, pipes, devices, sockets or
// dangling links; nor names that do not survive decoding (bytes that are not UTF-8). Hidden files
// are listed. A folder that cannot be read gives an empty list.
QStringList listPictureFolder(const QString& folder, PathStyle style = nativePathStyle());
