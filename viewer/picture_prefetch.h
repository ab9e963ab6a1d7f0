// Decoding the picture named on the command line while the program starts up.
#pragma once

#include <QImage>
#include <QString>

// Starts decoding the file at `path` on a worker thread (JPEG photos only; see decodeJpeg),
// after dropping any earlier prefetch.
void startPicturePrefetch(const QString& path);

// The pixels the prefetch of `path` decoded, waiting for the worker while it is still at work,
// when `path` is the very text the prefetch was started with and the file still has the
// device, inode, size and modification time it had then. A null image otherwise: no prefetch
// of that path, a file the decoder leaves to Qt's reader, or a file changed since. A prefetch
// of another path is stopped. Either way no prefetch remains.
QImage takePrefetchedPicture(const QString& path);

// Stops the worker, waits for it and drops what it decoded.
void dropPicturePrefetch();
