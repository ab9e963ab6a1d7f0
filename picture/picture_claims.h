// Whether a file is big enough for the picture its header declares. Each format has a best case,
// the most pixels one byte of a file can stand for; a file far smaller than that for the pixels
// it declares is not the picture it claims to be, yet a decoder would allocate and fill all of
// them before finding out (a 62-byte GIF whose screen is 16000 × 16000 took 18 s and 1 GB).
#pragma once

#include <QByteArray>
#include <QSize>

class QFile;
struct JpegOutline;

// Claims of at most this many pixels are never judged: honouring even a false one costs little
// (16 MB at 4 bytes a pixel), and a small picture with a large frame around it stays readable.
inline constexpr qint64 kJudgedPixels = qint64(4) << 20;

// A file is judged against twice its format's best case, so that no encoder's output comes near.
inline constexpr double kClaimMargin = 2;

// What a file's header declares, and the most pixels one byte of the file can stand for in its
// format, its best case; 0 when the format sets no such bound.
struct PictureClaim {
    QSize size; // invalid when the header does not say
    double pixelsPerByte = 0;
};

// The claim of the file open as `file`, for the reader format `format`: "png", "mng", "gif",
// "webp", "bmp" and "xbm" have a bound (lossless WebP has none: its codes for a flat picture take
// no bits at all); other formats have none.
PictureClaim pictureClaim(QFile& file, const QByteArray& format);

// The claim of a JPEG, from the walk over its markers. Huffman-coded frames have a bound;
// arithmetic-coded ones, which can code a block in a small fraction of a bit, have none.
PictureClaim jpegClaim(const JpegOutline& outline);

// Whether a file of `bytes` bytes is too small for `claim`: it declares more than kJudgedPixels
// pixels, and more than kClaimMargin times its bytes could stand for.
bool tooSmallForClaim(const PictureClaim& claim, qint64 bytes);
