// Scratch files for the fuzz targets, in memory where the system has a tmpfs, and the checks of
// a decoder's result.
#include "tests/fuzz/fuzz_input.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include <unistd.h>

#include "picture/picture_errors.h"
#include "picture/picture_loader.h"
#include "picture/scan_lines.h"

namespace {

// Computed once per process by the static initialiser below; the process id in the name keeps fuzz
// jobs running side by side from sharing a folder.
QString scratchFolder()
{
    static const QString folder = [] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                       : QDir::tempPath();
        const QString path
            = base + QStringLiteral("/lumikadr-fuzz-") + QString::number(qint64(::getpid()));
        // If this fails, the later open fails and writeFuzzFile aborts.
        QDir().mkpath(path);
        return path;
    }();
    return folder;
}

// The path written last, removed by the next call so that a change of suffix (".jpg", then ".jxl")
// still leaves one scratch file.
QString g_lastFile;

} // namespace

QString writeFuzzFile(QByteArrayView bytes, const QString& suffix)
{
    if (!g_lastFile.isEmpty())
        QFile::remove(g_lastFile);
    g_lastFile = scratchFolder() + QStringLiteral("/input") + suffix;
    QFile file(g_lastFile);
    // Truncate keeps a shorter input from ending in the bytes of a longer earlier one; a short
    // write aborts, since the target would otherwise check a file other than its input.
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
    // Aborting makes the fuzzer record the input as a crash.
    std::abort();
}

bool worthDecoding(QSize declared)
{
    // No declared size still decodes. For example, 2048 × 2048 is 4194304, exactly the budget, so
    // it decodes, while 2049 × 2048 decodes only if it is over the limit. The qint64 product keeps
    // 65535 × 65535 from overflowing int.
    return !declared.isValid() || exceedsPictureLimit(declared)
        || qint64(declared.width()) * declared.height() <= kFuzzPixelBudget;
}

void checkDecoded(const LoadedPicture& decoded, QSize declared, Declared source)
{
    fuzzCheck(decoded.image.isNull() != decoded.error.isEmpty(),
        "a picture comes without a reason, a failure with one");
    if (declared.isValid() && exceedsPictureLimit(declared)) {
        fuzzCheck(decoded.image.isNull(), "a picture over the limit is refused");
        // Only for ByDecoder: under InHeader the decoder may refuse first for another reason.
        fuzzCheck(source != Declared::ByDecoder || decoded.error == kTooBigReason,
            "a picture over the limit is refused as too big");
    }
    // A failure skips the checks of size, format and halved copy.
    if (decoded.image.isNull()) {
        const QString reasons[] = { kCannotOpenReason, kEmptyFileReason, kUnsupportedReason,
            kDamagedReason, kTooBigReason };
        fuzzCheck(
            std::find(std::begin(reasons), std::end(reasons), decoded.error) != std::end(reasons),
            "a failure gives one of the reasons");
        return;
    }
    fuzzCheck(!exceedsPictureLimit(decoded.image.size()), "the picture is within the limit");
    fuzzCheck(decoded.image.format() == QImage::Format_RGB32
            || decoded.image.format() == QImage::Format_ARGB32_Premultiplied,
        "the picture comes in a format that scales fast");
    if (declared.isValid() && decoded.image.size() != declared) {
        std::fprintf(stderr, "declared %d x %d, decoded %d x %d\n", declared.width(),
            declared.height(), decoded.image.width(), decoded.image.height());
        fuzzCheck(false, "the decoded size is the header's");
    }
    if (decoded.half.isNull())
        return;
    const QImage& image = decoded.image;
    // Halving rounds down, so 61 × 37 gives 30 × 18 and the odd last row and column are never
    // read.
    fuzzCheck(decoded.half.size() == QSize(image.width() / 2, image.height() / 2)
            && decoded.half.format() == image.format(),
        "the halved copy is half the picture");
    // Each row is made again from rows 2y and 2y+1 and compared word for word.
    std::vector<quint32> row(size_t(decoded.half.width()));
    for (int y = 0; y < decoded.half.height(); ++y) {
        halveScanLines(reinterpret_cast<const quint32*>(image.constScanLine(2 * y)),
            reinterpret_cast<const quint32*>(image.constScanLine(2 * y + 1)), row.data(),
            decoded.half.width());
        fuzzCheck(std::equal(row.begin(), row.end(),
                      reinterpret_cast<const quint32*>(decoded.half.constScanLine(y))),
            "the halved copy is the picture halved");
    }
}

bool sameResult(const LoadedPicture& a, const LoadedPicture& b)
{
    // Two failures with the same reason compare equal, both images being null.
    return a.error == b.error && a.image.format() == b.image.format() && a.image == b.image;
}
