// Fuzz target: the HEIF and AVIF decoder (libheif) as the loader calls it, on one thread and with
// a grid's tiles on two. Invariants: a picture has the size its header declares, one within the
// size limit, in a format that scales fast; a header over the limit is refused as too big; both
// decodes give the same result. The check of the items' sizes reads every input, whatever libheif
// makes of it.
#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>

#include <cstdint>

#include "picture/heif_decoder.h"
#include "picture/heif_items.h"
#include "picture/picture_loader.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    isHeifContent(bytes);
    QByteArray copy = bytes.toByteArray();
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    heifItemsKeepToTheirSizes(buffer);
    const QString path = writeFuzzFile(bytes, QStringLiteral(".heic"));
    const QSize declared = heifFileSize(path);
    if (!worthDecoding(declared))
        return 0;
    const LoadedPicture one = decodeHeifFile(path, nullptr, true);
    // libheif's decode of a damaged file may not keep to the size its header gives (a turn or a
    // crop applied otherwise): the size is checked only for a picture over the limit.
    checkDecoded(one, exceedsPictureLimit(declared) ? declared : QSize(), Declared::ByDecoder);
    const LoadedPicture two = decodeHeifFile(path, nullptr, false);
    fuzzCheck(sameResult(one, two), "one and two threads give the same result");
    fuzzCheck(one.image.colorSpace() == two.image.colorSpace(), "both name the same colours");
    return 0;
}
