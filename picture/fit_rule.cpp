// The fit rule.
#include "picture/fit_rule.h"

#include <algorithm>
#include <climits>
#include <cmath>

long long roundHalfEven(double value)
{
    // nearbyint uses the current rounding mode, by default nearest with halves to even: 2.5 gives
    // 2, 3.5 gives 4.
    return std::llrint(std::nearbyint(value));
}

std::optional<double> fitZoom(QSize picture, QSize available)
{
    if (available.width() <= 0 || available.height() <= 0 || picture.isEmpty())
        return std::nullopt;
    double fit = double(available.width()) / double(picture.width());
    const double byHeight = double(available.height()) / double(picture.height());
    // The smaller ratio wins: 4000 × 3000 into 1000 × 1000 gives 0.25 by width and 0.333 by
    // height, so 0.25.
    if (byHeight < fit)
        fit = byHeight;
    if (fit > kFitCap)
        fit = kFitCap;
    return fit;
}

QSize zoomedSize(QSize picture, double zoom)
{
    const auto side = [zoom](int length) {
        const long long rounded = roundHalfEven(double(length) * zoom);
        // Clamping to 1 keeps a tiny zoom from giving an empty size, and clamping to INT_MAX keeps
        // the int from overflowing.
        return rounded < 1 ? 1 : int(std::min<long long>(rounded, INT_MAX));
    };
    return { side(picture.width()), side(picture.height()) };
}
