// Writing hostile picture files.
#include "tests/support/hostile_files.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Two bytes, most significant first; the value is cut to 16 bits by the parameter type.
QByteArray bigEndian16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The low `bytes` bytes of `value`, least significant first; for example littleEndian(100, 3)
// gives 0x64, 0, 0. Bits above the fourth byte are dropped.
QByteArray littleEndian(quint32 value, int bytes)
{
    QByteArray result(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        result[i] = char((value >> (8 * i)) & 0xff);
    return result;
}

// The CRC-32 that PNG chunks carry, computed bit by bit without a table: each byte is folded into
// the low end, then eight shifts apply the reflected polynomial whenever the low bit is set.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    // The length counts only `data`, while the CRC covers the type and the data.
    return bigEndian32(quint32(data.size())) + type + data + bigEndian32(crc32(type + data));
}

// A JPEG marker segment: the marker, the length and `data`.
QByteArray segment(quint8 marker, const QByteArray& data)
{
    // The length field counts itself, 2 bytes, but not the 2-byte marker, so 10 bytes of data give
    // a length of 12.
    return QByteArray(1, '\xff') + char(marker) + bigEndian16(quint16(data.size() + 2)) + data;
}

QByteArray riffChunk(const QByteArray& type, const QByteArray& data)
{
    // The size field records the unpadded size, while odd-sized data gets one pad byte so the next
    // chunk starts on an even offset.
    QByteArray chunk = type + littleEndian(quint32(data.size()), 4) + data;
    if (data.size() % 2 != 0)
        chunk += '\0';
    return chunk;
}

} // namespace

QByteArray jpegWithEmptyScans(int side, int scans)
{
    QByteArray jpeg("\xff\xd8", 2);
    jpeg += segment(0xdb, QByteArray(1, '\0') + QByteArray(64, '\x01')); // a quantisation table
    // Progressive (SOF2), 8 bits, one component sampled 1 × 1 with table 0.
    jpeg += segment(0xc2,
        QByteArray(1, '\x08') + bigEndian16(quint16(side)) + bigEndian16(quint16(side))
            + QByteArray("\x01\x01\x11\x00", 4));
    // A DC and an AC table of one code each (the AC one an end-of-band run of 2^14 blocks).
    QByteArray oneCode(16, '\0');
    oneCode[0] = 1;
    jpeg += segment(0xc4,
        QByteArray(1, '\x00') + oneCode + QByteArray(1, '\0') + QByteArray(1, '\x10') + oneCode
            + QByteArray(1, '\xe0'));
    // Component 1, tables 0 and 0, coefficients 1 to 63, no successive approximation.
    const QByteArray scan = segment(0xda, QByteArray("\x01\x01\x00\x01\x3f\x00", 6));
    // Every scan is the same segment, so the file grows by only 8 bytes a scan while each scan
    // still asks for a pass over all blocks.
    for (int i = 0; i < scans; ++i)
        jpeg += scan;
    return jpeg + QByteArray("\xff\xd9", 2);
}

QByteArray jpegWithComments(const QByteArray& jpeg, int count, bool afterPicture)
{
    const QByteArray comment = segment(0xfe, QByteArray("a comment!", 10));
    QByteArray comments;
    // Each comment segment is 2 marker bytes, 2 length bytes and 10 bytes of text, so 14 bytes a
    // segment.
    comments.reserve(qsizetype(count) * comment.size());
    for (int i = 0; i < count; ++i)
        comments += comment;
    // Expects `jpeg` to start with the 2-byte start marker and end with the 2-byte end marker:
    // left(size - 2) drops the end marker so the comments go in just before it.
    if (afterPicture)
        return jpeg.left(jpeg.size() - 2) + comments + jpeg.right(2);
    return jpeg.left(2) + comments + jpeg.mid(2);
}

QByteArray jpegDeclaring(QByteArray jpeg, quint16 width, quint16 height)
{
    // Stops at the first baseline or progressive frame header. The bound keeps the writes at i + 5
    // to i + 8 inside the array. After the marker and the 2-byte length come the precision byte,
    // then the height and then the width.
    for (qsizetype i = 2; i + 9 < jpeg.size(); ++i) {
        if (quint8(jpeg[i]) == 0xff
            && (quint8(jpeg[i + 1]) == 0xc0 || quint8(jpeg[i + 1]) == 0xc2)) {
            qToBigEndian(height, jpeg.data() + i + 5);
            qToBigEndian(width, jpeg.data() + i + 7);
            break;
        }
    }
    return jpeg;
}

QString writeSparsePng(const QString& path, quint32 side, qint64 bytes)
{
    const QByteArray header = bigEndian32(side) + bigEndian32(side)
        + QByteArray("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter, no interlace
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    const QByteArray start = QByteArrayLiteral("\x89PNG\r\n\x1a\n") + pngChunk("IHDR", header);
    // resize() pads the file with zeros up to `bytes`. A `bytes` smaller than the signature and
    // header would cut them short instead.
    if (file.write(start) != start.size() || !file.resize(bytes))
        return {};
    return path;
}

QByteArray webpCanvasAroundOnePixel(int side)
{
    QImage pixel(1, 1, QImage::Format_ARGB32);
    pixel.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "webp");
    writer.setQuality(100); // lossless: a VP8L chunk
    writer.write(pixel);
    // Skips the 12-byte RIFF header ("RIFF", the 4-byte size and "WEBP") that the writer put
    // first, keeping the chunk that holds the pixel.
    const QByteArray frame = buffer.data().mid(12); // the chunk after "RIFF", size and "WEBP"
    constexpr char kAnimation = 0x02;
    // The canvas width and height are stored minus one in 24 bits each, so side 16384 is written
    // as 16383, and `side` may go up to 2^24.
    const QByteArray extended = QByteArray(1, kAnimation) + QByteArray(3, '\0')
        + littleEndian(quint32(side - 1), 3) + littleEndian(quint32(side - 1), 3);
    const QByteArray animation = littleEndian(0, 4) + littleEndian(0, 2); // background, loops
    // At (0, 0), 1 × 1, 100 ms, then the frame's own chunk.
    const QByteArray animationFrame = littleEndian(0, 3) + littleEndian(0, 3) + littleEndian(0, 3)
        + littleEndian(0, 3) + littleEndian(100, 3) + QByteArray(1, '\0') + frame;
    const QByteArray body = QByteArray("WEBP") + riffChunk("VP8X", extended)
        + riffChunk("ANIM", animation) + riffChunk("ANMF", animationFrame);
    // The RIFF size counts everything after itself, including the "WEBP" tag at the start of
    // `body`.
    return QByteArray("RIFF") + littleEndian(quint32(body.size()), 4) + body;
}

QByteArray mngFrameAroundOnePixel(quint32 side)
{
    // Frame width and height, ticks a second, layers, frames, play time, simplicity profile.
    const QByteArray header = bigEndian32(side) + bigEndian32(side) + bigEndian32(1)
        + bigEndian32(0) + bigEndian32(1) + bigEndian32(0) + bigEndian32(1);
    // qCompress puts a 4-byte big-endian length in front of its zlib stream; mid(4) drops it,
    // leaving the stream an IDAT holds. The four zero bytes are the row's filter byte and the
    // three RGB bytes of the single pixel.
    return QByteArray("\x8aMNG\r\n\x1a\n", 8) + pngChunk("MHDR", header)
        + pngChunk("IHDR", bigEndian32(1) + bigEndian32(1) + QByteArray("\x08\x02\0\0\0", 5))
        + pngChunk("IDAT", qCompress(QByteArray(4, '\0')).mid(4)) + pngChunk("IEND", {})
        + pngChunk("MEND", {});
}

QByteArray gifScreenAroundOnePixel(quint16 side)
{
    QByteArray size(4, '\0');
    // The same `side` is written twice, little-endian, as the logical screen's width and height.
    qToLittleEndian(side, size.data());
    qToLittleEndian(side, size.data() + 2);
    return QByteArray("GIF89a", 6) + size + QByteArray("\x80\x00\x00\xff\x00\x00\x00\x00\xff", 9)
        + QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00", 9)
        + QByteArray("\x00\x02\x02\x4c\x01\x00;", 7);
}

QByteArray bmpEndingAtOnce(qint32 side)
{
    const QByteArray palette(256 * 4, '\0');
    const QByteArray data("\x00\x01", 2); // end of the picture
    // Header size, width, height, planes, 8 bits a pixel, RLE8, data size, resolution, colours.
    const QByteArray info = littleEndian(40, 4) + littleEndian(quint32(side), 4)
        + littleEndian(quint32(side), 4) + littleEndian(1, 2) + littleEndian(8, 2)
        + littleEndian(1, 4) + littleEndian(quint32(data.size()), 4) + littleEndian(2835, 4)
        + littleEndian(2835, 4) + littleEndian(256, 4) + littleEndian(0, 4);
    // The data starts after the 14-byte file header, the 40-byte info header and the 1024-byte
    // palette, at offset 1078, so the file is 1080 bytes.
    const quint32 offset = 14 + quint32(info.size() + palette.size());
    return QByteArray("BM") + littleEndian(offset + quint32(data.size()), 4) + littleEndian(0, 4)
        + littleEndian(offset, 4) + info + palette + data;
}

QByteArray xbmWithOneByte(int side)
{
    // Both %1 take `side`, so width and height are equal, while the bits array holds a single
    // byte.
    return QStringLiteral(
        "#define x_width %1\n#define x_height %1\nstatic char x_bits[] = {0x00};\n")
        .arg(side)
        .toLatin1();
}

// m_thread is declared last, so the paths, mutex, condition variable and flags already exist when
// the thread starts running watch().
PipeRescuer::PipeRescuer(QStringList paths, std::chrono::milliseconds after)
    : m_paths(std::move(paths))
    , m_thread([this, after] { watch(after); })
{
}

// Setting m_stop under the mutex before notifying keeps the watcher from missing the wake-up.
// join() waits out at most one pass over the paths.
PipeRescuer::~PipeRescuer()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_stopped.notify_all();
    m_thread.join();
}

void PipeRescuer::watch(std::chrono::milliseconds after)
{
    std::unique_lock lock(m_mutex);
    // First waits `after`; a destructor call during that wait ends the thread without a single
    // open.
    if (m_stopped.wait_for(lock, after, [this] { return m_stop; }))
        return;
    do {
        for (const QString& path : m_paths) {
            // Opens only when someone has the pipe open for reading (or waits to), and never waits.
            const int fd
                = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                // The mutex is held during the pass, which is safe to do because the open never
                // blocks.
                m_rescued = true;
                ::close(fd);
            }
        }
    } while (!m_stopped.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stop; }));
}
