// 16-bit BMP pictures: Qt's reader widens their 5- and 6-bit channels by a shift, so that white
// comes out as 248, 248, 248. The channel widths, read from the header, and the channels widened
// to the full range afterwards, as ImageMagick widens them (the bits repeated: 31 → 255).
#pragma once

#include <QImage>

class QFile;

// Bits of each channel of a 16-bit BMP that Qt's reader shifts (5 or 6); 0 for a channel it
// leaves right, and for every other file.
struct BmpChannelBits {
    int red = 0;
    int green = 0;
    int blue = 0;
};

// Reads the header of the BMP in `file` (5-5-5 unless bit fields say otherwise); leaves the
// file's position as it was.
BmpChannelBits bmpShiftedChannels(QFile& file);

// Widens the channels of `image` (as Qt's reader decoded that file: RGB32 or ARGB32) from
// v << (8 - bits) to v's bits repeated.
void widenShiftedChannels(QImage& image, BmpChannelBits bits);
