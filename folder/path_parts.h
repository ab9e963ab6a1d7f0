// Three text operations on a path: its folder, its file name and its extension.
#pragma once

#include <QString>

// Windows: "\" and "/" separate, a ":" ends a drive prefix. POSIX: "/" is the only
// separator, and ":" and "\" are ordinary characters of a name.
enum class PathStyle { Windows, Posix };

constexpr PathStyle nativePathStyle()
{
#ifdef Q_OS_WIN
    return PathStyle::Windows;
#else
    return PathStyle::Posix;
#endif
}

// The path up to its last separator (or drive colon); the separator itself is dropped unless
// the folder is a root: C:\Pics\a.jpg -> C:\Pics, C:\a.jpg -> C:\, /a.jpg -> /, a.jpg -> "".
QString folderText(const QString& path, PathStyle style = nativePathStyle());

// Everything after the last separator (or drive colon); the whole path when there is none.
QString fileNamePart(const QString& path, PathStyle style = nativePathStyle());

// From the last "." of the file name to the end, dot included; empty when the name has no dot
// or its only dot is the name's first character (".png" has no extension).
QString extensionPart(const QString& path, PathStyle style = nativePathStyle());

// A folder entry's path: the folder text, one separator, the name. No separator is added
// after a folder text that already ends with one (a root) or is empty.
QString joinFolderEntry(
    const QString& folder, const QString& name, PathStyle style = nativePathStyle());
