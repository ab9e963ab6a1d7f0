// A HEIF file's items held to the sizes they declare.
#pragma once

class QIODevice;

// Whether what the primary picture of the HEIF file in `file` is decoded from (itself, its alpha,
// the tiles of either) makes nothing larger than the item's declared size (its "ispe" box, its
// sides rounded up to the largest coding block), nor over the picture size limit: the HEVC frames
// their sequence parameters give, the AV1 frames their sequence headers allow, and the canvas of a
// grid or an overlay; and no data said to lie in the "idat" box runs past it. libheif makes them at
// the size those give: a file of a few hundred bytes declaring 64 × 48 pixels could make it decode,
// fill and turn millions. True when the file gives nothing to compare (no such box, or one that
// cannot be read here: libheif then judges it).
bool heifItemsKeepToTheirSizes(QIODevice& file);
