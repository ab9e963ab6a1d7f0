// Zoom arithmetic (the fit rule itself is picture/fit_rule.h) and the texts that report it.
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

#include "app/design.h"
#include "diagnostics/regional_settings.h"
#include "picture/fit_rule.h"

// One wheel step: in multiplies by 1.1 (at most 5.0), out divides by 1.1 (at least 0.1).
double wheelStep(double zoom, bool zoomIn);

// Where a new render of the picture goes in the image area: centred as a freshly opened picture
// (open, step, rotate, mirror), or with the picture point at the middle of the area kept there
// (a wheel step).
enum class Placement { Centred, KeepMiddle };

// The offset of the displayed picture's top-left corner from the area's, per axis: where the
// picture fits in the area, centred (half the difference, rounded toward zero); where it is
// larger, `wanted` moved just far enough that no gap opens between the picture's edge and the
// area's edge (so between area - displayed and 0).
QPoint centreOrClamp(QSize area, QSize displayed, QPoint wanted);

// Turns wheel deltas (1/8 degree units, kWheelNotch a notch) into steps: a classic notch,
// |delta| >= kWheelNotch, is one step whatever its size; smaller deltas from high-resolution
// wheels and touchpads add up to one step per kWheelNotch units. Returns +1 (in), -1 (out) or 0
// (no step yet).
class WheelSteps {
public:
    int add(int delta);

private:
    int m_remainder = 0;
};

// Turns a touchpad pinch into wheel steps: each factor of kWheelStepFactor the fingers have
// spread (or closed) since the pinch began is one step in (or out). `delta` is the change of the
// pinch's scale since the last report, as Qt's zoom gesture gives it (the scale since the pinch
// began is 1 plus the sum of the deltas). Returns the signed number of steps this change passes,
// often 0.
class PinchSteps {
public:
    int add(double delta);
    // A new pinch begins at the scale 1.
    void reset() { *this = PinchSteps(); }

private:
    double m_scale = 1.0;
    int m_steps = 0; // the steps taken since the pinch began, > 0 in
};

// "Файл: i/n | Просмотрено: v | Масштаб: z%", z = zoom × 100 rounded half to even.
QString statusLine(int currentIndex, int fileCount, int viewedCount, double zoom);

// "CalculateFitZoom: Image=WxH, Available=AWxAH, MinZoom=0.00"
QString fitLogLine(
    QSize picture, QSize available, double minZoom, const RegionalSettings& regional);

// "DisplayZoomedImage: Zoom=0.0%, Size=WxH"
QString renderLogLine(double zoom, QSize size, const RegionalSettings& regional);
