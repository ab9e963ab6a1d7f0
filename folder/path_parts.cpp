// Path parts for both path styles.
#include "folder/path_parts.h"

namespace {

bool isSeparator(QChar c, PathStyle style)
{
    return c == QLatin1Char('/') || (style == PathStyle::Windows && c == QLatin1Char('\\'));
}

bool isDelimiter(QChar c, PathStyle style)
{
    return isSeparator(c, style) || (style == PathStyle::Windows && c == QLatin1Char(':'));
}

// Index of the last separator or drive colon, or -1.
qsizetype lastDelimiter(const QString& path, PathStyle style)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (isDelimiter(path.at(i), style))
            return i;
    }
    return -1;
}

} // namespace

QString folderText(const QString& path, PathStyle style)
{
    const qsizetype last = lastDelimiter(path, style);
    if (last < 0)
        return {};
    // Keep the last character only when it is a drive colon, the path's first character, or a
    // separator right after another delimiter: that is a root.
    const bool dropLast
        = isSeparator(path.at(last), style) && last > 0 && !isDelimiter(path.at(last - 1), style);
    return path.left(dropLast ? last : last + 1);
}

QString fileNamePart(const QString& path, PathStyle style)
{
    return path.mid(lastDelimiter(path, style) + 1);
}

QString extensionPart(const QString& path, PathStyle style)
{
    const qsizetype nameStart = lastDelimiter(path, style) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < nameStart || dot == 0 || (dot > 0 && isSeparator(path.at(dot - 1), style)))
        return {};
    return path.mid(dot);
}

QString joinFolderEntry(const QString& folder, const QString& name, PathStyle style)
{
    if (folder.isEmpty() || isSeparator(folder.back(), style))
        return folder + name;
    return folder + (style == PathStyle::Windows ? QLatin1Char('\\') : QLatin1Char('/')) + name;
}
