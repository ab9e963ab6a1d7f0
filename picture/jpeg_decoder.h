// Decoding JPEG photos with libjpeg directly: on two threads at full size, or at a reduced size
// for a first view.
#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>

// Let decodeJpeg choose where to split the picture between its two threads.
inline constexpr int kAutomaticSplit = -1;

// Pictures with fewer pixels than this decode on one thread: a second one does not pay.
inline constexpr qint64 kSplitMinimumPixels = qint64(4) << 20;

// Decodes the JPEG file held in `bytes` into an RGB32 picture that is, pixel for pixel, what
// Qt's JPEG reader makes of the same file (the same library, DCT method and chroma
// upsampling), with the resolution, texts and colour space that reader sets. Rows
// [0, splitRow) decode on the calling thread and rows [splitRow, height) at the same time on a
// second one, whose decoder entropy-decodes the rows above without the rest of the work; 0
// decodes everything on the calling thread; kAutomaticSplit splits pictures of at least
// kSplitMinimumPixels where both threads finish together. The EXIF orientation is not
// applied.
//
// A picture decoded on two threads, or of at least kSplitMinimumPixels, also comes with a copy
// halved once in each direction (every pixel the rounded mean of a 2 × 2 block, as
// halveScanLines makes it), made from the rows as they came out: it is stored in `*half` when
// `half` is given (a null image when none was made).
//
// A null image for every file it leaves to Qt's reader: not a JPEG, progressive or
// arithmetic-coded, not colour (grey, CMYK, RGB-coded), any error or warning from libjpeg
// (a damaged or truncated file), a picture over the allocation limit or one that the file is too
// small to hold (see picture_claims.h), more scans or marker segments than the limits of
// picture_headers.h (all checked from the header, before anything is allocated), a picture whose
// pixels could not be allocated, or when `cancel` turns true during the decode.
QImage decodeJpeg(QByteArrayView bytes, int splitRow = kAutomaticSplit,
    const std::atomic<bool>* cancel = nullptr, QImage* half = nullptr);

// decodeJpeg with the top thread taking over rows [takeoverRow, height) once it is through its
// own, whatever the speeds: the takeover that otherwise happens only when the bottom thread
// lags, made certain for tests.
QImage decodeJpegWithTakeover(
    QByteArrayView bytes, int splitRow, int takeoverRow, QImage* half = nullptr);

// The same for the file at `path`, read in pieces while it decodes (no copy of the whole
// file); a file that turns out shorter than it was, or that is not a regular file, gives a null
// image. Creates no Qt object,
// so it may run before the application object exists.
QImage decodeJpegFile(const QString& path, int splitRow = kAutomaticSplit,
    const std::atomic<bool>* cancel = nullptr, QImage* half = nullptr);

// The same into pixels that already exist: `bits` of `size` with `bytesPerLine` (RGB32), for a
// picture whose buffer is shared before its pixels are there. True when every row was written
// (the file's size must be `size`); the picture's texts and colour space are not set.
bool decodeJpegFileInto(const QString& path, uchar* bits, qsizetype bytesPerLine, QSize size,
    int splitRow = kAutomaticSplit, const std::atomic<bool>* cancel = nullptr,
    QImage* half = nullptr);

// The width and height the JPEG file at `path` declares, when decodeJpeg handles it; an empty
// size otherwise. Reads only the header.
QSize jpegFileSize(const QString& path);

// The file at `path` decoded at 1/2^shift of its size (shift 1 to 3; each side is the full side
// divided and rounded up) with libjpeg's scaled transform: close to, not the same as, the
// picture halved `shift` times; for a first view while the full size decodes. Same files and
// same resolution, texts and colour space as decodeJpegFile; one thread.
QImage decodeJpegFileReduced(
    const QString& path, int shift, const std::atomic<bool>* cancel = nullptr);
