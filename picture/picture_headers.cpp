// Reading the headers of PNG and GIF files.
#include "picture/picture_headers.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace {

constexpr char kSignature[8] = { '\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n' };
constexpr qint64 kChunkFrame = 12; // length, type and CRC around a chunk's data
constexpr quint32 kMaxChunkLength = 0x7fffffff;

// Reads `length` bytes at `offset` without moving the file's position.
bool readAt(QFile& file, qint64 offset, char* data, qint64 length)
{
#if defined(Q_OS_UNIX)
    if (file.handle() >= 0) {
        qint64 done = 0;
        while (done < length) {
            const ssize_t got
                = ::pread(file.handle(), data + done, size_t(length - done), off_t(offset + done));
            if (got <= 0)
                return false;
            done += got;
        }
        return true;
    }
#endif
    const qint64 position = file.pos();
    const bool read = file.seek(offset) && file.read(data, length) == length;
    file.seek(position);
    return read;
}

} // namespace

bool pngChunksWithinFile(QFile& file, bool* cut)
{
    // One small read per chunk, at its header: the data between headers is never read. (Reading
    // through a window of several chunks copies the whole file instead, which costs as much.)
    const qint64 size = file.size();
    char header[8];
    if (!readAt(file, 0, header, sizeof header)
        || std::memcmp(header, kSignature, sizeof header) != 0)
        return false;
    qint64 offset = sizeof kSignature;
    while (offset < size) {
        if (size - offset < qint64(sizeof header) || !readAt(file, offset, header, sizeof header))
            return false;
        const quint32 length = qFromBigEndian<quint32>(header);
        const bool end = std::memcmp(header + 4, "IEND", 4) == 0;
        // Qt's reader accepts a final IEND that lacks its CRC, so that is no damage here.
        if (end && length == 0)
            return true;
        const bool pixels = std::memcmp(header + 4, "IDAT", 4) == 0;
        if (pixels && length <= kMaxChunkLength && qint64(length) > size - offset - kChunkFrame) {
            if (cut)
                *cut = true;
            return true;
        }
        if (length > kMaxChunkLength || qint64(length) > size - offset - kChunkFrame)
            return false;
        offset += kChunkFrame + length;
        if (end)
            return true;
    }
    return true;
}

QSize gifScreenSize(QFile& file)
{
    // "GIF87a" or "GIF89a", then the screen's width and height, 16 bits each, little-endian.
    char header[10];
    if (!readAt(file, 0, header, sizeof header) || std::memcmp(header, "GIF", 3) != 0)
        return {};
    return { qFromLittleEndian<quint16>(header + 6), qFromLittleEndian<quint16>(header + 8) };
}
