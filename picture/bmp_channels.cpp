// Widening the channels of 16-bit BMP pictures.
#include "picture/bmp_channels.h"

#include <QFile>
#include <QtEndian>

#include <array>
#include <bit>

namespace {

// The width of a contiguous channel `mask` when Qt's reader shifts it (5 or 6 bits), else 0.
int shiftedBits(quint32 mask)
{
    const int bits = std::popcount(mask);
    const bool contiguous = mask != 0 && ((mask >> std::countr_zero(mask)) + 1 == (1u << bits));
    return contiguous && (bits == 5 || bits == 6) ? bits : 0;
}

// Channel value v << (8 - bits), as Qt gives it, to v's bits repeated.
std::array<uchar, 256> widening(int bits)
{
    std::array<uchar, 256> table {};
    for (int c = 0; c < 256; ++c) {
        const int v = c >> (8 - bits);
        table[size_t(c)] = bits == 0 ? uchar(c) : uchar((v << (8 - bits)) | (v >> (2 * bits - 8)));
    }
    return table;
}

} // namespace

BmpChannelBits bmpShiftedChannels(QFile& file)
{
    // File header (14 bytes), then the info header: its size, width, height, planes, bits per
    // pixel (at 28) and compression (at 30); bit-field masks from 54, inside a version 4 or 5
    // header or right after a 40-byte one.
    uchar header[66] = {};
    const qint64 position = file.pos();
    const qint64 got = file.seek(0) ? file.read(reinterpret_cast<char*>(header), sizeof header) : 0;
    file.seek(position);
    if (got < 34 || header[0] != 'B' || header[1] != 'M'
        || qFromLittleEndian<quint16>(header + 28) != 16)
        return {};
    const quint32 infoSize = qFromLittleEndian<quint32>(header + 14);
    const quint32 compression = qFromLittleEndian<quint32>(header + 30);
    if (infoSize < 40)
        return {};
    if (compression == 0)
        return { 5, 5, 5 };
    if (compression != 3 || got < 66)
        return {};
    return { shiftedBits(qFromLittleEndian<quint32>(header + 54)),
        shiftedBits(qFromLittleEndian<quint32>(header + 58)),
        shiftedBits(qFromLittleEndian<quint32>(header + 62)) };
}

void widenShiftedChannels(QImage& image, BmpChannelBits bits)
{
    if ((bits.red | bits.green | bits.blue) == 0
        || (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32))
        return;
    const std::array<uchar, 256> red = widening(bits.red);
    const std::array<uchar, 256> green = widening(bits.green);
    const std::array<uchar, 256> blue = widening(bits.blue);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(
                red[size_t(qRed(p))], green[size_t(qGreen(p))], blue[size_t(qBlue(p))], qAlpha(p));
        }
    }
}
