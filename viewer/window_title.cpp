// Composing the window title.
#include "viewer/window_title.h"

#include "folder/path_parts.h"

QString composeTitle(
    const QString& originalCaption, const QString& currentFile, int currentIndex, int fileCount)
{
    const QString dash = QStringLiteral(" — ");
    if (fileCount > 0 && currentIndex >= 0) {
        return originalCaption + dash + fileNamePart(currentFile) + QStringLiteral(" (")
            + QString::number(currentIndex + 1) + QLatin1Char('/') + QString::number(fileCount)
            + QLatin1Char(')');
    }
    if (!currentFile.isEmpty())
        return originalCaption + dash + fileNamePart(currentFile);
    return originalCaption;
}
