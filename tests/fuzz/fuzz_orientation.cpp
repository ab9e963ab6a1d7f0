// Fuzz target: turning a picture upright from its orientation. The input gives a small picture's
// size, format and pixels and an orientation; the picture turned by it and then by its inverse is
// the picture again.
#include <QImage>
#include <QImageIOHandler>

#include <array>
#include <cstdint>

#include "picture/picture_loader.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// The orientation that undoes `t`: the one of the eight that brings a picture with all its
// pixels different (3 × 2) back after `t`; -1 when none does, which is a fault in itself.
int inverse(int t)
{
    static const auto table = [] {
        QImage probe(3, 2, QImage::Format_RGB32);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                probe.setPixel(x, y, qRgb(x * 80, y * 200, 7));
        std::array<int, 8> inverses {};
        for (int a = 0; a < 8; ++a) {
            inverses[size_t(a)] = -1;
            for (int b = 0; b < 8 && inverses[size_t(a)] < 0; ++b) {
                if (orientedPicture(orientedPicture(probe, a), b) == probe)
                    inverses[size_t(a)] = b;
            }
        }
        return inverses;
    }();
    return table[size_t(t)];
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int width = 1 + data[0] % 64;
    const int height = 1 + data[1] % 64;
    const int transformation = data[2] % 8;
    const QImage::Format formats[]
        = { QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_Indexed8 };
    const QImage::Format format = formats[data[3] % 3];
    QImage picture(width, height, format);
    if (format == QImage::Format_Indexed8) {
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.append(qRgb(i, 255 - i, i / 2));
        picture.setColorTable(colours);
    }
    const qsizetype bytes = picture.sizeInBytes();
    for (qsizetype i = 0; i < bytes; ++i)
        picture.bits()[i] = size > 4 ? data[4 + size_t(i) % (size - 4)] : 0;
    if (format == QImage::Format_RGB32)
        picture = picture.convertToFormat(QImage::Format_RGB32); // alpha bytes 0xff
    if (format == QImage::Format_ARGB32_Premultiplied)
        picture = picture.convertToFormat(QImage::Format_ARGB32)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);

    const QImage turned = orientedPicture(picture, transformation);
    fuzzCheck(!turned.isNull(), "a small picture turns");
    const bool quarter = transformation & QImageIOHandler::TransformationRotate90;
    fuzzCheck(turned.size() == (quarter ? picture.size().transposed() : picture.size()),
        "a quarter turn swaps the sides");
    const int undo = inverse(transformation);
    fuzzCheck(undo >= 0, "every orientation can be undone");
    const QImage back = orientedPicture(turned, undo);
    fuzzCheck(back.convertToFormat(QImage::Format_ARGB32)
            == picture.convertToFormat(QImage::Format_ARGB32),
        "the inverse orientation gives the picture back");
    return 0;
}
