// Showing a picture in its folder with the desktop's file manager.
#pragma once

#include <QString>

// Asks the desktop to show the folder of the file at `path` (absolute) with the file selected:
// the freedesktop FileManager1 call on the session bus, or, where no file manager answers it,
// the folder opened with the default application for folders. Returns at once; never waits for
// the file manager.
void showInFileManager(const QString& path);
