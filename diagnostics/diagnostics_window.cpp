// The main window's event log and diagnostics report.
#include <QTime>

#include "app/main_window.h"
#include "diagnostics/debug_report.h"
#include "diagnostics/event_log.h"

void TForm1::DebugLog(const QString& message)
{
    // The run's first line starts on a line of its own even after a line that a full disk cut.
    if (appendToLog(LogFileName, logLine(QTime::currentTime(), message, m_regional), !m_logStarted))
        m_logStarted = true;
}

void TForm1::MenuItemShowDebugClick()
{
    ShowDebugInfo();
}

void TForm1::ShowDebugInfo()
{
    DebugReportValues values;
    values.viewedCount = ViewedCount;
    values.currentIndex = CurrentIndex;
    values.fileCount = FileList ? static_cast<int>(FileList->size()) : 0;
    values.galleryCount = static_cast<int>(Thumbnails.size());
    values.zoom = Zoom;
    values.minZoomToFit = MinZoomToFit;
    values.originalCaption = OriginalCaption;
    values.currentCaption = mainWindow().windowTitle();
    values.logFileName = LogFileName;
    m_prompts->showMessage(debugReportText(values, m_regional));
}
