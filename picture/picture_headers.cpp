// Reading the headers of PNG, GIF and JPEG files.
#include "picture/picture_headers.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(Q_OS_UNIX)
#include <cerrno>

#include <unistd.h>
#endif

namespace {

constexpr char kSignature[8] = { '\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n' };
constexpr qint64 kChunkFrame = 12; // length, type and CRC around a chunk's data
constexpr quint32 kMaxChunkLength = 0x7fffffff;
constexpr int kCancelEvery = 1024; // chunks or markers between two looks at the cancel flag

// A file's bytes seen through a buffer that is read a block at a time, for walks that step
// forward through a file: small steps are served from the buffer, long ones read afresh.
class ByteWindow {
public:
    ByteWindow(const ReadAt& read, qint64 block)
        : m_read(read)
        , m_block(block)
    {
    }

    // Copies `length` bytes at `offset` to `data`; false when the file ends before them.
    bool read(qint64 offset, char* data, qint64 length)
    {
        if (!holds(offset, length) && !fill(offset, std::max(length, m_block)))
            return false;
        if (!holds(offset, length))
            return false;
        std::memcpy(data, m_buffer.data() + (offset - m_start), size_t(length));
        return true;
    }

    // The byte at `offset`; -1 past the end.
    int at(qint64 offset)
    {
        if (!holds(offset, 1) && (!fill(offset, m_block) || !holds(offset, 1)))
            return -1;
        return quint8(m_buffer[size_t(offset - m_start)]);
    }

    // The first offset from `offset` on that holds 0xff; -1 when the file ends before one.
    qint64 findMarkerByte(qint64 offset)
    {
        for (;;) {
            if (!holds(offset, 1) && (!fill(offset, m_block) || !holds(offset, 1)))
                return -1;
            const char* begin = m_buffer.data() + (offset - m_start);
            const size_t left = size_t(m_length - (offset - m_start));
            if (const void* found = std::memchr(begin, 0xff, left))
                return offset + (static_cast<const char*>(found) - begin);
            offset += qint64(left);
        }
    }

private:
    bool holds(qint64 offset, qint64 length) const
    {
        return offset >= m_start && offset + length <= m_start + m_length;
    }

    bool fill(qint64 offset, qint64 length)
    {
        m_buffer.resize(size_t(length));
        const qint64 got = m_read(offset, m_buffer.data(), length);
        m_start = offset;
        m_length = std::max<qint64>(got, 0);
        return got > 0;
    }

    const ReadAt& m_read;
    qint64 m_block;
    std::vector<char> m_buffer;
    qint64 m_start = 0;
    qint64 m_length = 0;
};

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// Whether a PNG chunk's type is four letters, and a critical one is one that decoders know
// (libpng refuses any other).
bool plausibleChunkType(const char* type)
{
    if (!std::all_of(type, type + 4, isLetter))
        return false;
    const bool critical = type[0] >= 'A' && type[0] <= 'Z';
    return !critical || std::memcmp(type, "IHDR", 4) == 0 || std::memcmp(type, "PLTE", 4) == 0
        || std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0;
}

// JPEG marker codes.
constexpr int kStartOfImage = 0xd8;
constexpr int kEndOfImage = 0xd9;
constexpr int kStartOfScan = 0xda;
constexpr int kTemporary = 0x01;

bool isRestart(int code)
{
    return code >= 0xd0 && code <= 0xd7;
}

// The frame markers SOF0 to SOF15, leaving out DHT (0xc4), JPG (0xc8) and DAC (0xcc).
bool isFrame(int code)
{
    return code >= 0xc0 && code <= 0xcf && code != 0xc4 && code != 0xc8 && code != 0xcc;
}

// Frames whose every component is coded once, in one scan or a few: baseline, extended and
// lossless, Huffman or arithmetic.
bool isSequential(int code)
{
    return code == 0xc0 || code == 0xc1 || code == 0xc3 || code == 0xc9 || code == 0xcb;
}

} // namespace

ReadAt readerOf(QFile& file)
{
    return [&file](qint64 offset, char* data, qint64 length) -> qint64 {
#if defined(Q_OS_UNIX)
        if (file.handle() >= 0) {
            ssize_t got = 0;
            do
                got = ::pread(file.handle(), data, size_t(length), off_t(offset));
            while (got < 0 && errno == EINTR);
            return got;
        }
#endif
        const qint64 position = file.pos();
        const qint64 got = file.seek(offset) ? file.read(data, length) : -1;
        file.seek(position);
        return got;
    };
}

bool pngChunksSound(QFile& file, const std::atomic<bool>* cancel, bool* cut)
{
    // A small block: with the 8 KB chunks most encoders write each header is a read of its own,
    // and reading all the data between headers would copy the whole file.
    const qint64 size = file.size();
    const ReadAt read = readerOf(file);
    ByteWindow bytes(read, 512);
    char header[8];
    if (!bytes.read(0, header, sizeof header)
        || std::memcmp(header, kSignature, sizeof header) != 0)
        return false;
    qint64 offset = sizeof kSignature;
    bool pixelsSeen = false;
    const auto cutShort = [cut] {
        if (cut)
            *cut = true;
        return true;
    };
    for (int chunks = 1; offset < size; ++chunks) {
        if (chunks > kMaxPngChunks || (chunks % kCancelEvery == 0 && cancelled(cancel)))
            return false;
        if (size - offset < qint64(sizeof header))
            return pixelsSeen && cutShort();
        if (!bytes.read(offset, header, sizeof header))
            return false;
        const quint32 length = qFromBigEndian<quint32>(header);
        const bool end = std::memcmp(header + 4, "IEND", 4) == 0;
        // Qt's reader accepts a final IEND that lacks its CRC, so that is no damage here.
        if (end && length == 0)
            return true;
        if (!plausibleChunkType(header + 4) || length > kMaxChunkLength)
            return false;
        const bool pixels = std::memcmp(header + 4, "IDAT", 4) == 0;
        pixelsSeen = pixelsSeen || pixels;
        if (qint64(length) > size - offset - kChunkFrame)
            return pixels && cutShort();
        offset += kChunkFrame + length;
        if (end)
            return true;
    }
    return true;
}

QSize gifScreenSize(QFile& file)
{
    // "GIF87a" or "GIF89a", then the screen's width and height, 16 bits each, little-endian, and
    // its flags. The signature is not required: a file named .gif goes to Qt's reader whatever its
    // first bytes.
    const ReadAt read = readerOf(file);
    ByteWindow bytes(read, 4096);
    char screen[11];
    if (!bytes.read(0, screen, sizeof screen))
        return {};
    int width = qFromLittleEndian<quint16>(screen + 6);
    int height = qFromLittleEndian<quint16>(screen + 8);
    // The global colour table, then blocks up to the first frame's descriptor. Extensions (0x21,
    // a label, then sub-blocks of a length byte and its data, up to an empty one) are stepped
    // over; anything else ends the walk, as it ends Qt's reader.
    const int flags = quint8(screen[10]);
    qint64 offset = 13 + ((flags & 0x80) != 0 ? qint64(3) << ((flags & 7) + 1) : 0);
    constexpr int kMaxSubBlocks = 1 << 16;
    for (int subBlocks = 0; subBlocks < kMaxSubBlocks;) {
        const int introducer = bytes.at(offset);
        if (introducer == ',') {
            char frame[8]; // left, top, width and height, 16 bits each
            if (!bytes.read(offset + 1, frame, sizeof frame))
                break;
            const int left = qFromLittleEndian<quint16>(frame);
            const int top = qFromLittleEndian<quint16>(frame + 2);
            const int frameWidth = qFromLittleEndian<quint16>(frame + 4);
            const int frameHeight = qFromLittleEndian<quint16>(frame + 6);
            // Qt's reader disbelieves a screen side over ten times the frame's (and over 16384
            // pixels's tenth), and takes the first frame's extent for such a side or a zero one.
            constexpr int kBelievedSide = 16384;
            if (width / 10 > std::max(frameWidth, kBelievedSide) || width == 0)
                width = left + frameWidth;
            if (height / 10 > std::max(frameHeight, kBelievedSide) || height == 0)
                height = top + frameHeight;
            break;
        }
        if (introducer != '!')
            break;
        offset += 2; // the introducer and the label
        int length = 0;
        do {
            length = bytes.at(offset);
            offset += 1 + std::max(length, 0);
            ++subBlocks;
        } while (length > 0 && subBlocks < kMaxSubBlocks);
        if (length < 0)
            break;
    }
    return { width, height };
}

JpegOutline walkJpeg(const ReadAt& read, JpegWalk extent, const std::atomic<bool>* cancel)
{
    JpegOutline outline;
    ByteWindow bytes(read, qint64(64) << 10);
    if (bytes.at(0) != 0xff || bytes.at(1) != kStartOfImage)
        return outline;
    int components = 0;
    qint64 offset = 2;
    for (int steps = 1;; ++steps) {
        if (steps % kCancelEvery == 0 && cancelled(cancel))
            return outline;
        // A marker: 0xff, any number of 0xff fill bytes, and its code. Whatever else stands
        // between two segments is skipped, as libjpeg does.
        offset = bytes.findMarkerByte(offset);
        int code = offset < 0 ? -1 : bytes.at(++offset);
        while (code == 0xff)
            code = bytes.at(++offset);
        ++offset;
        if (code < 0 || code == kEndOfImage) {
            outline.wholeFile = true;
            return outline;
        }
        if (code == 0 || code == kStartOfImage || code == kTemporary || isRestart(code))
            continue;
        const int high = bytes.at(offset);
        const int low = bytes.at(offset + 1);
        if (high < 0 || low < 0) {
            outline.wholeFile = true;
            return outline;
        }
        const qint64 length = high << 8 | low;
        if (code != kStartOfScan) {
            if (++outline.markers > kMaxJpegMarkers) {
                outline.withinLimits = false;
                return outline;
            }
            char frame[6];
            if (isFrame(code) && outline.frame == 0 && bytes.read(offset + 2, frame, 6)) {
                outline.frame = code;
                outline.size
                    = QSize(qFromBigEndian<quint16>(frame + 3), qFromBigEndian<quint16>(frame + 1));
                components = quint8(frame[5]);
            }
            offset += length;
            continue;
        }
        if (++outline.scans > kMaxJpegScans) {
            outline.withinLimits = false;
            return outline;
        }
        const int scanComponents = bytes.at(offset + 2);
        if (extent == JpegWalk::Header && outline.scans == 1 && isSequential(outline.frame)
            && scanComponents == components)
            return outline;
        // The scan's compressed data: a 0xff in it is followed by 0 (a stuffed byte) or by a
        // restart marker; anything else is the next marker.
        offset += length;
        for (;; ++steps) {
            if (steps % kCancelEvery == 0 && cancelled(cancel))
                return outline;
            offset = bytes.findMarkerByte(offset);
            int next = offset < 0 ? -1 : bytes.at(offset + 1);
            while (next == 0xff)
                next = bytes.at(++offset + 1);
            if (next < 0) {
                outline.wholeFile = true;
                return outline;
            }
            if (next != 0 && !isRestart(next))
                break;
            offset += 2;
        }
    }
}
