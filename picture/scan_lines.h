// Scan-line helpers shared by the decoders and the renderer.
#pragma once

#include <QtGlobal>

// Halves two scan lines of 32-bit pixels into one: each output pixel is the rounded mean of a
// 2 × 2 block (per channel). `out` holds `outWidth` pixels; `top` and `bottom` 2 × as many.
void halveScanLines(const quint32* top, const quint32* bottom, quint32* out, int outWidth);
