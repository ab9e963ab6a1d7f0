// Opening a file for reading only when it is a regular file, without ever waiting in open(): a
// named pipe (or a device) under a picture's name would otherwise hold the thread that opens it
// until some other program writes to it.
#pragma once

#include <QString>

class QFile;

// A descriptor open for reading (blocking reads, closed on exec) on the regular file at `path`,
// links followed; -1 when there is none, or it is anything else. The caller closes it.
int openRegularFile(const QString& path);

// Opens `file` for reading on the regular file at `path`, through openRegularFile(); `file`
// closes the descriptor. False when there is no regular file to read there.
bool openRegularFile(QFile& file, const QString& path);
