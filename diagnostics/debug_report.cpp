// Building the diagnostics report text.
#include "diagnostics/debug_report.h"

QString debugReportText(const DebugReportValues& v, const RegionalSettings& regional)
{
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral("Отладка:\r\nПросмотрено: ") + QString::number(v.viewedCount) + crlf
        + QStringLiteral("Индекс: ") + QString::number(v.currentIndex + 1) + crlf
        + QStringLiteral("Файлов: ") + QString::number(v.fileCount) + crlf
        + QStringLiteral("Галерея: ") + QString::number(v.galleryCount) + crlf
        + QStringLiteral("Zoom: ") + formatPercent(v.zoom, regional) + crlf
        + QStringLiteral("MinZoomToFit: ") + formatFixed(v.minZoomToFit, 2, regional) + crlf
        + QStringLiteral("OriginalCaption: ") + v.originalCaption + crlf
        + QStringLiteral("Текущий Caption: ") + v.currentCaption + crlf
        + QStringLiteral("DebugLog: ") + v.logFileName;
}
