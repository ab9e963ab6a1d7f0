// Fit and zoom arithmetic.
#include "viewer/zoom_math.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

QString sizeText(QSize size)
{
    return QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
}

} // namespace

double wheelStep(double zoom, bool zoomIn)
{
    if (zoomIn) {
        zoom *= kWheelStepFactor;
        return zoom > kMaxZoom ? kMaxZoom : zoom;
    }
    zoom /= kWheelStepFactor;
    return zoom < kMinZoom ? kMinZoom : zoom;
}

QPoint centreOrClamp(QSize area, QSize displayed, QPoint wanted)
{
    const auto axis = [](int areaLength, int length, int want) {
        if (length <= areaLength)
            return (areaLength - length) / 2;
        return std::clamp(want, areaLength - length, 0);
    };
    return { axis(area.width(), displayed.width(), wanted.x()),
        axis(area.height(), displayed.height(), wanted.y()) };
}

int WheelSteps::add(int delta)
{
    if (std::abs(delta) >= kWheelNotch) {
        m_remainder = 0;
        return delta > 0 ? 1 : -1;
    }
    if ((m_remainder > 0 && delta < 0) || (m_remainder < 0 && delta > 0))
        m_remainder = 0; // the direction changed: start a new notch
    m_remainder += delta;
    if (std::abs(m_remainder) < kWheelNotch)
        return 0;
    const int step = m_remainder > 0 ? 1 : -1;
    m_remainder -= step * kWheelNotch;
    return step;
}

int PinchSteps::add(double delta)
{
    m_scale += delta;
    if (!(m_scale > 0))
        return 0; // no scale to zoom by
    const double steps = std::log(m_scale) / std::log(kWheelStepFactor);
    // A pinch of exactly ×1.21 is two steps, whatever the rounding of its logarithm.
    constexpr double kSlack = 1e-9;
    const int reached = int(steps > 0 ? std::floor(steps + kSlack) : std::ceil(steps - kSlack));
    const int passed = reached - m_steps;
    m_steps = reached;
    return passed;
}

QString statusLine(int currentIndex, int fileCount, int viewedCount, double zoom)
{
    return QStringLiteral("Файл: %1/%2 | Просмотрено: %3 | Масштаб: %4%")
        .arg(currentIndex + 1)
        .arg(fileCount)
        .arg(viewedCount)
        .arg(roundHalfEven(zoom * 100.0));
}

QString fitLogLine(QSize picture, QSize available, double minZoom, const RegionalSettings& regional)
{
    return QStringLiteral("CalculateFitZoom: Image=") + sizeText(picture)
        + QStringLiteral(", Available=") + sizeText(available) + QStringLiteral(", MinZoom=")
        + formatFixed(minZoom, 2, regional);
}

QString renderLogLine(double zoom, QSize size, const RegionalSettings& regional)
{
    return QStringLiteral("DisplayZoomedImage: Zoom=") + formatPercent(zoom, regional)
        + QStringLiteral(", Size=") + sizeText(size);
}
