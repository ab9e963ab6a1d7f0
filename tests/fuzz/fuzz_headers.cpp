// Fuzz target: the header checks that run before a decoder sees a file (the PNG chunk walk, the
// GIF screen, the JPEG marker walk, the size a header claims). Invariants: they end, read nothing
// beyond the file, leave the file's position where it was, and a JPEG walk over the whole file
// sees at least what the header walk saw.
#include <QCoreApplication>
#include <QFile>

#include <cstdint>

#include "picture/picture_claims.h"
#include "picture/picture_headers.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = writeFuzzFile(
        QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), QString());
    QFile file(path);
    fuzzCheck(file.open(QIODevice::ReadOnly), "the scratch file opens");
    const qint64 position = size > 3 ? 3 : 0;
    file.seek(position);
    pngChunksSound(file);
    fuzzCheck(file.pos() == position, "the chunk walk leaves the position");
    const JpegOutline header = walkJpeg(readerOf(file), JpegWalk::Header);
    const JpegOutline whole = walkJpeg(readerOf(file), JpegWalk::WholeFile);
    fuzzCheck(whole.scans >= header.scans && whole.markers >= header.markers,
        "the whole walk sees what the header walk saw");
    fuzzCheck(file.pos() == position, "the marker walk leaves the position");
    for (const char* format : { "png", "gif", "bmp", "webp", "jpeg", "tiff" })
        tooSmallForClaim(pictureClaim(file, format), file.size());
    fuzzCheck(file.pos() == position, "the claims leave the position");
    const QSize screen = gifScreenSize(file);
    fuzzCheck(file.pos() == position, "the screen read leaves the position");
    // A side is the screen's, or the first frame's offset and extent: 16 bits each.
    fuzzCheck(!screen.isValid() || (screen.width() <= 2 * 65535 && screen.height() <= 2 * 65535),
        "a GIF's decoded size is at most twice 65535 a side");
    return 0;
}
