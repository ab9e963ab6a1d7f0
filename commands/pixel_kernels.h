// The pixel work of the edit commands: a quarter turn clockwise, a left-right mirror and the
// conversion to grey; and for the save, a transparent picture painted on its background. Each walks
// scan lines; none goes pixel by pixel through QImage calls. The rows of a large picture are shared
// among the cores (forEachBand), and new pictures come from allocateWorkPicture().
#pragma once

#include <QImage>

#include "picture/parallel_work.h"

// The grey level of a colour: the BT.601 luma, summed in double precision in this order and
// truncated toward zero (so grey 128 gives 127, red 76, green 149, blue 29).
constexpr int greyLevel(int red, int green, int blue)
{
    return int((0.587 * green + 0.299 * red) + 0.114 * blue);
}

// `picture` turned a quarter turn clockwise: pixel (X, Y) of a W x H picture lands at
// (H - 1 - Y, X) of the H x W result, in the same pixel format (32-bit formats; others are
// converted to RGB32 or ARGB32_Premultiplied first). Throws std::runtime_error when there is no
// memory for the result. A null picture gives a null result.
QImage rotatedClockwise(const QImage& picture);

// The same for a picture of `size` in a 32-bit `format` that is never held whole: its rows come
// from `rows`, a band at a time on each thread. Throws std::runtime_error when there is no memory
// for the result or a band cannot be had.
QImage rotatedClockwise(QSize size, QImage::Format format, const RowSource& rows);

// Mirrors `picture` left to right in place: pixel (X, Y) moves to (W - 1 - X, Y). Works on
// `picture`'s own pixels unless they are shared, in which case it writes the mirror into a new
// buffer that `picture` then holds. Throws std::runtime_error when there is no memory for that.
void mirrorHorizontally(QImage& picture);

// Turns every pixel of `picture` to its grey level in place (all three channels; alpha kept).
// A premultiplied picture is converted from its straight colours and stays premultiplied. Pixels
// shared with another picture are left alone: `picture` gets a new buffer. Throws
// std::runtime_error when there is no memory for the pixels.
void convertToGrey(QImage& picture);

// Paints `picture` on the opaque colour `background` (its alpha is ignored) in place, as Qt's
// painter draws it there: each channel is the premultiplied colour plus the background's times
// (255 - alpha) / 255, rounded to nearest. The result is an opaque RGB32 picture. A picture without
// alpha is left as it is. Pixels shared with another picture are left alone: `picture` gets a new
// buffer. Throws std::runtime_error when there is no memory for the pixels.
void paintOnBackground(QImage& picture, QRgb background);
