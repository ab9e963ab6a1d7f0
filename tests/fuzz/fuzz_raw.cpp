// Fuzz target: the camera RAW decoder (libraw, and the JPEG decoder for an embedded preview) as
// the loader calls it, on one thread and on two. Invariants: a picture comes within the size limit
// in RGB32, with its halved copy (when made) the picture halved; both decodes give the same
// outcome (pixels of a damaged file may differ: see below). The size is not compared with the
// header's: a preview's JPEG may differ from the size the RAW file's fields give it.
#include <QCoreApplication>

#include <cstdint>

#include "picture/raw_decoder.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    isRawContent(bytes);
    const QString path = writeFuzzFile(bytes, QStringLiteral(".dng"));
    if (!worthDecoding(rawFileSize(path)))
        return 0;
    const LoadedPicture one = decodeRawFile(path, nullptr, true);
    checkDecoded(one, QSize(), Declared::InHeader);
    fuzzCheck(one.image.isNull() || one.image.format() == QImage::Format_RGB32, "RAW is opaque");
    const LoadedPicture two = decodeRawFile(path, nullptr, false);
    checkDecoded(two, QSize(), Declared::InHeader);
    // The same outcome, not always the same pixels: libraw's demosaic of a damaged file can read
    // sensor memory its decoder never wrote (the fuzzer found a 64 x 48 DNG, 32 of whose pixels
    // differ between two one-thread decodes of the same bytes).
    fuzzCheck(one.error == two.error && one.image.size() == two.image.size()
            && one.image.format() == two.image.format(),
        "one and two threads give the same outcome");
    return 0;
}
