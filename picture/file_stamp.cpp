// Reading a file's stamp.
#include "picture/file_stamp.h"

#include <QFile>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

std::optional<FileStamp> fileStampOf(const QString& path)
{
#if defined(Q_OS_UNIX)
    struct stat status;
    // stat follows symbolic links, so a link gets its target's stamp; a failed call, a directory
    // or a device gives none.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // Nanoseconds tell apart two writes in the same second, where the file system records them.
    return FileStamp { quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
        qint64(status.st_mtim.tv_sec), qint64(status.st_mtim.tv_nsec) };
#else
    Q_UNUSED(path);
    return std::nullopt;
#endif
}
