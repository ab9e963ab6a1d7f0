// What the fuzz targets share: the fuzzer's bytes written to a file of their own (the picture
// layer reads files, as the window opens them), a check that stops the run with a message, and
// the checks every decoder's result passes.
#pragma once

#include <QByteArrayView>
#include <QSize>
#include <QString>

struct LoadedPicture;

// Pictures up to this many pixels are decoded by the decoder targets; a bigger one that is within
// the size limit (a drawing of 15000 × 15000 in a few bytes, a flat JPEG XL) is allowed to take a
// gigabyte, which the fuzzer's memory limit would take for a fault, and seconds.
inline constexpr qint64 kFuzzPixelBudget = qint64(1) << 22;

// Writes `bytes` to a private scratch file whose name ends in `suffix` (".png", or empty for a
// name without extension) and returns its path. The file is replaced by the next call.
QString writeFuzzFile(QByteArrayView bytes, const QString& suffix);

// Aborts with `what` when `condition` is false: an invariant of the target is broken.
void fuzzCheck(bool condition, const char* what);

// Whether a decoder target decodes a file whose header declares `size` (empty when it declares
// none): within the budget, or over the size limit (to be refused).
bool worthDecoding(QSize declared);

// Where the size a decoder's result is checked against comes from.
enum class Declared {
    // The decoder's own function for the declared size: the header is one the decoder reads, so
    // that a size over the limit is refused as too big.
    ByDecoder,
    // The target's reading of the header's size fields: the decoder may refuse the header for
    // other reasons first.
    InHeader,
};

// Checks what a decoder gave for a file whose header declares `declared` (empty when it declares
// none, or when the size is not checked): either a picture without a reason, in RGB32 or
// premultiplied ARGB32, within the size limit and of the declared size, with its halved copy (when
// made) the picture halved; or a failure with one of the picture layer's reasons and no picture.
// A picture declared over the limit is refused.
void checkDecoded(const LoadedPicture& decoded, QSize declared, Declared source);

// Whether two results are the same: the same pixels in the same format, or the same reason.
bool sameResult(const LoadedPicture& a, const LoadedPicture& b);
