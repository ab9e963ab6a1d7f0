// Fuzz target: the JPEG XL decoder (libjxl) as the loader calls it, on one thread and on two.
// Invariants: a picture has the size its header declares (orientation applied), one within the
// size limit, in a format that scales fast; a header over the limit is refused as too big; both
// decodes give the same result.
#include <QColorSpace>
#include <QCoreApplication>

#include <cstdint>

#include "picture/jxl_decoder.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    isJxlContent(bytes);
    const QString path = writeFuzzFile(bytes, QStringLiteral(".jxl"));
    const QSize declared = jxlFileSize(path);
    if (!worthDecoding(declared))
        return 0;
    const LoadedPicture one = decodeJxlFile(path, nullptr, true);
    checkDecoded(one, declared, Declared::ByDecoder);
    const LoadedPicture two = decodeJxlFile(path, nullptr, false);
    fuzzCheck(sameResult(one, two), "one and two threads give the same result");
    fuzzCheck(one.image.colorSpace() == two.image.colorSpace(), "both name the same colours");
    return 0;
}
