// Fuzz target: the SVG decoder (Qt SVG) as the loader calls it, on the file and on the file
// gzip-compressed as SVGZ. Invariants: a drawing is drawn at the size svgFileSize() declares,
// within the size limit, in premultiplied ARGB32; a size over the limit is refused as too big; the
// SVGZ gives the same result as its text. Not for an animated drawing: Qt draws it as it is at the
// moment of drawing, its size too when it gives none, and Qt 6.4 cannot stop its clock.
#include <QGuiApplication>
#include <QSvgRenderer>

#include <cstdint>

#include "picture/svg_decoder.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/encoded_fixtures.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv); // text in a drawing needs the fonts
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    isSvgContent(bytes.first(std::min<qsizetype>(bytes.size(), 4096)));
    const bool compressed = bytes.startsWith("\x1f\x8b");
    QString path = writeFuzzFile(bytes, QStringLiteral(".svg"));
    const QSize declared = svgFileSize(path);
    if (!worthDecoding(declared))
        return 0;
    // Qt draws an animated drawing at the moment of drawing, and takes the size of one that gives
    // no size from what it covers at that moment.
    const bool animated = QSvgRenderer(bytes).animated();
    const LoadedPicture plain = decodeSvgFile(path);
    checkDecoded(plain, animated ? QSize() : declared, Declared::ByDecoder);
    fuzzCheck(plain.image.isNull() || plain.image.format() == QImage::Format_ARGB32_Premultiplied,
        "a drawing is drawn on transparent");
    path = writeFuzzFile(compressed ? bytes : gzipBytes(bytes), QStringLiteral(".svgz"));
    const LoadedPicture again = decodeSvgFile(path);
    if (!animated)
        fuzzCheck(sameResult(plain, again),
            compressed ? "two decodes give the same result" : "the SVGZ draws what its text draws");
    return 0;
}
