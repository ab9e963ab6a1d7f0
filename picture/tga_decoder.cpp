// Decoding TGA files.
#include "picture/tga_decoder.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

#include "picture/picture_claims.h"
#include "picture/picture_errors.h"
#include "picture/picture_loader.h"
#include "picture/picture_memory.h"
#include "picture/regular_file.h"

namespace {

// Written to every pixel a cut-short file leaves unread, by both fill loops at the end of
// decodeTgaFile.
constexpr QRgb kNeverReached = 0xff808080; // opaque grey 128, as libjpeg leaves missing blocks

// Fields as decodeTgaFile unpacks the 18 header bytes: single bytes from offsets 0, 1, 2, 7, 16
// and 17, little-endian pairs from 3, 5, 12 and 14; bytes 8 to 11 are never read.
struct Header {
    int idLength = 0;
    int mapType = 0;
    int type = 0;
    int mapFirst = 0;
    int mapLength = 0;
    int mapBits = 0;
    int width = 0;
    int height = 0;
    int bits = 0;
    int descriptor = 0;

    // Types 9, 10 and 11 mask to kinds 1, 2 and 3 and read as run-length: 10 & 7 = 2 is run-length
    // true colour. valid() turns away any type whose kind is 0 or above 3.
    bool runLength() const { return type >= 9; }
    int kind() const { return type & 7; } // 1 colour-mapped, 2 true-colour, 3 grey
    // Any nonzero count makes the top bit of a 16-bit colour its alpha.
    int attributeBits() const { return descriptor & 0x0f; }
};

// Low byte first: { 0x34, 0x12 } gives 0x1234.
int little16(const uchar* bytes)
{
    return bytes[0] | (bytes[1] << 8);
}

// Judged on the header alone, before anything is allocated; false leaves decodeTgaFile's damaged
// reason. The descriptor's top two bits must be clear, map entries must be 15, 16, 24 or 32 bits,
// and a colour-mapped picture needs a map.
bool valid(const Header& h)
{
    const auto colourBits
        = [](int bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; };
    if (h.width <= 0 || h.height <= 0 || (h.descriptor & 0xc0) != 0 || h.mapType > 1)
        return false;
    if (h.mapType == 1 && (h.mapLength <= 0 || !colourBits(h.mapBits)))
        return false;
    switch (h.kind()) {
    case 1:
        return h.mapType == 1 && (h.bits == 8 || h.bits == 16);
    case 2:
        return colourBits(h.bits);
    case 3:
        return h.bits == 8 || h.bits == 16;
    default:
        return false;
    }
}

// The file's bytes in order, read in blocks.
class Bytes {
public:
    explicit Bytes(QFile& file)
        : m_file(file)
        , m_buffer(size_t(64) * 1024)
    {
    }

    // Copies the next `count` bytes to `out`; false at the end of the file.
    bool take(uchar* out, int count)
    {
        // Byte by byte, refilling when the buffer runs dry; on false, `out` may already hold the
        // bytes copied before the end.
        for (int i = 0; i < count; ++i) {
            if (m_at == m_end && !refill())
                return false;
            out[i] = m_buffer[m_at++];
        }
        return true;
    }
    bool skip(int count)
    {
        uchar ignored;
        for (int i = 0; i < count; ++i) {
            if (!take(&ignored, 1))
                return false;
        }
        return true;
    }

private:
    // QFile::read returns -1 on an error, which is treated as the end of the file, like 0.
    bool refill()
    {
        const qint64 got
            = m_file.read(reinterpret_cast<char*>(m_buffer.data()), qint64(m_buffer.size()));
        m_at = 0;
        m_end = got > 0 ? size_t(got) : 0;
        return m_end > 0;
    }

    QFile& m_file;
    std::vector<uchar> m_buffer;
    // m_at == m_end means the buffer is drained and the next take refills it.
    size_t m_at = 0;
    size_t m_end = 0;
};

// Rounds down: 31 gives 255, 16 gives 4080 / 31 = 131, 0 gives 0.
int widen5(int value)
{
    return value * 255 / 31;
}

// A colour of `bits` (15, 16, 24 or 32, stored blue first), premultiplied; the top bit of 16
// is alpha when `alphaBit` is set.
QRgb colour(const uchar* bytes, int bits, bool alphaBit)
{
    // Red sits in bits 10 to 14, green in 5 to 9, blue in 0 to 4. Only a 16-bit colour with
    // alphaBit set and its top bit clear turns transparent, and premultiplying then zeroes it; a
    // 15-bit colour is always opaque.
    if (bits == 15 || bits == 16) {
        const int value = little16(bytes);
        const int alpha = bits == 16 && alphaBit && (value & 0x8000) == 0 ? 0 : 255;
        return qPremultiply(qRgba(
            widen5((value >> 10) & 31), widen5((value >> 5) & 31), widen5(value & 31), alpha));
    }
    const int alpha = bits == 32 ? bytes[3] : 255;
    return qPremultiply(qRgba(bytes[2], bytes[1], bytes[0], alpha));
}

} // namespace

// Only the part after the last dot, lowered, is compared: "A.TGA" matches, "a.tga.gz" does not.
bool hasTgaExtension(const QString& path)
{
    static const QStringList extensions { QStringLiteral("tga"), QStringLiteral("icb"),
        QStringLiteral("vda"), QStringLiteral("vst") };
    return extensions.contains(QFileInfo(path).suffix().toLower());
}

QImage decodeTgaFile(const QString& path, const std::atomic<bool>* cancel, QString* error)
{
    QFile file;
    if (!openRegularFile(file, path)) {
        *error = kCannotOpenReason;
        return {};
    }
    *error = kDamagedReason;
    Bytes bytes(file);
    uchar raw[18];
    if (!bytes.take(raw, sizeof raw))
        return {};
    Header h;
    h.idLength = raw[0];
    h.mapType = raw[1];
    h.type = raw[2];
    h.mapFirst = little16(raw + 3);
    h.mapLength = little16(raw + 5);
    h.mapBits = raw[7];
    h.width = little16(raw + 12);
    h.height = little16(raw + 14);
    h.bits = raw[16];
    h.descriptor = raw[17];
    if (!valid(h))
        return {};
    if (exceedsPictureLimit(QSize(h.width, h.height))) {
        *error = kTooBigReason;
        return {};
    }
    // At best a run-length packet of two bytes stands for 128 pixels of one byte each.
    constexpr double kBestPixelsPerByte = 64;
    // A file too short for the pixel count even at that best ratio keeps the damaged reason,
    // before any pixel memory is taken.
    if (tooSmallForClaim({ QSize(h.width, h.height), kBestPixelsPerByte }, file.size()))
        return {};
    if (!bytes.skip(h.idLength))
        return {};

    const bool alphaBit = h.attributeBits() > 0;
    std::vector<QRgb> map;
    if (h.mapType == 1) {
        // 15 and 16 bits take 2 bytes, 24 take 3, 32 take 4, the most `entry` holds.
        const int entryBytes = (h.mapBits + 7) / 8;
        map.resize(size_t(h.mapLength));
        uchar entry[4];
        for (QRgb& value : map) {
            if (!bytes.take(entry, entryBytes))
                return {};
            value = colour(entry, h.mapBits, alphaBit);
        }
    }
    // Alpha follows the bits that carry colour: the map entry's for kind 1, the pixel's for kind
    // 2, and 16-bit grey, whose second byte is alpha. 24-bit true colour, say, gets RGB32.
    const bool alpha = h.kind() == 1 ? h.mapBits == 32 || (h.mapBits == 16 && alphaBit)
        : h.kind() == 2              ? h.bits == 32 || (h.bits == 16 && alphaBit)
                                     : h.bits == 16;
    QImage image = allocatePicture(QSize(h.width, h.height),
        alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull()) {
        *error = kTooBigReason;
        return {};
    }

    const int pixelBytes = (h.bits + 7) / 8;
    const auto pixel = [&](const uchar* value) -> QRgb {
        switch (h.kind()) {
        case 1: {
            // Indices count from mapFirst; one below it wraps to a huge size_t, so it and any
            // index past the map's end come out opaque black.
            const size_t index = size_t((h.bits == 16 ? little16(value) : value[0]) - h.mapFirst);
            return index < map.size() ? map[index] : qRgb(0, 0, 0);
        }
        case 2:
            return colour(value, h.bits, alphaBit);
        default:
            // Grey repeats its first byte in all three channels; 16-bit grey takes alpha from its
            // second byte.
            return qPremultiply(qRgba(value[0], value[0], value[0], h.bits == 16 ? value[1] : 255));
        }
    };
    // Pixel i of the file, in the order it stores them, lies here.
    const bool rightToLeft = h.descriptor & 0x10;
    const bool topToBottom = h.descriptor & 0x20;
    // The default origin is bottom-left: with width 10 and height 7, i = 12 is row 1, column 2,
    // landing on scanline 5 at column 2, or at column 7 when rightToLeft.
    const auto place = [&](qint64 i) -> QRgb& {
        const int row = int(i / h.width);
        const int column = int(i % h.width);
        auto* line
            = reinterpret_cast<QRgb*>(image.scanLine(topToBottom ? row : h.height - 1 - row));
        return line[rightToLeft ? h.width - 1 - column : column];
    };

    // qint64, as 65535 × 65535 overflows int.
    const qint64 total = qint64(h.width) * h.height;
    qint64 done = 0;
    uchar value[4];
    // One packet per pass, or one pixel in an uncompressed file; cancellation is checked every
    // 4096 packets.
    for (int packets = 1; done < total; ++packets) {
        if (cancel && packets % 4096 == 0 && cancel->load(std::memory_order_relaxed)) {
            *error = kCannotOpenReason;
            return {};
        }
        int count = 1;
        bool repeat = false;
        if (h.runLength()) {
            uchar packet;
            if (!bytes.take(&packet, 1))
                break;
            // The low seven bits hold count − 1, so 1 to 128 pixels; the high bit marks a repeat
            // packet carrying a single pixel value.
            count = (packet & 0x7f) + 1;
            repeat = packet & 0x80;
        }
        if (repeat && !bytes.take(value, pixelBytes))
            break;
        const QRgb repeated = repeat ? pixel(value) : 0;
        bool ended = false;
        // Stopping at `total` drops the rest of a packet that runs past the picture; pixels placed
        // before the file ends mid-packet stay.
        for (int k = 0; k < count && done < total; ++k) {
            if (!repeat && !bytes.take(value, pixelBytes)) {
                ended = true;
                break;
            }
            place(done++) = repeat ? repeated : pixel(value);
        }
        if (ended)
            break;
    }
    // Cut short: the pixels never reached, to the end of their row and then whole rows.
    for (; done < total && done % h.width != 0; ++done)
        place(done) = kNeverReached;
    // `done` now sits at a row start; place(done) is column 0, or column width − 1 when
    // rightToLeft, so stepping back width − 1 reaches the scanline's first pixel.
    for (; done < total; done += h.width)
        std::fill_n(&place(done) - (rightToLeft ? h.width - 1 : 0), h.width, kNeverReached);
    error->clear();
    return image;
}
