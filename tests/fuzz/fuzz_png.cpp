// Fuzz target: the PNG decoder of our own (libpng, for 16-bit RGB with a colour key and files cut
// short) on the whole file and on the file cut where the first byte says; and the check that
// picks it. Invariants: a picture has the size of its header, within the size limit, with alpha
// when its colour type has it; the cut file gives the whole file's pixels or the grey of pixels
// never reached (or more: where damage in the whole file's pixel data makes libpng drop the row
// it was completing, the whole file shows grey); the colour key check leaves the file's position.
#include <QCoreApplication>
#include <QFile>
#include <QtEndian>

#include <cstdint>

#include "picture/picture_loader.h"
#include "picture/png_decoder.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr QRgb kNeverReached = 0xff808080;

LoadedPicture decoded(const QString& path)
{
    LoadedPicture result;
    result.image = decodePngFile(path, nullptr, &result.error);
    return result;
}

// The size in the IHDR chunk that follows the signature; empty when there is none.
QSize headerSize(QByteArrayView bytes)
{
    if (bytes.size() < 24 || bytes.sliced(12, 4) != QByteArrayView("IHDR"))
        return {};
    const quint32 width = qFromBigEndian<quint32>(bytes.data() + 16);
    const quint32 height = qFromBigEndian<quint32>(bytes.data() + 20);
    if (width > quint32(INT_MAX) || height > quint32(INT_MAX))
        return {};
    return { int(width), int(height) };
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
    const QString path = writeFuzzFile(bytes, QStringLiteral(".png"));
    {
        QFile file(path);
        fuzzCheck(file.open(QIODevice::ReadOnly), "the scratch file opens");
        file.seek(bytes.size() / 2);
        pngHasWideColourKey(file);
        fuzzCheck(file.pos() == bytes.size() / 2, "the colour key check leaves the position");
    }

    const LoadedPicture whole = decoded(path);
    checkDecoded(whole, declared, Declared::InHeader);
    if (!whole.image.isNull() && bytes.size() > 25 && (bytes[25] & 4))
        fuzzCheck(whole.image.format() == QImage::Format_ARGB32_Premultiplied,
            "a colour type with alpha gives alpha");

    const qsizetype cut = bytes.size() * data[0] / 256;
    const LoadedPicture shorter = decoded(writeFuzzFile(bytes.first(cut), QStringLiteral(".png")));
    checkDecoded(shorter, headerSize(bytes.first(cut)), Declared::InHeader);
    if (whole.image.isNull() || shorter.image.isNull())
        return 0;
    fuzzCheck(shorter.image.format() == whole.image.format(), "a cut file keeps the format");
    for (int y = 0; y < whole.image.height(); ++y) {
        const auto* full = reinterpret_cast<const QRgb*>(whole.image.constScanLine(y));
        const auto* part = reinterpret_cast<const QRgb*>(shorter.image.constScanLine(y));
        for (int x = 0; x < whole.image.width(); ++x)
            fuzzCheck(part[x] == full[x] || part[x] == kNeverReached || full[x] == kNeverReached,
                "a cut file gives the whole file's pixels, or grey where it ends");
    }
    return 0;
}
