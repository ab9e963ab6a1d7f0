// Scan-line kernels of the zoomed picture's rendering: where a displayed pixel samples a pyramid
// level, and the blends of level lines and pixels that make a displayed line.
#pragma once

#include <QtGlobal>

// Where displayed pixel `i` (of `displayed`) samples a level of `levelSize` pixels: between
// level pixels `index` and `index` + 1, with weight `fraction` / 256 on the second. Pixel
// centres map onto pixel centres; both ends clamp. For a level of at least 2 pixels `index` + 1
// always lies inside it (the last pixel is reached with fraction 256).
struct Sample {
    int index;
    quint32 fraction;
};

Sample sampleAt(qint64 i, qint64 displayed, qint64 levelSize);

// out[i] = upper[i] × (256 - fraction) / 256 + lower[i] × fraction / 256, per channel.
void blendLines(
    const quint32* upper, const quint32* lower, quint32 fraction, quint32* out, int count);

// One output line from one (vertically blended) level line: out[i] blends line[index] and
// line[index + 1] of columns[i].
void sampleLine(const quint32* line, const Sample* columns, quint32* out, int count);
