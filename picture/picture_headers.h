// What a picture file's own headers say, read before a decoder sees the file, so that a tiny
// file that only claims to be huge, or whose structure would keep a decoder busy for minutes, is
// refused without the decoder allocating or working for the claim.
#pragma once

#include <QSize>

#include <atomic>
#include <functional>

class QFile;

// Reads up to `length` bytes at `offset` into `data`: how many were read, 0 at the end, -1 on an
// error.
using ReadAt = std::function<qint64(qint64 offset, char* data, qint64 length)>;

// Reads `file` (open for reading) at any offset without moving its position.
ReadAt readerOf(QFile& file);

// More chunks than this, and a PNG is refused: 2^18 chunks of the 8 KB that encoders write take
// 2 GB, twice what the largest picture that opens could need even uncompressed.
inline constexpr int kMaxPngChunks = 1 << 18;

// Whether the chunks of the PNG in `file` (open for reading), from the signature to IEND, are
// sound: each chunk's length, type and CRC (12 bytes) and the data its length declares fit in what
// is left, no length exceeds PNG's limit of 2^31 - 1, every type is four ASCII letters, every
// critical one (upper-case first letter) is one a decoder knows, and there are at most
// kMaxPngChunks. What follows IEND is not looked at, and an IEND without its CRC passes (Qt's
// reader accepts it); a file that ends after a whole chunk without IEND passes too, for the
// decoder to judge. False for a file that does not start with the PNG signature, and when
// `cancel` turns true. A chunk that claims more than the file has left is damage that the decoder
// would first allocate for: an 82-byte file declaring a 2 GB text chunk takes 2 GB and seconds to
// refuse; a gigabyte of zeros after the header is a gigabyte of empty chunks to step through.
// Reads the chunk headers, each at its offset (with a few hundred bytes after it, which hold the
// next headers when chunks are small), and leaves the file's position as it was.
// One exception, for a file cut short: an IDAT chunk that runs past the end of the file, or a
// file that ends inside a chunk's header after an IDAT, passes, and `*cut` (when given) is set.
bool pngChunksSound(QFile& file, const std::atomic<bool>* cancel = nullptr, bool* cut = nullptr);

// The size Qt decodes every frame of the GIF in `file` into, whatever the frames' own sizes: its
// logical screen, where a side of it that is zero or implausible (see Qt's reader) gives way to
// the first frame's extent. Invalid when the file is too short to say. Leaves the file's position
// as it was.
QSize gifScreenSize(QFile& file);

// More scans than this, and a JPEG is refused (djpeg's -maxscans, libjpeg-turbo's scan limit):
// encoders write one scan for a baseline photo, 10 for libjpeg's progressive script and a few
// dozen at most when they optimise one, while every scan is a pass over all of a picture's blocks
// (2 ms or more for an 8000 × 8000 one here, even an empty scan), so that 5000 empty scans in
// 50 KB take from 10 s to minutes. 256 of them stay within a second.
inline constexpr int kMaxJpegScans = 256;
// More marker segments than this (tables, frame, application data, comments), and a JPEG is
// refused: a photo has a dozen, a big colour profile or XMP packet split into 64 KB segments a few
// hundred; libjpeg walks its whole list of kept segments for each new one that a reader keeps, so
// that 100,000 comments in 1.4 MB take minutes.
inline constexpr int kMaxJpegMarkers = 2000;

// How far walkJpeg goes.
enum class JpegWalk {
    // To the first scan when it holds every component of a sequential frame (the picture's data,
    // in which a reader of the header never looks); otherwise on through every scan to the end.
    Header,
    // Through every scan to the end of the picture, as a decode goes.
    WholeFile,
};

// What a walk over a JPEG's markers found.
struct JpegOutline {
    bool withinLimits = true; // false: more than kMaxJpegScans scans or kMaxJpegMarkers markers
    int frame = 0; // the frame marker's code (0xc0 baseline ... 0xcf), 0 when none came
    QSize size; // declared by the frame (its height may be 0: given by a later DNL marker)
    int scans = 0;
    int markers = 0; // marker segments other than scans
    bool wholeFile = false; // the walk went on to the end marker or the end of the data
};

// Walks the markers of the JPEG that `read` reads, from its start marker to its end marker or the
// end of the data, stepping over each segment by its length and through the compressed data of
// each scan to the marker that follows it. Cheap for a baseline photo (the walk ends at its only
// scan) and a pass over the bytes of a progressive one. Stops early, with what was seen so far,
// when `cancel` turns true. Nothing is found in data that does not start like a JPEG.
JpegOutline walkJpeg(
    const ReadAt& read, JpegWalk extent, const std::atomic<bool>* cancel = nullptr);
