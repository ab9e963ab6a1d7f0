// Scan-line helpers shared by the decoders and the renderer.
#pragma once

#include <QImage>
#include <QSize>
#include <QtGlobal>

// Halves two scan lines of 32-bit pixels into one: each output pixel is the rounded mean of a
// 2 × 2 block (per channel). `out` holds `outWidth` pixels; `top` and `bottom` 2 × as many.
void halveScanLines(const quint32* top, const quint32* bottom, quint32* out, int outWidth);

// Turns `width` pixels of 8-bit R, G, B, A bytes into premultiplied ARGB32 (`premultiplied`: the
// colour bytes are premultiplied by alpha already), or with `opaque` into RGB32, the alpha bytes
// ignored. `in` may be the same memory as `out`.
void rgbaToArgb32(const uchar* in, quint32* out, int width, bool opaque, bool premultiplied);

// A picture of `size` made from rows of 8-bit interleaved pixels that a decoding library left in
// memory of its own: `channels` 3 (R, G, B) gives RGB32, 4 (R, G, B, A) premultiplied ARGB32;
// `premultiplied` says whether the colour bytes of such rows are premultiplied by alpha already.
// The rows start `stride` bytes apart at `rows`. Null when the pixels cannot be allocated.
QImage pictureFromRgbRows(
    const uchar* rows, qsizetype stride, QSize size, int channels, bool premultiplied = false);
