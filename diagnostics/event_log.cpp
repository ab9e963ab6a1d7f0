// Writing the event log. Every line opens, appends to and closes the file, so each line is on
// disk when the call returns and another program may read or delete the file between lines.
#include "diagnostics/event_log.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

QString profileFolder()
{
    const QString home = QDir::homePath();
    if (home.isEmpty())
        return {};
    return home.endsWith(QLatin1Char('/')) ? home : home + QLatin1Char('/');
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

bool appendToLog(const QString& path, const QByteArray& line) noexcept
{
    try {
        if (path.isEmpty())
            return false;
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const char* data = line.constData();
        qsizetype left = line.size();
        bool ok = true;
        while (left > 0) {
            const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                ok = false;
                break;
            }
            data += written;
            left -= written;
        }
        ::close(fd);
        return ok;
    } catch (...) {
        return false;
    }
}
