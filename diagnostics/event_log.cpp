// Writing the event log. Every line opens, appends to and closes the file, so each line is on
// disk when the call returns and another program may read or delete the file between lines.
// POSIX only (open, fstat, write, getpwuid_r): see docs/portability.md.
#include "diagnostics/event_log.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// The home folder the password database gives the current user; empty when it has none.
QString passwordHome()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found
        || !found->pw_dir)
        return {};
    return QFile::decodeName(found->pw_dir);
}

} // namespace

QString profileFolderFrom(const QString& home, const QString& passwordHome)
{
    const QString folder = !home.isEmpty() ? home : passwordHome;
    if (folder.isEmpty())
        return {};
    const QString clean = QDir::cleanPath(folder);
    return clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/');
}

QString profileFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    return profileFolderFrom(home, home.isEmpty() ? passwordHome() : QString());
}

QString formatLogTime(const QTime& time, const RegionalSettings& regional)
{
    const auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    return two(time.hour()) + regional.timeSeparator + two(time.minute()) + regional.timeSeparator
        + two(time.second()) + QLatin1Char('.')
        + QString::number(time.msec()).rightJustified(3, QLatin1Char('0'));
}

QByteArray logLine(const QTime& time, const QString& message, const RegionalSettings& regional)
{
    QByteArray line = QByteArrayLiteral("[");
    line += formatLogTime(time, regional).toUtf8();
    line += "] ";
    line += message.toUtf8();
    line += "\r\n";
    return line;
}

namespace {

// Whether the regular file open as `fd` (readable), `size` bytes long, has something in it that
// does not end in CR LF.
bool endsInsideLine(int fd, off_t size)
{
    if (size <= 0)
        return false;
    char end[2] = {};
    const off_t from = size >= 2 ? size - 2 : 0;
    const ssize_t got = ::pread(fd, end, size_t(size - from), from);
    if (got != size - from)
        return false; // unknown: leave the file as it is
    return got < 2 || end[0] != '\r' || end[1] != '\n';
}

} // namespace

bool appendToLog(const QString& path, const QByteArray& line, bool firstOfRun) noexcept
{
    try {
        if (path.isEmpty())
            return false;
        const QByteArray name = QFile::encodeName(path);
        // Never waits: a named pipe without a reader would otherwise hold the open until one
        // comes. Only a regular file (or a link to one) is written; a pipe, a device or a
        // socket under the log's name is left alone. The first line of a run reads the file's
        // end, where it may.
        const int flags = O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK;
        int fd = firstOfRun ? ::open(name.constData(), O_RDWR | flags, 0644) : -1;
        if (fd < 0)
            fd = ::open(name.constData(), O_WRONLY | flags, 0644);
        if (fd < 0)
            return false;
        struct stat info;
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return false;
        }
        QByteArray bytes = line;
        if (firstOfRun && endsInsideLine(fd, info.st_size))
            bytes.prepend("\r\n");
        ssize_t written = -1;
        do
            written = ::write(fd, bytes.constData(), size_t(bytes.size()));
        while (written < 0 && errno == EINTR);
        const bool whole = written == bytes.size();
        // A short write leaves part of the line, perhaps half a character: take back what this
        // call added and nothing more.
        if (!whole && written > 0) {
            const off_t end = ::lseek(fd, 0, SEEK_CUR);
            [[maybe_unused]] const int cut = end >= written ? ::ftruncate(fd, end - written) : -1;
        }
        ::close(fd);
        return whole;
    } catch (...) {
        return false;
    }
}
