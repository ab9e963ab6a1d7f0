// What tells one version of a file from another: device, inode, size and modification time.
// POSIX only (stat); elsewhere no file has a stamp, so nothing decoded ahead is ever reused.
#pragma once

#include <QString>

#include <optional>

struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of the regular file at `path` (links followed); nothing when there is none.
std::optional<FileStamp> fileStampOf(const QString& path);
