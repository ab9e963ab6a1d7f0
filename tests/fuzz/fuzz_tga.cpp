// Fuzz target: the TGA decoder of our own on the whole file and on the file cut where the first
// byte says. Invariants: a picture has the size of its header, within the size limit, with alpha
// exactly when 24- and 32-bit true colour say so; the cut file gives the whole file's pixels or
// the grey of pixels never reached; a header over the limit is refused.
#include <QCoreApplication>

#include <cstdint>

#include "picture/picture_loader.h"
#include "picture/tga_decoder.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr QRgb kNeverReached = 0xff808080;

LoadedPicture decoded(const QString& path)
{
    LoadedPicture result;
    result.image = decodeTgaFile(path, nullptr, &result.error);
    return result;
}

// The size the 18-byte header declares; empty when the file is shorter.
QSize headerSize(QByteArrayView bytes)
{
    if (bytes.size() < 18)
        return {};
    const auto little16
        = [&bytes](int at) { return quint8(bytes[at]) | quint8(bytes[at + 1]) << 8; };
    return { little16(12), little16(14) };
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QSize declared = headerSize(bytes);
    if (!worthDecoding(declared))
        return 0;
    const LoadedPicture whole = decoded(writeFuzzFile(bytes, QStringLiteral(".tga")));
    checkDecoded(whole, declared, Declared::InHeader);
    if (!whole.image.isNull() && (bytes[2] & 7) == 2 && (bytes[16] == 24 || bytes[16] == 32))
        fuzzCheck(whole.image.hasAlphaChannel() == (bytes[16] == 32),
            "24-bit true colour is opaque, 32-bit has alpha");

    const qsizetype cut = bytes.size() * data[0] / 256;
    const LoadedPicture shorter = decoded(writeFuzzFile(bytes.first(cut), QStringLiteral(".tga")));
    checkDecoded(shorter, headerSize(bytes.first(cut)), Declared::InHeader);
    if (whole.image.isNull() || shorter.image.isNull())
        return 0;
    fuzzCheck(shorter.image.format() == whole.image.format(), "a cut file keeps the format");
    for (int y = 0; y < whole.image.height(); ++y) {
        const auto* full = reinterpret_cast<const QRgb*>(whole.image.constScanLine(y));
        const auto* part = reinterpret_cast<const QRgb*>(shorter.image.constScanLine(y));
        for (int x = 0; x < whole.image.width(); ++x)
            fuzzCheck(part[x] == full[x] || part[x] == kNeverReached,
                "a cut file gives the whole file's pixels, or grey where it ends");
    }
    return 0;
}
