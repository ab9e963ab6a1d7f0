// The text of the diagnostics report.
#pragma once

#include <QString>

#include "diagnostics/regional_settings.h"

struct DebugReportValues {
    int viewedCount = 0;
    int currentIndex = -1;
    int fileCount = 0;
    int galleryCount = 0;
    double zoom = 1.0;
    double minZoomToFit = 1.0;
    QString originalCaption;
    QString currentCaption;
    QString logFileName;
};

// Ten lines joined with CR LF, no line break after the last.
QString debugReportText(const DebugReportValues& values, const RegionalSettings& regional);
