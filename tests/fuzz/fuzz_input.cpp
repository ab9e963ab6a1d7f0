// Scratch files for the fuzz targets, in memory where the system has a tmpfs.
#include "tests/fuzz/fuzz_input.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

QString scratchFolder()
{
    static const QString folder = [] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                       : QDir::tempPath();
        const QString path
            = base + QStringLiteral("/lumikadr-fuzz-") + QString::number(qint64(::getpid()));
        QDir().mkpath(path);
        return path;
    }();
    return folder;
}

QString g_lastFile;

} // namespace

QString writeFuzzFile(QByteArrayView bytes, const QString& suffix)
{
    if (!g_lastFile.isEmpty())
        QFile::remove(g_lastFile);
    g_lastFile = scratchFolder() + QStringLiteral("/input") + suffix;
    QFile file(g_lastFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(bytes.data(), bytes.size()) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(g_lastFile));
        std::abort();
    }
    return g_lastFile;
}

void fuzzCheck(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}
