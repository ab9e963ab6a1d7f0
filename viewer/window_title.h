// The window title: the design caption, the file name and the position in the folder.
#pragma once

#include <QString>

// `fileCount` is the folder list's size, or -1 when there is no list.
QString composeTitle(
    const QString& originalCaption, const QString& currentFile, int currentIndex, int fileCount);
