// How big a picture is drawn when it is fitted to an area: the one fit rule, used by the view and
// by the picture cache (which decodes a first view no smaller than that).
#pragma once

#include <QSize>

#include <optional>

// The fit never enlarges: a picture smaller than the area is shown at 100 %.
inline constexpr double kFitCap = 1.0;

// The largest zoom at which `picture` fits into `available`, never above kFitCap; nothing when
// the area has no width or height.
std::optional<double> fitZoom(QSize picture, QSize available);

// The displayed size at `zoom`: each side rounded to the nearest integer, halves to even,
// and at least 1.
QSize zoomedSize(QSize picture, double zoom);

// Nearest integer, halves to the even neighbour.
long long roundHalfEven(double value);
