// What the fuzz targets share: the fuzzer's bytes written to a file of their own (the picture
// layer reads files, as the window opens them), and a check that stops the run with a message.
#pragma once

#include <QByteArrayView>
#include <QString>

// Writes `bytes` to a private scratch file whose name ends in `suffix` (".png", or empty for a
// name without extension) and returns its path. The file is replaced by the next call.
QString writeFuzzFile(QByteArrayView bytes, const QString& suffix);

// Aborts with `what` when `condition` is false: an invariant of the target is broken.
void fuzzCheck(bool condition, const char* what);
