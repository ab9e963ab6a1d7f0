// Colour management: a picture that carries a colour profile is converted to sRGB once, as it is
// decoded, so that everything after (fit, zoom, turns, grey, save) works on its true colours.
#pragma once

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QSize>

#include <atomic>

// Converts `picture` (RGB32 or ARGB32_Premultiplied) from the colour space it carries to sRGB, in
// place and on all cores, and leaves it without a colour space: pixels without one are sRGB, and
// a file saved from them says nothing else. The colour space may be one that Qt could not read
// (its iccProfile() still holds the profile: tables of colours, grey).
// Not touched, to the last bit: a picture of another format, one without a colour space, one
// whose colour space is sRGB already (by name, or by what it does to colours: no channel of any
// colour moves by more than 1), one with sRGB's primaries and a plain gamma of 2.2 (PNG's stand-in
// for sRGB: a gAMA chunk of 45455), and one whose profile cannot be used (damaged, or neither RGB
// nor grey). When `half` holds the picture halved once (see halveScanLines), it is made again from
// the converted rows; a `half` of another size is dropped. False only when `cancel` turned true
// meanwhile: the pixels are then partly converted.
bool convertToSrgb(
    QImage& picture, const std::atomic<bool>* cancel = nullptr, QImage* half = nullptr);

// The same for the RGB32 pixels `bits` of `size`, in the colour space `colours`: for a picture
// whose buffer is shared before its pixels are there. Nothing else of that picture changes.
bool convertToSrgb(uchar* bits, qsizetype bytesPerLine, QSize size, const QColorSpace& colours,
    const std::atomic<bool>* cancel = nullptr, QImage* half = nullptr);

// Turns rows of CMYK pixels (4 bytes each: C, M, Y, K, 0 for no ink; `inverted`: 255 for no ink,
// as Adobe writes them) into RGB32 sRGB pixels in place, on all cores: through `iccProfile` when
// it is a CMYK profile, otherwise with the formula Qt's JPEG reader uses (R = (255 - C) ×
// (255 - K) / 255, rounded down). False only when `cancel` turned true meanwhile.
bool convertCmykToSrgb(uchar* bits, qsizetype bytesPerLine, QSize size, bool inverted,
    const QByteArray& iccProfile, const std::atomic<bool>* cancel = nullptr);
