// The pictures that files declare, against what their bytes could hold.
#include "picture/picture_claims.h"

#include <QFile>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "picture/picture_headers.h"

namespace {

// The best cases, in pixels per byte of the file.
//
// PNG and MNG: deflate codes at most 258 bytes in 2 bits (a length and a distance code of one bit
// each), 1032 bytes of scan lines a byte; a scan line holds a filter byte and the pixels at the
// header's bits per pixel, as few as one.
constexpr double kDeflateBytesPerByte = 1032;
constexpr double kMngPixelsPerByte = kDeflateBytesPerByte * 8;
// GIF: an LZW code of 12 bits stands for at most 4096 pixels (the table's size).
constexpr double kGifPixelsPerByte = 4096.0 / 1.5;
// Lossy WebP (VP8): every 16 × 16 macroblock codes its prediction modes, whose probabilities are
// fixed for a key frame, in about 2 bits at the least.
constexpr double kVp8PixelsPerByte = 256.0 / 2 * 8;
// BMP: uncompressed, a byte holds at most 8 pixels (1 bit each). Run-length coded, a run of up to
// 255 pixels costs 2 bytes; the escapes that skip pixels, leaving them unset, could claim any
// size, so skipped pixels may be up to 7 in 8.
constexpr double kBmpPixelsPerByte = 8;
constexpr double kBmpRlePixelsPerByte = 255.0 / 2 * 8;
// XBM: a byte of 8 pixels is written as at least "0x0," (4 characters).
constexpr double kXbmPixelsPerByte = 2;
// Huffman-coded JPEG: every 8 × 8 block of the first component codes its DC difference in 1 bit
// at the least.
constexpr double kJpegPixelsPerByte = 64 * 8;

QByteArray readAtStart(QFile& file, qint64 length)
{
    QByteArray bytes(length, '\0');
    const qint64 got = readerOf(file)(0, bytes.data(), length);
    bytes.truncate(got > 0 ? got : 0);
    return bytes;
}

PictureClaim pngClaim(const QByteArray& header)
{
    // The signature, IHDR's length and type, then width, height, bit depth and colour type.
    if (header.size() < 26 || std::memcmp(header.constData() + 12, "IHDR", 4) != 0)
        return {};
    const quint32 width = qFromBigEndian<quint32>(header.constData() + 16);
    const quint32 height = qFromBigEndian<quint32>(header.constData() + 20);
    if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff)
        return {};
    const int depth = quint8(header[24]);
    static constexpr int kChannels[7] = { 1, 0, 3, 1, 2, 0, 4 };
    const int colourType = quint8(header[25]);
    const int channels = colourType < 7 ? kChannels[colourType] : 0;
    if (channels == 0 || depth == 0)
        return {};
    const double rowBytes = 1 + std::ceil(double(width) * depth * channels / 8);
    const double pixelsPerRowByte = double(width) / rowBytes;
    return { QSize(int(std::min<quint32>(width, INT_MAX)), int(std::min<quint32>(height, INT_MAX))),
        kDeflateBytesPerByte * pixelsPerRowByte };
}

PictureClaim mngClaim(const QByteArray& header)
{
    // The signature, then MHDR with the frame's width and height.
    if (header.size() < 24 || std::memcmp(header.constData() + 12, "MHDR", 4) != 0)
        return {};
    const quint32 width = qFromBigEndian<quint32>(header.constData() + 16);
    const quint32 height = qFromBigEndian<quint32>(header.constData() + 20);
    if (width > INT_MAX || height > INT_MAX)
        return {};
    return { QSize(int(width), int(height)), kMngPixelsPerByte };
}

// A WebP's picture: of a plain lossy or lossless file, its frame; of an extended one, its canvas,
// with the bound of the frame's coding for a still picture and of lossy frames for an animation.
PictureClaim webpClaim(QFile& file)
{
    const QByteArray header = readAtStart(file, 30);
    if (header.size() < 30 || !header.startsWith("RIFF") || header.mid(8, 4) != "WEBP")
        return {};
    const char* data = header.constData() + 20; // the first chunk's data
    const QByteArray first = header.mid(12, 4);
    if (first == "VP8 ") {
        // A frame tag of 3 bytes and a start code of 3, then 14 bits of width and of height.
        return { QSize(qFromLittleEndian<quint16>(data + 6) & 0x3fff,
                     qFromLittleEndian<quint16>(data + 8) & 0x3fff),
            kVp8PixelsPerByte };
    }
    if (first == "VP8L")
        return {};
    if (first != "VP8X")
        return {};
    const auto side = [](const char* bytes) {
        return 1 + (quint8(bytes[0]) | quint8(bytes[1]) << 8 | quint8(bytes[2]) << 16);
    };
    const QSize canvas(side(data + 4), side(data + 7));
    constexpr int kAnimation = 0x02;
    if (quint8(data[0]) & kAnimation)
        return { canvas, kVp8PixelsPerByte };
    // A still picture: the chunks after VP8X up to its frame (colour profile, alpha).
    const ReadAt read = readerOf(file);
    qint64 offset = 30;
    for (int chunk = 0; chunk < 16; ++chunk) {
        char chunkHeader[8];
        if (read(offset, chunkHeader, 8) != 8)
            return {};
        if (std::memcmp(chunkHeader, "VP8 ", 4) == 0)
            return { canvas, kVp8PixelsPerByte };
        if (std::memcmp(chunkHeader, "VP8L", 4) == 0)
            return {};
        const quint32 length = qFromLittleEndian<quint32>(chunkHeader + 4);
        offset += 8 + qint64(length) + (length & 1);
    }
    return {};
}

PictureClaim bmpClaim(const QByteArray& header)
{
    if (header.size() < 26 || !header.startsWith("BM"))
        return {};
    const char* info = header.constData() + 14;
    const quint32 infoSize = qFromLittleEndian<quint32>(info);
    if (infoSize == 12) // OS/2: 16-bit sides, never compressed
        return { QSize(qFromLittleEndian<quint16>(info + 4), qFromLittleEndian<quint16>(info + 6)),
            kBmpPixelsPerByte };
    if (header.size() < 34)
        return {};
    const qint32 width = qFromLittleEndian<qint32>(info + 4);
    const qint32 height = qFromLittleEndian<qint32>(info + 8);
    if (width <= 0 || height == 0 || height == INT_MIN)
        return {};
    const quint32 compression = qFromLittleEndian<quint32>(info + 16);
    constexpr quint32 kRle8 = 1;
    constexpr quint32 kRle4 = 2;
    const QSize size(width, height < 0 ? -height : height);
    if (compression == kRle8 || compression == kRle4)
        return { size, kBmpRlePixelsPerByte };
    return { size, kBmpPixelsPerByte };
}

// What Qt's reader takes from an XBM's header: the first "#define" line's number as the width
// and the next line's as the height, whatever the names.
PictureClaim xbmClaim(QFile& file)
{
    const qint64 position = file.pos();
    file.seek(0);
    const QSize size = QImageReader(&file, "xbm").size();
    file.seek(position);
    return { size, kXbmPixelsPerByte };
}

} // namespace

PictureClaim pictureClaim(QFile& file, const QByteArray& format)
{
    if (format == "png")
        return pngClaim(readAtStart(file, 26));
    if (format == "mng")
        return mngClaim(readAtStart(file, 24));
    if (format == "gif")
        return { gifScreenSize(file), kGifPixelsPerByte };
    if (format == "webp")
        return webpClaim(file);
    if (format == "bmp")
        return bmpClaim(readAtStart(file, 34));
    if (format == "xbm")
        return xbmClaim(file);
    return {};
}

PictureClaim jpegClaim(const JpegOutline& outline)
{
    const bool huffman = outline.frame >= 0xc0 && outline.frame <= 0xc3;
    return { outline.size, huffman ? kJpegPixelsPerByte : 0 };
}

bool tooSmallForClaim(const PictureClaim& claim, qint64 bytes)
{
    const double pixels = double(claim.size.width()) * double(claim.size.height());
    if (claim.pixelsPerByte <= 0 || !claim.size.isValid() || pixels <= double(kJudgedPixels))
        return false;
    return pixels > double(bytes) * claim.pixelsPerByte * kClaimMargin;
}
