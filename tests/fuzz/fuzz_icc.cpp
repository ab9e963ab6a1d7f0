// Fuzz target: colour conversion with a colour profile from the input, as a decoder attaches it to
// a picture (QColorSpace::fromIccProfile) and the loader converts to sRGB; and CMYK pixels through
// the profile, as the CMYK JPEG decoder converts them. The first byte picks the picture's format
// and the CMYK inks' sense; the rest is the profile. Invariants: the conversion keeps the size and
// format, gives every pixel what the profile's converter makes of it (or leaves all untouched, to
// the last bit, when the profile is sRGB's or of no use), remakes the halved copy from the
// converted rows; the same for bare RGB32 rows; CMYK comes out opaque.
#include <QColorSpace>
#include <QImage>

#include <cstdint>
#include <memory>

#include "picture/colour_conversion.h"
#include "picture/colour_converter.h"
#include "picture/scan_lines.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// A picture of every level in every channel, odd in both sides; with varied alpha when
// premultiplied.
QImage pattern(QImage::Format format)
{
    QImage image(61, 37, format);
    const bool alpha = format == QImage::Format_ARGB32_Premultiplied;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb colour = qRgba((x * 67 + y * 13) & 255, (x * 29 + y * 101) & 255,
                (x * 7 + y * 53) & 255, alpha ? (x * y * 37 + 5) & 255 : 255);
            row[x] = alpha ? qPremultiply(colour) : colour;
        }
    }
    return image;
}

// Whether `a` and `b` have the same size, format and pixels, whatever colours they say they hold.
bool samePixels(QImage a, QImage b)
{
    a.setColorSpace(QColorSpace());
    b.setColorSpace(QColorSpace());
    return a == b;
}

QImage halved(const QImage& image)
{
    QImage half(image.width() / 2, image.height() / 2, image.format());
    for (int y = 0; y < half.height(); ++y)
        halveScanLines(reinterpret_cast<const quint32*>(image.constScanLine(2 * y)),
            reinterpret_cast<const quint32*>(image.constScanLine(2 * y + 1)),
            reinterpret_cast<quint32*>(half.scanLine(y)), half.width());
    return half;
}

// `image` with each row through `converter`, straight colours for premultiplied pixels.
QImage mapped(QImage image, const ColourConverter& converter)
{
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; premultiplied && x < image.width(); ++x)
            row[x] = qUnpremultiply(row[x]);
        converter.map(row, image.width());
        for (int x = 0; premultiplied && x < image.width(); ++x)
            row[x] = qPremultiply(row[x]);
    }
    return image;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool premultiplied = data[0] & 1;
    const bool inverted = data[0] & 2;
    const QByteArray icc(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QColorSpace colours = QColorSpace::fromIccProfile(icc);

    const QImage original
        = pattern(premultiplied ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    QImage picture = original;
    picture.setColorSpace(colours);
    const std::unique_ptr<const ColourConverter> converter = colours == QColorSpace::SRgb
        ? nullptr
        : ColourConverter::fromProfile(colours.iccProfile());
    const QImage expected = converter ? mapped(original, *converter) : original;

    QImage half = halved(original);
    fuzzCheck(convertToSrgb(picture, nullptr, &half), "a conversion without cancel ends");
    fuzzCheck(picture.size() == original.size() && picture.format() == original.format(),
        "the conversion keeps the size and format");
    fuzzCheck(
        samePixels(picture, expected), "every pixel is what the profile's converter makes of it");
    fuzzCheck(samePixels(half, converter ? halved(expected) : halved(original)),
        "the halved copy is the converted picture halved");
    fuzzCheck(converter
            ? !picture.colorSpace().isValid() && picture.colorSpace().iccProfile().isEmpty()
            : picture.colorSpace() == colours,
        "a converted picture says nothing of its colours");
    if (!premultiplied) {
        QImage rows = original;
        fuzzCheck(convertToSrgb(rows.bits(), rows.bytesPerLine(), rows.size(), colours),
            "a conversion of rows without cancel ends");
        fuzzCheck(samePixels(rows, expected), "bare rows convert as the picture does");
    }

    // Inks in all four bytes.
    QImage inks = original.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < inks.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(inks.scanLine(y));
        for (int x = 0; x < inks.width(); ++x)
            row[x] = (row[x] & 0x00ffffffu) | (quint32((x * 11 + y * 3) & 255) << 24);
    }
    const std::unique_ptr<const ColourConverter> cmyk = ColourConverter::fromCmyk(icc, inverted);
    fuzzCheck(cmyk != nullptr, "there is always a CMYK converter");
    const QImage cmykExpected = mapped(inks, *cmyk);
    fuzzCheck(convertCmykToSrgb(inks.bits(), inks.bytesPerLine(), inks.size(), inverted, icc),
        "a CMYK conversion without cancel ends");
    fuzzCheck(samePixels(inks, cmykExpected), "every CMYK pixel is what the converter makes of it");
    for (int y = 0; y < inks.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(inks.constScanLine(y));
        for (int x = 0; x < inks.width(); ++x)
            fuzzCheck(qAlpha(row[x]) == 255, "CMYK comes out opaque");
    }
    return 0;
}
