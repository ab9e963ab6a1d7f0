// What a picture file's own headers say, read before a decoder sees the file, so that a tiny
// file that only claims to be huge is refused without the decoder allocating for the claim.
#pragma once

#include <QSize>

class QFile;

// Whether every chunk of the PNG in `file` (open for reading), from the signature to IEND, lies
// within the file: each chunk's length, type and CRC (12 bytes) and the data its length declares
// fit in what is left, and no length exceeds PNG's limit of 2^31 - 1. What follows IEND is not
// looked at, and an IEND without its CRC passes (Qt's reader accepts it); a file that ends after
// a whole chunk without IEND passes too, for the decoder to judge. False for a file that does not
// start with the PNG signature. A chunk that claims more than the file has left is damage that
// the decoder would first allocate for: an 82-byte file declaring a 2 GB text chunk takes 2 GB
// and seconds to refuse. Reads only the 8-byte chunk headers, each at its offset, and leaves the
// file's position as it was.
// One exception, for a file cut short: the IDAT chunk that runs past the end of the file, when
// it is the last chunk there is, passes, and `*cut` (when given) is set.
bool pngChunksWithinFile(QFile& file, bool* cut = nullptr);

// The logical screen of the GIF in `file`, the size Qt decodes every frame into whatever the
// frames' own sizes (which is what QImageReader::size() reports). Invalid when the file is too
// short to say. Leaves the file's position as it was.
QSize gifScreenSize(QFile& file);
