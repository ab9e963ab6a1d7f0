// Fuzz target: the loader as the window calls it. The first byte picks the file name's extension
// (or none), so that both the content and the extension choose the decoder; the rest is the file.
// Invariants: a picture comes without an error and within the size limit, a failure with a reason
// and no picture; the one-thread and the two-thread decode give the same pixels. A file the
// header checks refuse is always loaded; one they let through only within the pixel budget.
#include <QGuiApplication>
#include <QString>

#include <cstdint>
#include <iterator>
#include <optional>

#include "picture/picture_loader.h"
#include "picture/raw_decoder.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

const char* const kSuffixes[] = { "", ".png", ".jpg", ".jpeg", ".gif", ".bmp", ".tif", ".webp",
    ".ico", ".cur", ".xpm", ".ppm", ".pgm", ".pbm", ".tga", ".svg", ".svgz", ".heic", ".avif",
    ".jxl", ".dng", ".nef", ".icns", ".xbm", ".txt" };

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv); // as in the window: text in a drawing needs fonts
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QString suffix = QString::fromLatin1(kSuffixes[data[0] % std::size(kSuffixes)]);
    const QString path = writeFuzzFile(
        QByteArrayView(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)), suffix);

    // A picture the header checks let through is decoded only within the budget: an 18 KB GIF may
    // well hold 95 megapixels, whose decode takes seconds under the sanitizers as any of that size.
    const std::optional<PictureHeader> header = readPictureHeader(path);
    if (header && !worthDecoding(header->size))
        return 0;
    const LoadedPicture twoThreads = loadPicture(path);
    fuzzCheck(twoThreads.image.isNull() != twoThreads.error.isEmpty(),
        "a picture comes without a reason, a failure with one");
    if (twoThreads.image.isNull())
        return 0;
    fuzzCheck(!exceedsPictureLimit(twoThreads.image.size()), "the picture is within the limit");
    fuzzCheck(twoThreads.image.format() == QImage::Format_RGB32
            || twoThreads.image.format() == QImage::Format_ARGB32_Premultiplied,
        "the picture comes in a format that scales fast");
    const LoadedPicture oneThread = loadPicture(path, nullptr, true);
    // libraw's demosaic of a damaged file may differ between two decodes of the same bytes (see
    // the raw target): a camera file gives the same outcome.
    const QByteArrayView file(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const bool camera
        = isRawContent(file) || suffix == QLatin1String(".dng") || suffix == QLatin1String(".nef");
    if (camera)
        fuzzCheck(oneThread.image.size() == twoThreads.image.size(),
            "one and two threads give the same outcome");
    else
        fuzzCheck(oneThread.image == twoThreads.image, "one and two threads give the same pixels");
    return 0;
}
