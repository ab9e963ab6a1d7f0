// Opening regular files for reading.
#include "picture/regular_file.h"

#include <QFile>
#include <QFileInfo>

#if defined(Q_OS_UNIX)
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

int openRegularFile(const QString& path)
{
#if defined(Q_OS_UNIX)
    // O_NONBLOCK: opening a pipe that has no writer returns at once instead of waiting for one.
    // The type is then read from the descriptor itself, so a name swapped meanwhile cannot slip
    // a pipe in after the check.
    int fd = -1;
    do
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat status;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags == -1
        || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
#else
    Q_UNUSED(path);
    return -1;
#endif
}

bool openRegularFile(QFile& file, const QString& path)
{
#if defined(Q_OS_UNIX)
    const int fd = openRegularFile(path);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    if (!QFileInfo(path).isFile())
        return false;
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly);
#endif
}
