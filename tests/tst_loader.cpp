// Reading picture files: bad inputs and their reasons, mislabelled pictures, EXIF orientation,
// animated GIF, the size limit and the format of the result; JPEG photos decoded on two
// threads into Qt's own pixels, and the prefetch of the startup picture.
#include <QBuffer>
#include <QColorSpace>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <jpeglib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "picture/jpeg_decoder.h"
#include "picture/picture_cache.h"
#include "picture/picture_loader.h"
#include "picture/picture_memory.h"
#include "tests/support/hostile_files.h"
#include "tests/support/test_support.h"
#include "viewer/zoom_math.h"
#include "viewer/zoomed_picture.h"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LUMIKADR_CLANG_TSAN
#endif
#endif

namespace {

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A PNG that declares `width` × `height` RGB pixels in a valid header and carries only a few
// bytes of pixel data.
QByteArray pngWithoutPixels(quint32 width, quint32 height)
{
    QByteArray header = bigEndian32(width) + bigEndian32(height);
    header
        += QByteArray("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter, no interlace
    return QByteArrayLiteral("\x89PNG\r\n\x1a\n") + pngChunk("IHDR", header)
        + pngChunk("IDAT", qCompress(QByteArray(100, '\0')).mid(4)) + pngChunk("IEND", {});
}

// A GIF whose screen and only frame are `side` × `side` pixels, with one pixel of data.
QByteArray gifWithoutPixels(quint16 side)
{
    QByteArray size(4, '\0');
    qToLittleEndian(side, size.data());
    qToLittleEndian(side, size.data() + 2);
    return QByteArray("GIF89a", 6) + size + QByteArray("\x80\x00\x00\xff\x00\x00\x00\x00\xff", 9)
        + QByteArray("\x2c\x00\x00\x00\x00", 5) + size + QByteArray("\x00\x02\x02\x4c\x01\x00;", 7);
}

// 40 × 20: top-left quarter red, top-right green, bottom-left blue, bottom-right yellow.
QImage quadrants()
{
    QImage image(40, 20, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 20, 10, Qt::red);
    painter.fillRect(20, 0, 20, 10, Qt::green);
    painter.fillRect(0, 10, 20, 10, Qt::blue);
    painter.fillRect(20, 10, 20, 10, Qt::yellow);
    return image;
}

// `jpeg` with an APP1 Exif segment right after its start marker that holds only the
// orientation tag.
QByteArray withExifOrientation(const QByteArray& jpeg, quint16 orientation)
{
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8); // big-endian, first IFD at 8
    tiff += QByteArray("\x00\x01", 2); // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8); // orientation, SHORT, 1 value
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xff);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0'); // no next IFD
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    segment += char((payload.size() + 2) >> 8);
    segment += char((payload.size() + 2) & 0xff);
    segment += payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// LZW data for `count` pixels of colour `index` with a 2-bit minimum code size: a clear code
// before every pixel keeps the codes 3 bits wide.
QByteArray lzwPixels(int count, int index)
{
    QList<int> codes;
    for (int i = 0; i < count; ++i)
        codes << 4 << index;
    codes << 5;
    QByteArray data;
    quint32 bits = 0;
    int used = 0;
    for (const int code : codes) {
        bits |= quint32(code) << used;
        used += 3;
        while (used >= 8) {
            data += char(bits & 0xff);
            bits >>= 8;
            used -= 8;
        }
    }
    if (used > 0)
        data += char(bits & 0xff);
    return QByteArray(1, '\x02') + char(data.size()) + data + QByteArray(1, '\0');
}

// A looping 4 × 4 GIF of two frames: red, then blue.
QByteArray animatedGif()
{
    QByteArray gif("GIF89a\x04\x00\x04\x00\x80\x00\x00", 13);
    gif += QByteArray("\xff\x00\x00\x00\x00\xff", 6); // palette: red, blue
    gif += QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int frame = 0; frame < 2; ++frame) {
        gif += QByteArray("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);
        gif += QByteArray("\x2c\x00\x00\x00\x00\x04\x00\x04\x00\x00", 10);
        gif += lzwPixels(16, frame);
    }
    gif += ';';
    return gif;
}

bool near(QRgb actual, QColor expected, int tolerance = 40)
{
    return std::abs(qRed(actual) - expected.red()) <= tolerance
        && std::abs(qGreen(actual) - expected.green()) <= tolerance
        && std::abs(qBlue(actual) - expected.blue()) <= tolerance;
}

// `image` as a baseline JPEG written by libjpeg with luma sampled `h` × `v` times the chroma,
// and a restart marker every `restartRows` rows of blocks (0: none).
QByteArray jpegWithSampling(const QImage& image, int h, int v, int restartRows = 0)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* output = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &output, &length);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    info.comp_info[0].h_samp_factor = h;
    info.comp_info[0].v_samp_factor = v;
    info.restart_in_rows = restartRows;
    jpeg_start_compress(&info, TRUE);
    QByteArray row(image.width() * 3, '\0');
    while (info.next_scanline < info.image_height) {
        const auto* pixels
            = reinterpret_cast<const QRgb*>(image.constScanLine(int(info.next_scanline)));
        for (int x = 0; x < image.width(); ++x) {
            row[3 * x] = char(qRed(pixels[x]));
            row[3 * x + 1] = char(qGreen(pixels[x]));
            row[3 * x + 2] = char(qBlue(pixels[x]));
        }
        JSAMPROW rows[1] = { reinterpret_cast<JSAMPLE*>(row.data()) };
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char*>(output), qsizetype(length));
    std::free(output);
    return bytes;
}

// What Qt's reader makes of `bytes`, EXIF orientation applied.
QImage qtDecoded(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(true);
    reader.setAllocationLimit(0);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// Empty when `actual` holds exactly the pixels of `expected` (including an opaque alpha byte
// in every pixel), otherwise where they first differ.
QString pixelDifference(const QImage& actual, const QImage& expected)
{
    if (actual.size() != expected.size() || actual.format() != expected.format())
        return QStringLiteral("size or format differs");
    for (int y = 0; y < actual.height(); ++y) {
        const auto* a = reinterpret_cast<const quint32*>(actual.constScanLine(y));
        const auto* e = reinterpret_cast<const quint32*>(expected.constScanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            if (a[x] != e[x])
                return QStringLiteral("(%1, %2): %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(a[x], 8, 16, QLatin1Char('0'))
                    .arg(e[x], 8, 16, QLatin1Char('0'));
        }
    }
    return {};
}

// Sets how long a released buffer is kept while the object lives, starting with none kept.
class KeptBufferDelay {
public:
    explicit KeptBufferDelay(std::chrono::milliseconds delay)
    {
        releaseSpareMemory(0, false);
        setKeptBufferDelay(delay);
    }
    ~KeptBufferDelay() { setKeptBufferDelay(kKeptBufferDelay); }
    KeptBufferDelay(const KeptBufferDelay&) = delete;
    KeptBufferDelay& operator=(const KeptBufferDelay&) = delete;
};
// loadPicture(path) on a thread of its own, waited for up to `seconds`: nothing when it has not
// returned by then (it is left to run on), so that a load that would take minutes fails the test
// instead of holding it.
std::optional<LoadedPicture> loadedWithin(const QString& path, int seconds = 20)
{
    struct Result {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<LoadedPicture> loaded;
    };
    const auto result = std::make_shared<Result>();
    std::thread([result, path] {
        LoadedPicture loaded = loadPicture(path);
        const std::lock_guard lock(result->mutex);
        result->loaded = std::move(loaded);
        result->done.notify_all();
    }).detach();
    std::unique_lock lock(result->mutex);
    result->done.wait_for(
        lock, std::chrono::seconds(seconds), [&result] { return result->loaded.has_value(); });
    return result->loaded;
}

// A progressive JPEG as Qt's writer makes it (libjpeg's script of 10 scans).
QByteArray progressiveJpeg()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(quadrants());
    return buffer.data();
}

// A 16-bit RGB PNG of `size` whose samples are `sample(x, y)` (red, green, blue), with the colour
// key `key` in a tRNS chunk when given, Adam7-interlaced when `interlaced`; the pixels in one
// IDAT chunk.
using Samples16 = std::array<quint16, 3>;
QByteArray wideRgbPng(QSize size, const std::function<Samples16(int x, int y)>& sample,
    std::optional<Samples16> key, bool interlaced)
{
    struct Pass {
        int x, y, dx, dy;
    };
    const QList<Pass> passes = interlaced ? QList<Pass> { { 0, 0, 8, 8 }, { 4, 0, 8, 8 },
        { 0, 4, 4, 8 }, { 2, 0, 4, 4 }, { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } }
                                          : QList<Pass> { { 0, 0, 1, 1 } };
    QByteArray rows;
    for (const Pass& pass : passes) {
        if (pass.x >= size.width())
            continue;
        for (int y = pass.y; y < size.height(); y += pass.dy) {
            rows += '\0'; // no filter
            for (int x = pass.x; x < size.width(); x += pass.dx) {
                for (const quint16 value : sample(x, y))
                    rows += char(value >> 8) + QByteArray(1, char(value & 0xff));
            }
        }
    }
    QByteArray header = bigEndian32(quint32(size.width())) + bigEndian32(quint32(size.height()));
    header += QByteArray("\x10\x02\x00\x00", 4) + char(interlaced ? 1 : 0);
    QByteArray png = QByteArrayLiteral("\x89PNG\r\n\x1a\n") + pngChunk("IHDR", header);
    if (key) {
        QByteArray trns;
        for (const quint16 value : *key)
            trns += char(value >> 8) + QByteArray(1, char(value & 0xff));
        png += pngChunk("tRNS", trns);
    }
    return png + pngChunk("IDAT", qCompress(rows).mid(4)) + pngChunk("IEND", {});
}

// Samples that take every value over a picture, with pixels on the diagonals every 5 columns
// set to the colour key.
constexpr Samples16 kColourKey { 1000, 64535, 7000 };
Samples16 wideSample(int x, int y)
{
    if ((x + y) % 5 == 0)
        return kColourKey;
    const quint32 seed = quint32(x) * 7919u + quint32(y) * 104729u;
    return { quint16(seed * 13u), quint16(seed * 31u + 12345u), quint16(seed * 57u + 999u) };
}

// What a wideRgbPng() of wideSample() with the colour key decodes to: each 16-bit sample v as
// v × 255 / 65535 rounded down, the key transparent.
QImage wideSamplesAt8Bits(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const Samples16 s = wideSample(x, y);
            const int alpha = s == kColourKey ? 0 : 255;
            reinterpret_cast<QRgb*>(image.scanLine(y))[x]
                = qPremultiply(qRgba(s[0] / 257, s[1] / 257, s[2] / 257, alpha));
        }
    }
    return image;
}

// `png` cut at about `fraction` of its length, inside the data of an IDAT chunk.
QByteArray cutInsidePixels(const QByteArray& png, double fraction)
{
    const qsizetype wanted = qsizetype(double(png.size()) * fraction);
    qsizetype offset = 8;
    while (offset + 8 <= png.size()) {
        const qsizetype length = qFromBigEndian<quint32>(png.constData() + offset);
        const qsizetype data = offset + 8;
        if (png.mid(offset + 4, 4) == "IDAT" && wanted < data + length)
            return png.left(std::clamp(wanted, data + 1, data + length - 1));
        offset = data + length + 4;
    }
    return png;
}

// ImageMagick's decode of the file at `path` (upright) as premultiplied ARGB32 of `size`: a null
// image when it failed; nothing when ImageMagick is not installed (or cannot be run).
std::optional<QImage> imageMagickDecode(const QString& path, QSize size)
{
#if defined(__SANITIZE_THREAD__) || defined(LUMIKADR_CLANG_TSAN)
    // ThreadSanitizer stops a process that forks while other threads run, as the picture cache's
    // workers may: there the expected values computed here have to do.
    return std::nullopt;
#endif
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(convert,
        { path, QStringLiteral("-auto-orient"), QStringLiteral("-depth"), QStringLiteral("8"),
            QStringLiteral("rgba:-") });
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QImage();
    const QByteArray rgba = process.readAllStandardOutput();
    if (rgba.size() != qsizetype(size.width()) * size.height() * 4)
        return QImage();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const auto* p = reinterpret_cast<const uchar*>(rgba.constData())
                + (qsizetype(y) * size.width() + x) * 4;
            reinterpret_cast<QRgb*>(image.scanLine(y))[x]
                = qPremultiply(qRgba(p[0], p[1], p[2], p[3]));
        }
    }
    return image;
}

// A 16-bit BMP of `pixels` (rows top to bottom, `width` a row): with `masks` (red, green, blue)
// as bit fields, after the 40-byte header or inside a header of `headerSize` bytes; without
// them 5-5-5.
QByteArray bmp16(int width, const QList<quint16>& pixels, QList<quint32> masks, int headerSize = 40)
{
    const int height = int(pixels.size()) / width;
    const int rowBytes = (width * 2 + 3) & ~3;
    QByteArray data;
    for (int y = height - 1; y >= 0; --y) { // bottom row first
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < width; ++x)
            qToLittleEndian(pixels[y * width + x], row.data() + 2 * x);
        data += row;
    }
    QByteArray info(headerSize, '\0');
    qToLittleEndian(quint32(headerSize), info.data());
    qToLittleEndian(qint32(width), info.data() + 4);
    qToLittleEndian(qint32(height), info.data() + 8);
    qToLittleEndian(quint16(1), info.data() + 12);
    qToLittleEndian(quint16(16), info.data() + 14);
    qToLittleEndian(quint32(masks.isEmpty() ? 0 : 3), info.data() + 16); // BI_RGB, BI_BITFIELDS
    qToLittleEndian(quint32(data.size()), info.data() + 20);
    // The masks after a 40-byte header, or in their place inside a longer one.
    QByteArray fields(headerSize > 40 ? 0 : 4 * int(masks.size()), '\0');
    for (int i = 0; i < masks.size(); ++i)
        qToLittleEndian(masks[i], (headerSize > 40 ? info.data() + 40 : fields.data()) + 4 * i);
    const quint32 offset = quint32(14 + info.size() + fields.size());
    QByteArray file("BM", 2);
    file += QByteArray(12, '\0');
    qToLittleEndian(quint32(offset + quint32(data.size())), file.data() + 2);
    qToLittleEndian(offset, file.data() + 10);
    return file + info + fields + data;
}

// A channel of `bits` bits widened to 8 by repeating its bits, as ImageMagick widens it.
int widened(int value, int bits)
{
    return (value << (8 - bits)) | (value >> (2 * bits - 8));
}

// How a TGA made by tgaBytes() stores the picture of tgaIndex().
struct TgaLayout {
    int type = 2; // 1, 2 or 3; 9, 10 or 11 run-length coded
    int bits = 24; // per pixel: index, grey or colour
    int mapBits = 0; // per colour-map entry, for types 1 and 9
    int attribute = 0; // alpha bits declared in the descriptor
    bool rightToLeft = false;
    bool topToBottom = false;
    bool footer = false; // the version-2 footer
};

constexpr QSize kTgaSize(7, 5);
// Colours of 5 bits a channel (so every depth holds them exactly) and their alpha.
constexpr std::array<std::array<int, 4>, 6> kTgaPalette { { { 31, 0, 0, 255 }, { 0, 31, 0, 255 },
    { 0, 0, 31, 0 }, { 31, 31, 31, 255 }, { 0, 0, 0, 128 }, { 16, 8, 4, 255 } } };

// A 5-bit channel of a TGA in 8 bits: v × 255 / 31 rounded down, as ImageMagick reads it (and
// unlike its BMP reader).
int tgaWidened(int value)
{
    return value * 255 / 31;
}

// The palette entry at (x, y): runs of three pixels, running on from one row into the next.
int tgaIndex(int x, int y)
{
    return ((y * kTgaSize.width() + x) / 3) % int(kTgaPalette.size());
}

// Palette entry `index` stored in `bits` (15, 16, 24 or 32; blue first).
QByteArray tgaColour(int index, int bits)
{
    const auto& [r, g, b, a] = kTgaPalette[size_t(index)];
    if (bits == 15 || bits == 16) {
        const int value = (r << 10) | (g << 5) | b | (bits == 16 && a >= 128 ? 0x8000 : 0);
        return QByteArray(1, char(value & 0xff)) + char(value >> 8);
    }
    QByteArray bytes;
    bytes += char(tgaWidened(b));
    bytes += char(tgaWidened(g));
    bytes += char(tgaWidened(r));
    if (bits == 32)
        bytes += char(a);
    return bytes;
}

// What a decoder makes of palette entry `index` stored as the TGA of `layout` stores it.
QRgb tgaExpected(int index, const TgaLayout& layout)
{
    const auto& [r, g, b, a] = kTgaPalette[size_t(index)];
    if ((layout.type & 7) == 3) {
        const int grey = 10 + 40 * index;
        return qPremultiply(qRgba(grey, grey, grey, layout.bits == 16 ? a : 255));
    }
    const int bits = (layout.type & 7) == 1 ? layout.mapBits : layout.bits;
    const int alpha = bits == 32             ? a
        : bits == 16 && layout.attribute > 0 ? (a >= 128 ? 255 : 0)
                                             : 255;
    return qPremultiply(qRgba(tgaWidened(r), tgaWidened(g), tgaWidened(b), alpha));
}

// The picture of tgaIndex() as a TGA stored as `layout` says.
QByteArray tgaBytes(const TgaLayout& layout)
{
    const int kind = layout.type & 7;
    QList<QByteArray> pixels; // in the order the file stores them
    for (int row = 0; row < kTgaSize.height(); ++row) {
        const int y = layout.topToBottom ? row : kTgaSize.height() - 1 - row;
        for (int column = 0; column < kTgaSize.width(); ++column) {
            const int x = layout.rightToLeft ? kTgaSize.width() - 1 - column : column;
            const int index = tgaIndex(x, y);
            if (kind == 1)
                pixels.append(QByteArray(1, char(index)));
            else if (kind == 2)
                pixels.append(tgaColour(index, layout.bits));
            else
                pixels.append(QByteArray(1, char(10 + 40 * index))
                    + (layout.bits == 16 ? QByteArray(1, char(kTgaPalette[size_t(index)][3]))
                                         : QByteArray()));
        }
    }
    QByteArray data;
    for (qsizetype i = 0; i < pixels.size();) {
        if (layout.type < 9) {
            data += pixels[i++];
            continue;
        }
        qsizetype run = 1;
        while (i + run < pixels.size() && run < 128 && pixels[i + run] == pixels[i])
            ++run;
        if (run > 1) {
            data += char(0x80 | (run - 1)) + pixels[i];
            i += run;
            continue;
        }
        qsizetype raw = 1;
        while (i + raw < pixels.size() && raw < 128
            && (i + raw + 1 >= pixels.size() || pixels[i + raw] != pixels[i + raw + 1]))
            ++raw;
        data += char(raw - 1);
        for (qsizetype k = 0; k < raw; ++k)
            data += pixels[i + k];
        i += raw;
    }
    QByteArray map;
    if (kind == 1) {
        for (int index = 0; index < int(kTgaPalette.size()); ++index)
            map += tgaColour(index, layout.mapBits);
    }
    QByteArray header(18, '\0');
    header[0] = 3; // an identification of 3 bytes follows the header
    header[1] = char(kind == 1 ? 1 : 0);
    header[2] = char(layout.type);
    qToLittleEndian(quint16(kind == 1 ? kTgaPalette.size() : 0), header.data() + 5);
    header[7] = char(layout.mapBits);
    qToLittleEndian(quint16(kTgaSize.width()), header.data() + 12);
    qToLittleEndian(quint16(kTgaSize.height()), header.data() + 14);
    header[16] = char(layout.bits);
    header[17] = char(
        layout.attribute | (layout.rightToLeft ? 0x10 : 0) | (layout.topToBottom ? 0x20 : 0));
    QByteArray bytes = header + "id!" + map + data;
    if (layout.footer)
        bytes += QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.\0", 18);
    return bytes;
}

// The picture of tgaIndex() as the TGA of `layout` decodes, upright; the pixels the file stores
// from `cut` on grey 128, as a file cut short shows them.
QImage tgaPicture(const TgaLayout& layout, int cut = INT_MAX)
{
    QImage image(kTgaSize, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kTgaSize.height(); ++y) {
        for (int x = 0; x < kTgaSize.width(); ++x) {
            const int row = layout.topToBottom ? y : kTgaSize.height() - 1 - y;
            const int column = layout.rightToLeft ? kTgaSize.width() - 1 - x : x;
            const bool stored = row * kTgaSize.width() + column < cut;
            reinterpret_cast<QRgb*>(image.scanLine(y))[x]
                = stored ? tgaExpected(tgaIndex(x, y), layout) : qRgb(128, 128, 128);
        }
    }
    return image;
}
} // namespace

class TestLoader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void badInput_data();
    void badInput();
    void hostileFile_data();
    void hostileFile();
    void sparsePng();
    void namedPipeNeverWaitedFor();
    void folderCannotBeOpened();
    void unreadableFile();
    void mislabelled_data();
    void mislabelled();
    void truncatedJpegShowsDecodedPart();
    void exifOrientation_data();
    void exifOrientation();
    void animatedGifFirstFrame();
    void resultFormat_data();
    void resultFormat();
    void largeBufferIsOwnAndWritable();
    void keptBufferGoesBackAfterItsDelay();
    void keptBufferGoesBackWhenSmallerPictureOpens_data();
    void keptBufferGoesBackWhenSmallerPictureOpens();
    void keptBuffersStayWithinBudget();
    void truncatedBmpShowsNoEarlierPicture();
    void twoThreadDecodeEqualsQt_data();
    void twoThreadDecodeEqualsQt();
    void halvedCopyMadeWithDecode_data();
    void halvedCopyMadeWithDecode();
    void decoderLeavesToQt_data();
    void decoderLeavesToQt();
    void largeJpegLoadsAsQtReadsIt_data();
    void largeJpegLoadsAsQtReadsIt();
    void prefetchedPicture();
    void prefetchOfAnotherPath();
    void fileChangedAfterPrefetch();
    void prefetchedPhotoShownFromPreview_data();
    void prefetchedPhotoShownFromPreview();
    void previewLooksLikeFullRender_data();
    void previewLooksLikeFullRender();
    void overLimitJpegRefusedEverywhere_data();
    void overLimitJpegRefusedEverywhere();
    void neighbourKeptWithinBounds();
    void wideRgbWithColourKey_data();
    void wideRgbWithColourKey();
    void wideRgbWithWrongChecksum();
    void wideRgbWithTooFewRows();
    void sixteenBitBmpFullRange_data();
    void sixteenBitBmpFullRange();
    void truncatedPngShowsDecodedPart_data();
    void truncatedPngShowsDecodedPart();
    void truncatedPngLoggedAsTruncatedJpeg();
    void tgaVariants_data();
    void tgaVariants();

private:
    QTemporaryDir m_dir;
};

void TestLoader::badInput_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    const QByteArray noise = noiseBytes(4096);
    const QByteArray jpeg = encodedBytes(quadrants(), "jpeg", 95);

    QTest::newRow("empty file") << "empty.jpg" << QByteArray() << "файл пуст";
    QTest::newRow("random bytes named .jpg") << "noise.jpg" << noise << "файл повреждён";
    QTest::newRow("random bytes named .png") << "noise.png" << noise << "файл повреждён";
    QTest::newRow("random bytes, unknown extension")
        << "noise.xyz" << noise << "неподдерживаемый формат";
    QTest::newRow("text without extension")
        << "notes" << QByteArray("hello\n") << "неподдерживаемый формат";
    QTest::newRow("JPEG cut inside its header") << "cut.jpg" << jpeg.left(40) << "файл повреждён";
    QTest::newRow("PNG of 20000 x 20000")
        << "huge.png" << pngWithoutPixels(20000, 20000) << "изображение слишком большое";
    QTest::newRow("GIF of 65535 x 65535")
        << "huge.gif" << gifWithoutPixels(65535) << "изображение слишком большое";
    // 100 megapixels are within the limit: this one fails only for its missing pixels.
    QTest::newRow("PNG of 10000 x 10000 without pixels")
        << "big.png" << pngWithoutPixels(10000, 10000) << "файл повреждён";
}

void TestLoader::badInput()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const LoadedPicture loaded = loadPicture(writeBytes(m_dir.filePath(name), bytes));
    QVERIFY(loaded.image.isNull());
    QCOMPARE(loaded.error, reason);
}

void TestLoader::hostileFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason"); // empty: the picture opens

    const QByteArray noise = noiseBytes(60 * 40 * 3);
    QByteArray rows;
    for (int y = 0; y < 40; ++y)
        rows += '\0' + noise.mid(y * 60 * 3, 60 * 3);
    const QByteArray header = bigEndian32(60) + bigEndian32(40) + QByteArray("\x08\x02\0\0\0", 5);
    const QByteArray signature = QByteArrayLiteral("\x89PNG\r\n\x1a\n");
    const QByteArray png = signature + pngChunk("IHDR", header)
        + pngChunk("IDAT", qCompress(rows).mid(4)) + pngChunk("IEND", {});

    // A text chunk after the pixels that declares 2^31 - 1 bytes in an 82-byte file.
    QTest::newRow("PNG chunk longer than the file")
        << "chunk.png"
        << QByteArray::fromBase64(
               "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ"
               "/pLvf////3RFWHRDb21tZW50AGhlbGxvAAAAAA==")
        << "файл повреждён";
    QTest::newRow("PNG chunk declaring more than PNG allows")
        << "limit.png" << png.left(png.size() - 12) + bigEndian32(0x80000000u) + "tEXt"
        << "файл повреждён";
    // Cut short, a PNG shows the rows that decoded, as a truncated JPEG does.
    QTest::newRow("PNG cut inside its pixel data") << "cut.png" << png.left(png.size() / 2) << "";
    QTest::newRow("PNG cut inside a chunk header after its pixels")
        << "cut-header.png" << png.left(png.size() - 12) + QByteArray("\0\0\0", 3) << "";
    // The signature and IHDR take 33 bytes.
    QTest::newRow("PNG cut inside a chunk header before its pixels")
        << "cut-early.png" << png.left(33) + QByteArray("\0\0\0", 3) << "файл повреждён";
    QTest::newRow("PNG with bytes after its end") << "tail.png" << png + QByteArray(100, 'x') << "";
    QTest::newRow("PNG whose end lacks its CRC") << "no-crc.png" << png.left(png.size() - 4) << "";
    QTest::newRow("PNG named .jpg, chunk longer than the file")
        << "chunk.jpg" << png.left(png.size() - 12) + bigEndian32(1000) + "tEXt" + "a"
        << "файл повреждён";
    QTest::newRow("GIF screen of 65535 x 65535 around one pixel")
        << "screen.gif" << gifScreenAroundOnePixel(65535) << "изображение слишком большое";
    QByteArray tga(18, '\0');
    tga[2] = 2; // true colour
    tga[12] = tga[13] = tga[14] = tga[15] = '\xff'; // 65535 × 65535
    tga[16] = 32;
    QTest::newRow("TGA declaring 65535 x 65535")
        << "huge.tga" << tga + noiseBytes(1000) << "изображение слишком большое";
    QByteArray unknown = tga;
    unknown[2] = 7;
    QTest::newRow("TGA of an unknown type") << "type.tga" << unknown << "файл повреждён";
    QTest::newRow("TGA cut inside its header") << "header.tga" << tga.left(12) << "файл повреждён";
    QTest::newRow("JPEG declaring 30000 x 30000")
        << "huge.jpg" << jpegDeclaring(encodedBytes(quadrants(), "jpeg", 95), 30000, 30000)
        << "изображение слишком большое";
    QTest::newRow("PNG chunk whose type is not letters")
        << "zeros.png" << png.left(png.size() - 12) + QByteArray(12, '\0') + png.right(12)
        << "файл повреждён";

    // Scans and markers that libjpeg would go through for minutes.
    QTest::newRow("JPEG of 8000 x 8000 with 5000 empty scans")
        << "scans.jpg" << jpegWithEmptyScans(8000, 5000) << "файл повреждён";
    QTest::newRow("JPEG with the most scans")
        << "256-scans.jpg" << jpegWithEmptyScans(64, 256) << "";
    QTest::newRow("JPEG with one scan too many")
        << "257-scans.jpg" << jpegWithEmptyScans(64, 257) << "файл повреждён";
    QTest::newRow("progressive JPEG") << "progressive.jpg" << progressiveJpeg() << "";
    const QByteArray colourJpeg = encodedBytes(quadrants(), "jpeg", 95);
    QImage grey(64, 64, QImage::Format_Grayscale8);
    grey.fill(128);
    const QByteArray greyJpeg = encodedBytes(grey, "jpeg", 95);
    QTest::newRow("JPEG with 100,000 comments")
        << "comments.jpg" << jpegWithComments(colourJpeg, 100000) << "файл повреждён";
    QTest::newRow("grey JPEG with 100,000 comments after its picture")
        << "grey-comments.jpg" << jpegWithComments(greyJpeg, 100000, true) << "файл повреждён";
    QTest::newRow("colour JPEG with 100,000 comments after its picture")
        << "colour-comments.jpg" << jpegWithComments(colourJpeg, 100000, true) << "";
    QTest::newRow("JPEG with 1990 comments")
        << "many-comments.jpg" << jpegWithComments(colourJpeg, 1990) << "";

    // Tiny files that declare big pictures (all within the size limit).
    QTest::newRow("92-byte WebP of 16383 x 16383")
        << "canvas.webp" << webpCanvasAroundOnePixel(16383) << "файл повреждён";
    QTest::newRow("MNG of 16000 x 16000")
        << "frame.mng" << mngFrameAroundOnePixel(16000) << "файл повреждён";
    QTest::newRow("GIF screen of 16000 x 16000 around one pixel")
        << "screen16000.gif" << gifScreenAroundOnePixel(16000) << "файл повреждён";
    // Qt's reader takes the first frame's extent for a screen side of 0.
    QByteArray zeroScreen = gifWithoutPixels(12000);
    zeroScreen.replace(6, 4, QByteArray(4, '\0'));
    QTest::newRow("GIF of a 0 x 0 screen whose frame is 12000 x 12000")
        << "frame.gif" << zeroScreen << "файл повреждён";
    QTest::newRow("run-length BMP of 16000 x 16000")
        << "rle.bmp" << bmpEndingAtOnce(16000) << "файл повреждён";
    QTest::newRow("XBM of 16000 x 16000")
        << "bits.xbm" << xbmWithOneByte(16000) << "файл повреждён";
    // Qt's reader takes the first two lines' numbers whatever their names.
    QTest::newRow("XBM of 16000 x 16000 under other names")
        << "names.xbm" << xbmWithOneByte(16000).replace("_width", "w").replace("_height", "h")
        << "файл повреждён";
    QTest::newRow("JPEG of 16000 x 16000 in 600 bytes")
        << "declared.jpg" << jpegDeclaring(colourJpeg, 16000, 16000) << "файл повреждён";
    // Flat pictures compress as well as their formats allow, and open.
    QImage flat(2500, 2500, QImage::Format_RGB32);
    flat.fill(Qt::blue);
    QTest::newRow("flat PNG of 2500 x 2500") << "flat.png" << encodedBytes(flat, "png") << "";
    QTest::newRow("flat 1-bit PNG of 2500 x 2500")
        << "flat-mono.png" << encodedBytes(flat.convertToFormat(QImage::Format_Mono), "png") << "";
    QTest::newRow("flat JPEG of 2500 x 2500") << "flat.jpg" << encodedBytes(flat, "jpeg", 50) << "";
    QTest::newRow("flat lossy WebP of 2500 x 2500")
        << "flat.webp" << encodedBytes(flat, "webp", 0) << "";
    QTest::newRow("flat lossless WebP of 2500 x 2500")
        << "flat-lossless.webp" << encodedBytes(flat, "webp", 100) << "";
}

void TestLoader::hostileFile()
{
    // Refused with its reason before the decoder allocates for what the file only claims.
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path = writeBytes(m_dir.filePath(name), bytes);
    const PeakMemory peak;
    const std::optional<LoadedPicture> loaded = loadedWithin(path);
    QVERIFY2(loaded, "still loading after 20 s");
    QCOMPARE(loaded->error, reason);
    QCOMPARE(loaded->image.isNull(), !reason.isEmpty());
    if (const std::optional<double> growth = peak.growthMb())
        QVERIFY2(*growth < 100, qPrintable(QStringLiteral("peak grew by %1 MB").arg(*growth)));
}

void TestLoader::sparsePng()
{
    // A valid header, then a gigabyte of zeros that take no room on disk: not a gigabyte of
    // empty chunks to step through.
    const QString path
        = writeSparsePng(m_dir.filePath(QStringLiteral("sparse.png")), 1000, 1 << 30);
    QVERIFY(!path.isEmpty());
    const std::optional<LoadedPicture> loaded = loadedWithin(path);
    QFile::remove(path);
    QVERIFY2(loaded, "still loading after 20 s");
    QCOMPARE(loaded->error, QStringLiteral("файл повреждён"));
}

void TestLoader::namedPipeNeverWaitedFor()
{
    // Named pipes under pictures' names, made after the folder was listed: nothing waits for a
    // writer to come, and the neighbours that are files are still decoded ahead.
    const QString a = writeBytes(m_dir.filePath(QStringLiteral("pipes-a.jpg")),
        jpegBytes(drawnPicture(QSize(64, 48), Texture::Photo, 1)));
    const QString b = writePicture(m_dir.filePath(QStringLiteral("pipes-b.png")));
    QStringList pipes;
    for (const QString& name : { QStringLiteral("pipe.jpg"), QStringLiteral("pipe.png") }) {
        pipes << m_dir.filePath(name);
        QVERIFY(::mkfifo(QFile::encodeName(pipes.last()).constData(), 0644) == 0);
    }
    const PipeRescuer rescuer(pipes, std::chrono::seconds(10));
    for (const QString& pipe : pipes) {
        QCOMPARE(loadPicture(pipe).error, QStringLiteral("не удалось открыть файл"));
        QVERIFY(decodeJpegFile(pipe).isNull());
        QVERIFY(jpegFileSize(pipe).isEmpty());
    }
    {
        PictureCache cache;
        QVERIFY(cache.open(b).error.isEmpty());
        cache.preload({ b, pipes.at(0), pipes.at(1), a });
        cache.waitUntilIdle();
        cache.prefetch(pipes.at(0));
        QCOMPARE(cache.open(pipes.at(0)).error, QStringLiteral("не удалось открыть файл"));
        cache.preload({ a, b });
        cache.waitUntilIdle();
        const LoadedPicture loaded = cache.open(a);
        QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
        QVERIFY(pixelDifference(loaded.image, loadPicture(a).image).isEmpty());
    }
    QVERIFY2(!rescuer.rescued(), "a named pipe was waited on");
}

void TestLoader::folderCannotBeOpened()
{
    const QString folder = m_dir.filePath(QStringLiteral("folder.jpg"));
    QVERIFY(QDir().mkpath(folder));
    const LoadedPicture loaded = loadPicture(folder);
    QVERIFY(loaded.image.isNull());
    QCOMPARE(loaded.error, QStringLiteral("не удалось открыть файл"));
    QCOMPARE(loadPicture(m_dir.filePath(QStringLiteral("missing.jpg"))).error,
        QStringLiteral("не удалось открыть файл"));
}

void TestLoader::unreadableFile()
{
    if (geteuid() == 0)
        QSKIP("root reads files without read permission");
    const QString path = writePicture(m_dir.filePath(QStringLiteral("locked.png")));
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    const LoadedPicture loaded = loadPicture(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(loaded.image.isNull());
    QCOMPARE(loaded.error, QStringLiteral("не удалось открыть файл"));
}

void TestLoader::mislabelled_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");

    QTest::newRow("PNG named .jpg") << "png-named.jpg" << QByteArray("png");
    QTest::newRow("JPEG named .png") << "jpeg-named.png" << QByteArray("jpeg");
    QTest::newRow("BMP named .gif") << "bmp-named.gif" << QByteArray("bmp");
    QTest::newRow("PNG without extension") << "png-no-extension" << QByteArray("png");
}

void TestLoader::mislabelled()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    const QString path
        = writeBytes(m_dir.filePath(name), encodedBytes(quadrants(), format.constData(), 95));
    const LoadedPicture loaded = loadPicture(path);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QCOMPARE(loaded.image.size(), QSize(40, 20));
    QVERIFY(near(loaded.image.pixel(5, 5), Qt::red));
    QVERIFY(near(loaded.image.pixel(35, 15), Qt::yellow));
}

void TestLoader::truncatedJpegShowsDecodedPart()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = 0; y < 64; ++y) { // detail, so that the data is long enough to cut
        for (int x = 0; x < 64; x += 2)
            image.setPixel(x, y, qRgb(255, (x * y) & 255, (x + y) & 255));
    }
    const QByteArray jpeg = encodedBytes(image, "jpeg", 95);
    const QString path = writeBytes(
        m_dir.filePath(QStringLiteral("truncated.jpg")), jpeg.left(jpeg.size() * 2 / 3));
    const LoadedPicture loaded = loadPicture(path);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QCOMPARE(loaded.image.size(), QSize(64, 64));
    QVERIFY(qRed(loaded.image.pixel(1, 1)) > 200); // the top rows were decoded
}

void TestLoader::exifOrientation_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("size");
    // Colours of the upright picture's quarters: top-left, top-right, bottom-left, bottom-right.
    QTest::addColumn<QList<QColor>>("corners");

    const QColor r = Qt::red, g = Qt::green, b = Qt::blue, y = Qt::yellow;
    QTest::newRow("1 as stored") << 1 << QSize(40, 20) << QList<QColor> { r, g, b, y };
    QTest::newRow("2 mirrored") << 2 << QSize(40, 20) << QList<QColor> { g, r, y, b };
    QTest::newRow("3 turned half") << 3 << QSize(40, 20) << QList<QColor> { y, b, g, r };
    QTest::newRow("4 flipped") << 4 << QSize(40, 20) << QList<QColor> { b, y, r, g };
    QTest::newRow("5 transposed") << 5 << QSize(20, 40) << QList<QColor> { r, b, g, y };
    QTest::newRow("6 turned right") << 6 << QSize(20, 40) << QList<QColor> { b, r, y, g };
    QTest::newRow("7 transversed") << 7 << QSize(20, 40) << QList<QColor> { y, g, b, r };
    QTest::newRow("8 turned left") << 8 << QSize(20, 40) << QList<QColor> { g, y, r, b };
}

void TestLoader::exifOrientation()
{
    QFETCH(int, orientation);
    QFETCH(QSize, size);
    QFETCH(QList<QColor>, corners);
    const QString path = writeBytes(m_dir.filePath(QStringLiteral("orient%1.jpg").arg(orientation)),
        withExifOrientation(encodedBytes(quadrants(), "jpeg", 95), quint16(orientation)));
    const LoadedPicture loaded = loadPicture(path);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QCOMPARE(loaded.image.size(), size);
    const int w = size.width();
    const int h = size.height();
    QVERIFY(near(loaded.image.pixel(w / 4, h / 4), corners[0]));
    QVERIFY(near(loaded.image.pixel(w * 3 / 4, h / 4), corners[1]));
    QVERIFY(near(loaded.image.pixel(w / 4, h * 3 / 4), corners[2]));
    QVERIFY(near(loaded.image.pixel(w * 3 / 4, h * 3 / 4), corners[3]));
}

void TestLoader::animatedGifFirstFrame()
{
    const QString path = writeBytes(m_dir.filePath(QStringLiteral("anim.gif")), animatedGif());
    QImageReader reader(path);
    QCOMPARE(reader.imageCount(), 2); // the fixture really is animated: red, then blue
    QCOMPARE(reader.read().pixel(1, 1), qRgb(255, 0, 0));
    QCOMPARE(reader.read().pixel(1, 1), qRgb(0, 0, 255));

    const LoadedPicture loaded = loadPicture(path);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QCOMPARE(loaded.image.size(), QSize(4, 4));
    QCOMPARE(loaded.image.pixel(1, 1), qRgb(255, 0, 0));
}

void TestLoader::resultFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<QRgb>("pixel"); // of the loaded picture at (0, 0), premultiplied

    QImage rgb(8, 8, QImage::Format_RGB32);
    rgb.fill(qRgb(10, 200, 30));
    QImage alpha(8, 8, QImage::Format_ARGB32);
    alpha.fill(qRgba(200, 100, 0, 128));
    QImage grey(8, 8, QImage::Format_Grayscale8);
    grey.fill(qRgb(90, 90, 90));

    QTest::newRow("opaque PNG") << "rgb.png" << rgb << QImage::Format_RGB32 << qRgb(10, 200, 30);
    QTest::newRow("PNG with alpha") << "alpha.png" << alpha << QImage::Format_ARGB32_Premultiplied
                                    << qPremultiply(qRgba(200, 100, 0, 128));
    QTest::newRow("grey PNG") << "grey.png" << grey << QImage::Format_RGB32 << qRgb(90, 90, 90);
    QTest::newRow("BMP") << "rgb.bmp" << rgb << QImage::Format_RGB32 << qRgb(10, 200, 30);
}

void TestLoader::resultFormat()
{
    QFETCH(QString, name);
    QFETCH(QImage, picture);
    QFETCH(QImage::Format, format);
    QFETCH(QRgb, pixel);
    const QString path = m_dir.filePath(name);
    QVERIFY(picture.save(path));
    const LoadedPicture loaded = loadPicture(path);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QCOMPARE(loaded.image.format(), format);
    QCOMPARE(loaded.image.size(), picture.size());
    const QRgb actual = reinterpret_cast<const QRgb*>(loaded.image.constScanLine(0))[0];
    QCOMPARE(qAlpha(actual), qAlpha(pixel));
    QVERIFY(std::abs(qRed(actual) - qRed(pixel)) <= 1);
    QVERIFY(std::abs(qGreen(actual) - qGreen(pixel)) <= 1);
    QVERIFY(std::abs(qBlue(actual) - qBlue(pixel)) <= 1);
}

void TestLoader::largeBufferIsOwnAndWritable()
{
    // A picture of several megabytes goes to a buffer of its own; it behaves like any image,
    // and a released buffer serves the next picture of the same size.
    const QSize size(1500, 1000);
    QImage first = allocatePicture(size, QImage::Format_RGB32);
    QCOMPARE(first.size(), size);
    QCOMPARE(first.format(), QImage::Format_RGB32);
    first.fill(Qt::green);
    const QImage shared = first;
    QCOMPARE(shared.constBits(), first.constBits());
    first.setPixel(0, 0, qRgb(1, 2, 3)); // detaches: the shared one keeps its pixels
    QCOMPARE(shared.pixel(0, 0), qRgb(0, 255, 0));
    QCOMPARE(first.pixel(0, 0), qRgb(1, 2, 3));

    QVERIFY(allocatePicture(QSize(), QImage::Format_RGB32).isNull());
    QVERIFY(allocatePicture(QSize(200000, 200000), QImage::Format_RGB32).isNull());
    QVERIFY(allocatePicture(QSize(INT_MAX, 2), QImage::Format_RGB32).isNull());
}

void TestLoader::keptBufferGoesBackAfterItsDelay()
{
    using namespace std::chrono_literals;
    const KeptBufferDelay delay(300ms);
    QElapsedTimer released;
    {
        const QImage picture = allocatePicture(QSize(2048, 1024), QImage::Format_RGB32);
        QVERIFY(!picture.isNull());
        released.start();
    }
    const qsizetype kept = keptBufferBytes();
    if (released.elapsed() < 300)
        QCOMPARE(kept, qsizetype(8) << 20);
    QTRY_COMPARE_WITH_TIMEOUT(keptBufferBytes(), qsizetype(0), 5000);
    QVERIFY(released.elapsed() >= 300);
}

void TestLoader::keptBufferGoesBackWhenSmallerPictureOpens_data()
{
    QTest::addColumn<QSize>("next");
    QTest::addColumn<bool>("kept"); // whether the first picture's buffer is still kept after it

    QTest::newRow("smaller picture") << QSize(300, 200) << false;
    QTest::newRow("picture of the same size") << QSize(3000, 2000) << true;
}

void TestLoader::keptBufferGoesBackWhenSmallerPictureOpens()
{
    // As the window does it: open a picture, then preload around it.
    QFETCH(QSize, next);
    QFETCH(bool, kept);
    using namespace std::chrono_literals;
    const KeptBufferDelay delay(10min);
    const QString first
        = writePicture(m_dir.filePath(QStringLiteral("first.png")), QSize(3000, 2000), Qt::blue);
    const QString second
        = writePicture(m_dir.filePath(QStringLiteral("second.png")), next, Qt::green);
    PictureCache cache;
    QCOMPARE(cache.open(first).image.size(), QSize(3000, 2000));
    cache.preload({ first });
    QCOMPARE(cache.open(second).image.size(), next);
    cache.preload({ second });
    QCOMPARE(keptBufferBytes() >= 3000 * 2000 * 4, kept);
}

void TestLoader::keptBuffersStayWithinBudget()
{
    // Commands on a big picture: each writes its result into a new work buffer while the picture
    // it read lives, and the result becomes the picture. The buffers are never written, so they
    // cost no memory.
    using namespace std::chrono_literals;
    const KeptBufferDelay delay(10min);
    const qsizetype budget = keptBufferBudget();
    const auto sized
        = [budget](double share) { return QSize(8192, int(double(budget) * share / (8192 * 4))); };
    QImage picture = allocateWorkPicture(sized(0.6), QImage::Format_RGB32);
    QVERIFY(!picture.isNull());
    for (const double share : { 0.5, 0.7, 0.3, 0.45, 0.2, 0.65, 1.2, 0.4 }) {
        const uchar* const before = picture.constBits();
        const QSize size = picture.size();
        QImage result = allocateWorkPicture(sized(share), QImage::Format_RGB32);
        QVERIFY(!result.isNull());
        picture = std::move(result);
        QVERIFY2(keptBufferBytes() <= budget, qPrintable(QString::number(keptBufferBytes())));
        // The buffer just released serves the next work of its size while it is kept.
        if (qint64(size.width()) * size.height() * 4 <= budget) {
            const QImage again = allocateWorkPicture(size, QImage::Format_RGB32);
            QCOMPARE(again.constBits(), before);
        }
    }
}

void TestLoader::truncatedBmpShowsNoEarlierPicture()
{
    // A red picture's buffer is kept for the next picture of its size; a truncated BMP of that
    // size leaves rows that Qt's reader never writes.
    using namespace std::chrono_literals;
    const KeptBufferDelay delay(10min);
    const QSize size(1200, 1000);
    {
        const LoadedPicture red
            = loadPicture(writePicture(m_dir.filePath(QStringLiteral("red.bmp")), size, Qt::red));
        QVERIFY(near(red.image.pixel(5, 5), Qt::red));
    }
    QVERIFY(keptBufferBytes() > 0);
    QImage blue(size, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const QByteArray bmp = encodedBytes(blue, "bmp");
    const LoadedPicture loaded = loadPicture(
        writeBytes(m_dir.filePath(QStringLiteral("truncated.bmp")), bmp.left(bmp.size() * 2 / 3)));
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QCOMPARE(loaded.image.size(), size);
    QVERIFY(near(loaded.image.pixel(5, size.height() - 5), Qt::blue)); // rows are stored bottom up
    for (int y = 0; y < size.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(loaded.image.constScanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            if (near(row[x], Qt::red))
                QFAIL(qPrintable(QStringLiteral("red at (%1, %2)").arg(x).arg(y)));
        }
    }
}

void TestLoader::twoThreadDecodeEqualsQt_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("h"); // luma samples per chroma sample across
    QTest::addColumn<int>("v"); // and down
    QTest::addColumn<int>("restartRows");
    QTest::addColumn<int>("split");
    QTest::addColumn<int>("takeover"); // the row the top thread goes on from, or -1

    QTest::newRow("4:2:0, one thread") << QSize(301, 203) << 2 << 2 << 0 << 0 << -1;
    QTest::newRow("4:2:0, split on a row group") << QSize(301, 203) << 2 << 2 << 0 << 112 << -1;
    QTest::newRow("4:2:0, split inside a row group") << QSize(301, 203) << 2 << 2 << 0 << 117 << -1;
    QTest::newRow("4:2:0, split after the first row") << QSize(301, 203) << 2 << 2 << 0 << 1 << -1;
    QTest::newRow("4:2:0, split before the last row")
        << QSize(301, 203) << 2 << 2 << 0 << 202 << -1;
    QTest::newRow("4:2:0, restart markers") << QSize(250, 190) << 2 << 2 << 1 << 96 << -1;
    QTest::newRow("4:2:2") << QSize(257, 161) << 2 << 1 << 0 << 88 << -1;
    QTest::newRow("4:4:0") << QSize(257, 161) << 1 << 2 << 0 << 81 << -1;
    QTest::newRow("4:4:4") << QSize(199, 333) << 1 << 1 << 0 << 170 << -1;
    QTest::newRow("automatic split, 4:2:0")
        << QSize(2051, 2047) << 2 << 2 << 0 << kAutomaticSplit << -1;
    QTest::newRow("4:2:0, top thread takes over the end")
        << QSize(301, 203) << 2 << 2 << 0 << 112 << 160;
    QTest::newRow("4:4:4, top thread takes over right after the split")
        << QSize(199, 333) << 1 << 1 << 0 << 170 << 186;
    QTest::newRow("4:2:2, restart markers, takeover")
        << QSize(257, 161) << 2 << 1 << 1 << 64 << 130;
    QTest::newRow("automatic split, 4:4:4")
        << QSize(2049, 2053) << 1 << 1 << 0 << kAutomaticSplit << -1;
}

void TestLoader::twoThreadDecodeEqualsQt()
{
    QFETCH(QSize, size);
    QFETCH(int, h);
    QFETCH(int, v);
    QFETCH(int, restartRows);
    QFETCH(int, split);
    QFETCH(int, takeover);
    const QByteArray jpeg = jpegWithSampling(
        drawnPicture(size, Texture::Detail, quint32(size.width())), h, v, restartRows);
    const QImage expected = qtDecoded(jpeg);
    QCOMPARE(expected.size(), size);
    const QImage decoded = takeover < 0
        ? decodeJpeg(QByteArrayView(jpeg), split)
        : decodeJpegWithTakeover(QByteArrayView(jpeg), split, takeover);
    QCOMPARE(decoded.format(), QImage::Format_RGB32);
    const QString difference = pixelDifference(decoded, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestLoader::halvedCopyMadeWithDecode_data()
{
    QTest::addColumn<int>("takeover");
    QTest::newRow("two parts") << -1;
    QTest::newRow("three parts") << 1700;
}

void TestLoader::halvedCopyMadeWithDecode()
{
    QFETCH(int, takeover);
    const QSize size(2051, 2047); // odd: the last row and column have no pair
    const QByteArray jpeg = jpegWithSampling(drawnPicture(size, Texture::Detail, 9), 2, 2);
    QImage half;
    const QImage decoded = takeover < 0
        ? decodeJpeg(QByteArrayView(jpeg), kAutomaticSplit, nullptr, &half)
        : decodeJpegWithTakeover(QByteArrayView(jpeg), 1024, takeover, &half);
    QCOMPARE(decoded.size(), size);
    QCOMPARE(half.size(), QSize(1025, 1023));
    QImage expected(half.size(), QImage::Format_RGB32);
    for (int y = 0; y < expected.height(); ++y)
        halveScanLines(reinterpret_cast<const quint32*>(decoded.constScanLine(2 * y)),
            reinterpret_cast<const quint32*>(decoded.constScanLine(2 * y + 1)),
            reinterpret_cast<quint32*>(expected.scanLine(y)), expected.width());
    const QString difference = pixelDifference(half, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));

    // Shown whole, the picture renders from it exactly as from a level built afterwards.
    QImage againHalf;
    const QImage again = decodeJpeg(QByteArrayView(jpeg), kAutomaticSplit, nullptr, &againHalf);
    ZoomedPicture fromDecode;
    fromDecode.setSource(again, againHalf);
    ZoomedPicture built;
    built.setSource(again.copy());
    const QSize fitted(900, 898);
    const QRect whole(QPoint(0, 0), fitted);
    QCOMPARE(fromDecode.render(fitted, whole), built.render(fitted, whole));
    QCOMPARE(fromDecode.builtLevels(), 1);
}

void TestLoader::decoderLeavesToQt_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QImage photo = drawnPicture(QSize(120, 90), Texture::Detail, 3);
    QByteArray progressive;
    {
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        QVERIFY(writer.write(photo));
    }
    const QByteArray baseline = encodedBytes(photo, "jpeg", 95);
    QTest::newRow("progressive") << progressive;
    QTest::newRow("grey") << encodedBytes(
        photo.convertToFormat(QImage::Format_Grayscale8), "jpeg", 95);
    QTest::newRow("truncated") << baseline.left(baseline.size() * 2 / 3);
    QTest::newRow("cut in the header") << baseline.left(40);
    QTest::newRow("PNG") << encodedBytes(photo, "png", 95);
}

void TestLoader::decoderLeavesToQt()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(decodeJpeg(QByteArrayView(bytes), 0).isNull());
    QVERIFY(decodeJpeg(QByteArrayView(bytes), 40).isNull());
}

void TestLoader::largeJpegLoadsAsQtReadsIt_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Turned pictures come in a new buffer without the file's resolution, texts and profile.
    QTest::addColumn<bool>("upright");
    // Whether the two-thread decoder takes it (the others go to Qt's reader).
    QTest::addColumn<bool>("handled");

    // Just over the size that decodes on two threads.
    const QImage photo = drawnPicture(QSize(2101, 2003), Texture::Detail, 11);
    const QByteArray jpeg = encodedBytes(photo, "jpeg", 95);
    QTest::newRow("baseline") << jpeg << true << true;
    QTest::newRow("EXIF turned right") << withExifOrientation(jpeg, 6) << false << true;
    QImage described = photo;
    described.setText(QStringLiteral("Description"), QStringLiteral("Закат, 2024"));
    described.setText(QStringLiteral("Author"), QStringLiteral("Ann"));
    described.setDotsPerMeterX(11811); // 300 dpi
    described.setDotsPerMeterY(5906);
    // sRGB's profile: the pixels of a picture in another colour space are converted to sRGB
    // (tst_colour).
    QTest::newRow("texts, profile and resolution") << withIccProfile(
        encodedBytes(described, "jpeg", 95), QColorSpace(QColorSpace::SRgb).iccProfile())
                                                   << true << true;
    QTest::newRow("truncated") << jpeg.left(jpeg.size() / 2) << true << false;
    QByteArray progressive;
    QBuffer buffer(&progressive);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(photo);
    QTest::newRow("progressive") << progressive << true << false;
}

void TestLoader::largeJpegLoadsAsQtReadsIt()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, handled);
    QCOMPARE(!decodeJpeg(QByteArrayView(bytes)).isNull(), handled);
    const QString path = writeBytes(m_dir.filePath(QStringLiteral("large.jpg")), bytes);
    QCOMPARE(!decodeJpegFile(path).isNull(), handled);
    const LoadedPicture loaded = loadPicture(path);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    const QImage expected = qtDecoded(bytes);
    const QString difference = pixelDifference(loaded.image, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QFETCH(bool, upright);
    if (!upright)
        return;
    QCOMPARE(loaded.image.dotsPerMeterX(), expected.dotsPerMeterX());
    QCOMPARE(loaded.image.dotsPerMeterY(), expected.dotsPerMeterY());
    QCOMPARE(loaded.image.colorSpace(), expected.colorSpace());
    QCOMPARE(loaded.image.textKeys(), expected.textKeys());
    for (const QString& key : expected.textKeys())
        QCOMPARE(loaded.image.text(key), expected.text(key));
}

void TestLoader::prefetchedPicture()
{
    const QByteArray jpeg
        = jpegWithSampling(drawnPicture(QSize(160, 120), Texture::Detail, 5), 2, 2);
    const QString path = writeBytes(m_dir.filePath(QStringLiteral("startup.jpg")), jpeg);
    PictureCache cache;
    cache.prefetch(path);
    const LoadedPicture prefetched = cache.open(path);
    QVERIFY2(prefetched.error.isEmpty(), qPrintable(prefetched.error));
    QVERIFY(prefetched.preview.isNull());
    QVERIFY(pixelDifference(prefetched.image, qtDecoded(jpeg)).isEmpty());
    // Opened again, unchanged on disk: the same picture.
    QVERIFY(pixelDifference(cache.open(path).image, qtDecoded(jpeg)).isEmpty());
}

void TestLoader::prefetchOfAnotherPath()
{
    const QByteArray jpeg = jpegWithSampling(drawnPicture(QSize(80, 60), Texture::Detail, 6), 2, 2);
    const QString first = writeBytes(m_dir.filePath(QStringLiteral("first.jpg")), jpeg);
    const QString second = writeBytes(m_dir.filePath(QStringLiteral("second.jpg")), jpeg);
    {
        PictureCache cache;
        cache.prefetch(first);
        const LoadedPicture loaded = cache.open(second);
        QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
        QVERIFY(pixelDifference(loaded.image, qtDecoded(jpeg)).isEmpty());
    }

    // The same file under another spelling of its path is read again, with the same result.
    {
        PictureCache cache;
        cache.prefetch(first);
        const QString spelledOtherwise
            = m_dir.path() + QStringLiteral("/./") + QStringLiteral("first.jpg");
        const LoadedPicture loaded = cache.open(spelledOtherwise);
        QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
        QVERIFY(pixelDifference(loaded.image, qtDecoded(jpeg)).isEmpty());
    }

    // A file that is not there, or not a JPEG, prefetches nothing and loads as before.
    {
        PictureCache cache;
        cache.prefetch(m_dir.filePath(QStringLiteral("missing.jpg")));
        QCOMPARE(cache.open(m_dir.filePath(QStringLiteral("missing.jpg"))).error,
            QStringLiteral("не удалось открыть файл"));
    }
    const QString png = writeBytes(
        m_dir.filePath(QStringLiteral("named.jpg")), encodedBytes(quadrants(), "png", 95));
    PictureCache cache;
    cache.prefetch(png);
    const LoadedPicture loaded = cache.open(png);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QCOMPARE(loaded.image, quadrants());
}

void TestLoader::fileChangedAfterPrefetch()
{
    const QString path = m_dir.filePath(QStringLiteral("changing.jpg"));
    QImage red(64, 48, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue(64, 48, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    writeBytes(path, encodedBytes(red, "jpeg", 95));
    {
        PictureCache cache;
        cache.prefetch(path);
        QVERIFY(near(cache.open(path).image.pixel(5, 5), Qt::red)); // it was prefetched
    }

    PictureCache cache;
    cache.setViewBound(QSize(640, 480));
    cache.prefetch(path);
    cache.waitUntilIdle();
    const QDateTime modified = QFileInfo(path).lastModified();
    writeBytes(path, encodedBytes(blue, "jpeg", 95));
    QFile file(path); // a new modification time even on a coarse clock
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(modified.addSecs(5), QFileDevice::FileModificationTime));
    file.close();
    const LoadedPicture loaded = cache.open(path);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QVERIFY(near(loaded.image.pixel(5, 5), Qt::blue));
}

void TestLoader::prefetchedPhotoShownFromPreview_data()
{
    QTest::addColumn<int>("orientation"); // EXIF orientation, 1 = upright
    QTest::addColumn<bool>("preview"); // whether the first view comes from the preview
    QTest::newRow("upright") << 1 << true;
    // A turned photo is turned whole before it is shown: no preview.
    QTest::newRow("turned right") << 6 << false;
}

// The picture named on the command line, big enough for a reduced first view: the preview comes
// first, the rest when it is asked for; the pixels are the loader's either way.
void TestLoader::prefetchedPhotoShownFromPreview()
{
    QFETCH(int, orientation);
    QFETCH(bool, preview);
    const QByteArray jpeg = jpegBytes(drawnPicture(QSize(2400, 1800), Texture::Photo, 4));
    const QString path = writeBytes(m_dir.filePath(QStringLiteral("startup.jpg")),
        orientation == 1 ? jpeg : withExifOrientation(jpeg, quint16(orientation)));
    const LoadedPicture expected = loadPicture(path);
    QVERIFY2(expected.error.isEmpty(), qPrintable(expected.error));

    PictureCache cache;
    cache.prefetch(path);
    cache.setViewBound(QSize(800, 600));
    const LoadedPicture opened = cache.open(path);
    QVERIFY2(opened.error.isEmpty(), qPrintable(opened.error));
    QCOMPARE(opened.image.size(), expected.image.size());
    QCOMPARE(!opened.preview.isNull(), preview);
    QCOMPARE(cache.isComplete(opened.image), !preview);
    // The rest of the decode waits its turn until the window puts it in line.
    cache.preload({ path });
    cache.waitUntilIdle();
    QVERIFY(cache.isComplete(opened.image));
    QVERIFY(pixelDifference(opened.image, expected.image).isEmpty());
}

void TestLoader::previewLooksLikeFullRender_data()
{
    QTest::addColumn<QSize>("bound");
    QTest::addColumn<QSize>("previewSize");
    // 2401 × 1801: the preview covers what the pyramid level covers.
    QTest::newRow("half") << QSize(800, 600) << QSize(1200, 900);
    QTest::newRow("quarter") << QSize(500, 400) << QSize(600, 450);
    QTest::newRow("eighth") << QSize(250, 200) << QSize(300, 225);
}

void TestLoader::previewLooksLikeFullRender()
{
    QFETCH(QSize, bound);
    QFETCH(QSize, previewSize);
    const QSize size(2401, 1801);
    const QString path = writeBytes(m_dir.filePath(QStringLiteral("photo.jpg")),
        jpegBytes(drawnPicture(size, Texture::Photo, 3)));
    PictureCache cache;
    cache.setPaused(true); // the full resolution comes only when asked for
    cache.setViewBound(bound);
    const LoadedPicture opened = cache.open(path);
    QVERIFY2(opened.error.isEmpty(), qPrintable(opened.error));
    QCOMPARE(opened.image.size(), size);
    QCOMPARE(opened.preview.size(), previewSize);
    QVERIFY(!cache.isComplete(opened.image));

    const QSize fitted = zoomedSize(size, *fitZoom(size, bound));
    const QRect whole(QPoint(0, 0), fitted);
    ZoomedPicture fromPreview;
    fromPreview.setSource(opened.image, QImage(), opened.preview);
    const QImage first = fromPreview.render(fitted, whole);
    const LoadedPicture full = loadPicture(path);
    ZoomedPicture fromFull;
    fromFull.setSource(full.image, full.half);
    const QImage expected = fromFull.render(fitted, whole);
    QCOMPARE(first.size(), expected.size());
    qint64 sum = 0;
    int largest = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            const QRgb a = first.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            for (const int difference :
                { qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b) }) {
                sum += std::abs(difference);
                largest = std::max(largest, std::abs(difference));
            }
        }
    }
    const double mean = double(sum) / (3.0 * first.width() * first.height());
    QVERIFY2(mean <= 1.5, qPrintable(QStringLiteral("mean difference %1").arg(mean)));
    QVERIFY2(largest <= 24, qPrintable(QStringLiteral("largest difference %1").arg(largest)));

    // Opened again meanwhile, unchanged on disk: the same picture, still with its preview.
    const LoadedPicture again = cache.open(path);
    QCOMPARE(again.image.cacheKey(), opened.image.cacheKey());
    QCOMPARE(again.preview.size(), previewSize);

    // Asked for, the full resolution is decoded now: the very pixels the loader gives.
    cache.complete(opened.image);
    QVERIFY(cache.isComplete(opened.image));
    QVERIFY(pixelDifference(opened.image, full.image).isEmpty());
}

void TestLoader::overLimitJpegRefusedEverywhere_data()
{
    QTest::addColumn<bool>("prefetched");
    QTest::newRow("opened") << false;
    QTest::newRow("named on the command line") << true;
}

void TestLoader::overLimitJpegRefusedEverywhere()
{
    // A few hundred bytes that declare 30000 × 30000 pixels (3.6 GB decoded).
    QByteArray jpeg = jpegBytes(drawnPicture(QSize(16, 16), Texture::Photo, 1));
    const qsizetype frame = jpeg.indexOf("\xff\xc0");
    QVERIFY(frame > 0);
    jpeg[frame + 5] = char(30000 >> 8);
    jpeg[frame + 6] = char(30000 & 0xff);
    jpeg[frame + 7] = char(30000 >> 8);
    jpeg[frame + 8] = char(30000 & 0xff);
    const QString path = writeBytes(m_dir.filePath(QStringLiteral("bomb.jpg")), jpeg);
    QVERIFY(decodeJpegFile(path).isNull());
    QVERIFY(decodeJpegFileReduced(path, 3).isNull());
    QVERIFY(jpegFileSize(path).isEmpty());

    QFETCH(bool, prefetched);
    PictureCache cache;
    if (prefetched)
        cache.prefetch(path);
    cache.setViewBound(QSize(800, 600));
    const LoadedPicture loaded = cache.open(path);
    QVERIFY(loaded.image.isNull());
    QCOMPARE(loaded.error, QStringLiteral("изображение слишком большое"));
}

void TestLoader::neighbourKeptWithinBounds()
{
    // Two neighbours and the picture on show: a changed neighbour is read again, a deleted one
    // is an error of its own, and one that is no longer wanted is dropped.
    const QString a = writeBytes(m_dir.filePath(QStringLiteral("a.jpg")),
        jpegBytes(drawnPicture(QSize(64, 48), Texture::Photo, 1)));
    const QString b = writeBytes(m_dir.filePath(QStringLiteral("b.jpg")),
        jpegBytes(drawnPicture(QSize(64, 48), Texture::Photo, 2)));
    const QString c = writeBytes(m_dir.filePath(QStringLiteral("c.jpg")),
        jpegBytes(drawnPicture(QSize(64, 48), Texture::Photo, 3)));
    PictureCache cache;
    QVERIFY(cache.open(b).error.isEmpty());
    cache.preload({ b, c, a });
    cache.waitUntilIdle();
    const QImage expectedC = loadPicture(c).image;
    QVERIFY(pixelDifference(cache.open(c).image, expectedC).isEmpty());

    QImage blue(64, 48, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const QDateTime modified = QFileInfo(a).lastModified();
    writeBytes(a, jpegBytes(blue));
    QFile file(a);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(modified.addSecs(5), QFileDevice::FileModificationTime));
    file.close();
    QVERIFY(near(cache.open(a).image.pixel(5, 5), Qt::blue));

    QVERIFY(QFile::remove(b));
    QCOMPARE(cache.open(b).error, QStringLiteral("не удалось открыть файл"));
}

void TestLoader::wideRgbWithColourKey_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("interlaced");
    QTest::newRow("one pass") << QSize(61, 37) << false;
    QTest::newRow("interlaced") << QSize(61, 37) << true;
    QTest::newRow("256 x 256, every sample value") << QSize(256, 256) << false;
}

void TestLoader::wideRgbWithColourKey()
{
    // 16-bit RGB with a colour key: every sample as ImageMagick turns it into 8 bits, the key
    // transparent.
    QFETCH(QSize, size);
    QFETCH(bool, interlaced);
    const QString path = writeBytes(m_dir.filePath(QStringLiteral("wide.png")),
        wideRgbPng(size, wideSample, kColourKey, interlaced));
    const LoadedPicture loaded = loadPicture(path);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    const QImage expected = wideSamplesAt8Bits(size);
    QString difference = pixelDifference(loaded.image, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    if (const std::optional<QImage> reference = imageMagickDecode(path, size)) {
        difference = pixelDifference(loaded.image, *reference);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("ImageMagick: ") + difference));
    }
}

void TestLoader::wideRgbWithWrongChecksum()
{
    // The checksum that ends the pixel data is wrong: every row shows all the same, as Qt's
    // reader shows a PNG it reads.
    const QSize size(61, 37);
    QByteArray png = wideRgbPng(size, wideSample, kColourKey, false);
    const qsizetype type = png.indexOf("IDAT");
    const qsizetype length = qFromBigEndian<quint32>(png.constData() + type - 4);
    QByteArray data = png.mid(type + 4, length);
    data[length - 1] = char(data[length - 1] ^ 1);
    png = png.left(type - 4) + pngChunk("IDAT", data) + png.mid(type + 4 + length + 4);
    const LoadedPicture loaded
        = loadPicture(writeBytes(m_dir.filePath(QStringLiteral("checksum.png")), png));
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    const QString difference = pixelDifference(loaded.image, wideSamplesAt8Bits(size));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestLoader::wideRgbWithTooFewRows()
{
    // Whole, but its pixel data holds half the rows its header declares: the rows that are there,
    // the others grey 128 as in a file cut short, never what the memory held before.
    const QSize size(61, 37);
    const QByteArray half = wideRgbPng(QSize(61, 18), wideSample, kColourKey, false);
    QByteArray header = half.mid(16, 13);
    qToBigEndian(quint32(size.height()), header.data() + 4);
    const QByteArray png = half.left(8) + pngChunk("IHDR", header) + half.mid(33);
    const LoadedPicture loaded
        = loadPicture(writeBytes(m_dir.filePath(QStringLiteral("rows.png")), png));
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QImage expected = wideSamplesAt8Bits(size);
    for (int y = 18; y < size.height(); ++y)
        std::fill_n(
            reinterpret_cast<QRgb*>(expected.scanLine(y)), size.width(), qRgb(128, 128, 128));
    const QString difference = pixelDifference(loaded.image, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestLoader::sixteenBitBmpFullRange_data()
{
    QTest::addColumn<QList<quint32>>("masks"); // red, green, blue; none: 5-5-5
    QTest::addColumn<int>("headerSize");
    QTest::addColumn<int>("greenBits");
    QTest::newRow("5-5-5") << QList<quint32> {} << 40 << 5;
    QTest::newRow("5-5-5 in bit fields") << QList<quint32> { 0x7c00, 0x3e0, 0x1f } << 40 << 5;
    QTest::newRow("5-6-5 in bit fields") << QList<quint32> { 0xf800, 0x7e0, 0x1f } << 40 << 6;
    QTest::newRow("5-6-5, version 4 header") << QList<quint32> { 0xf800, 0x7e0, 0x1f } << 108 << 6;
}

void TestLoader::sixteenBitBmpFullRange()
{
    // White, black and every level between: each channel over the full range, its bits repeated.
    QFETCH(QList<quint32>, masks);
    QFETCH(int, headerSize);
    QFETCH(int, greenBits);
    const int greenShift = 5;
    const int redShift = greenShift + greenBits;
    const int levels = 1 << greenBits;
    QList<quint16> pixels;
    for (int v = 0; v < levels; ++v) // red and blue step every other level of a 6-bit green
        pixels.append(
            quint16(((v * 32 / levels) << redShift) | (v << greenShift) | (v * 32 / levels)));
    pixels.append(quint16(0xffff >> (16 - redShift - 5)));
    pixels.append(0);
    const int width = int(pixels.size());
    const QString path = writeBytes(
        m_dir.filePath(QStringLiteral("sixteen.bmp")), bmp16(width, pixels, masks, headerSize));
    const LoadedPicture loaded = loadPicture(path);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QCOMPARE(loaded.image.size(), QSize(width, 1));
    for (int x = 0; x < levels; ++x) {
        const int rb = widened(x * 32 / levels, 5);
        QCOMPARE(loaded.image.pixel(x, 0), qRgb(rb, widened(x, greenBits), rb));
    }
    QCOMPARE(loaded.image.pixel(width - 2, 0), qRgb(255, 255, 255));
    QCOMPARE(loaded.image.pixel(width - 1, 0), qRgb(0, 0, 0));
    if (const std::optional<QImage> reference = imageMagickDecode(path, QSize(width, 1))) {
        const QString difference = pixelDifference(
            loaded.image.convertToFormat(QImage::Format_ARGB32_Premultiplied), *reference);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("ImageMagick: ") + difference));
    }
}

void TestLoader::truncatedPngShowsDecodedPart_data()
{
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<QImage>("whole"); // the picture the file holds, premultiplied ARGB32
    QTest::addColumn<bool>("interlaced");

    // Written by Qt, its pixels in IDAT chunks of 8 KB.
    const QImage rgb = drawnPicture(QSize(120, 90), Texture::Noise, 4);
    QTest::newRow("RGB") << encodedBytes(rgb, "png")
                         << rgb.convertToFormat(QImage::Format_ARGB32_Premultiplied) << false;
    const QImage alpha = drawnPicture(QSize(120, 90), Texture::Noise, 5, QImage::Format_ARGB32);
    QTest::newRow("RGBA") << encodedBytes(alpha, "png")
                          << alpha.convertToFormat(QImage::Format_ARGB32_Premultiplied) << false;
    const QSize size(90, 70);
    QTest::newRow("16-bit RGB with a colour key")
        << wideRgbPng(size, wideSample, kColourKey, false) << wideSamplesAt8Bits(size) << false;
    QTest::newRow("16-bit, interlaced")
        << wideRgbPng(size, wideSample, kColourKey, true) << wideSamplesAt8Bits(size) << true;
}

void TestLoader::truncatedPngShowsDecodedPart()
{
    // Cut inside its pixel data: the pixels that decoded, the rest grey 128 as in a truncated
    // JPEG.
    QFETCH(QByteArray, png);
    QFETCH(QImage, whole);
    QFETCH(bool, interlaced);
    const QString path
        = writeBytes(m_dir.filePath(QStringLiteral("cut.png")), cutInsidePixels(png, 0.6));
    const LoadedPicture loaded = loadPicture(path);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    const QImage image = loaded.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(image.size(), whole.size());
    const QRgb grey = qRgb(128, 128, 128);
    int decoded = 0;
    int missing = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (pixel == whole.pixel(x, y) && pixel != grey) {
                ++decoded;
                // Rows come one after the other; Adam7's first pass (every 8th pixel of every
                // 8th row) comes first of all.
                QVERIFY2(interlaced ? true : missing == 0, "a pixel decoded after a missing one");
            } else {
                QCOMPARE(pixel, grey);
                ++missing;
                QVERIFY(!interlaced || x % 8 != 0 || y % 8 != 0);
            }
        }
    }
    QVERIFY(decoded > image.width());
    QVERIFY(missing > image.width());
}

void TestLoader::truncatedPngLoggedAsTruncatedJpeg()
{
    // Opened in the window, each alone in its folder, both leave the same log lines.
    const QImage picture = drawnPicture(QSize(96, 64), Texture::Noise, 6);
    const QByteArray jpeg = encodedBytes(picture, "jpeg", 95);
    const QByteArray png = encodedBytes(picture, "png");
    const QList<std::pair<QString, QByteArray>> files {
        { QStringLiteral("jpeg/cut.jpg"), jpeg.left(jpeg.size() * 2 / 3) },
        { QStringLiteral("png/cut.png"), cutInsidePixels(png, 0.5) },
    };
    QStringList logs;
    for (const auto& [name, bytes] : files) {
        QVERIFY(QDir(m_dir.path()).mkpath(QFileInfo(name).path()));
        const QString path = writeBytes(m_dir.filePath(name), bytes);
        TestViewer viewer;
        QVERIFY(viewer.show());
        viewer.newLogMessages();
        viewer.open(path);
        QCOMPARE(viewer.prompts->messages, QStringList());
        QCOMPARE(viewer.form->state().CurrentFile, path);
        logs.append(viewer.newLogMessages()
                        .join(QLatin1Char('\n'))
                        .replace(path, QStringLiteral("PATH"))
                        .replace(QFileInfo(path).fileName(), QStringLiteral("NAME")));
    }
    QCOMPARE(logs[1].split(QLatin1Char('\n')), logs[0].split(QLatin1Char('\n')));
}

void TestLoader::tgaVariants_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("expected");
    // Whether ImageMagick reads it (it takes grey with alpha for colour, and a file cut short
    // its own way).
    QTest::addColumn<bool>("imageMagick");

    const auto row = [](const char* title, const TgaLayout& layout, const char* name = "p.tga") {
        QTest::newRow(title) << QString::fromLatin1(name) << tgaBytes(layout) << tgaPicture(layout)
                             << ((layout.type & 7) != 3 || layout.bits != 16);
    };
    row("true colour 24, from the bottom", { 2, 24 });
    row("true colour 32 with alpha, from the top", { 2, 32, 0, 8, false, true });
    row("true colour 16 with attribute bit, footer", { 2, 16, 0, 1, false, false, true });
    row("true colour 16 without attribute bit", { 2, 16 });
    row("true colour 15, right to left", { 2, 15, 0, 0, true });
    row("colour-mapped, 24-bit entries", { 1, 8, 24 });
    row("colour-mapped, 16-bit entries, footer", { 1, 8, 16, 0, false, false, true }, "p.ICB");
    row("colour-mapped, 32-bit entries", { 1, 8, 32, 8 }, "p.vda");
    row("grey", { 3, 8 });
    row("grey with alpha", { 3, 16, 0, 8 }, "p.vst");
    row("run-length true colour 24", { 10, 24 });
    row("run-length true colour 32, top right, footer", { 10, 32, 0, 8, true, true, true },
        "P.TGA");
    row("run-length true colour 16", { 10, 16, 0, 1 });
    row("run-length colour-mapped", { 9, 8, 24, 0, false, true });
    row("run-length grey", { 11, 8 });

    const TgaLayout plain { 2, 24 };
    const QByteArray whole = tgaBytes(plain);
    const int header = 18 + 3;
    QTest::newRow("cut inside its pixels")
        << "cut.tga" << whole.left(header + 12 * 3 + 1) << tgaPicture(plain, 12) << false;
    const TgaLayout coded { 10, 24, 0, 0, false, true };
    QTest::newRow("run-length, cut after the first packet")
        << "cut-coded.tga" << tgaBytes(coded).left(header + 4) << tgaPicture(coded, 3) << false;
}

void TestLoader::tgaVariants()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    QFETCH(bool, imageMagick);
    const QString path = writeBytes(m_dir.filePath(name), bytes);
    const LoadedPicture loaded = loadPicture(path);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    const bool alpha = loaded.image.format() == QImage::Format_ARGB32_Premultiplied;
    QVERIFY(alpha || loaded.image.format() == QImage::Format_RGB32);
    const QImage image = loaded.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QString difference = pixelDifference(image, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    if (!imageMagick)
        return;
    if (const std::optional<QImage> reference = imageMagickDecode(path, kTgaSize)) {
        difference = pixelDifference(image, *reference);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("ImageMagick: ") + difference));
    }
}

QTEST_MAIN(TestLoader)
#include "tst_loader.moc"
