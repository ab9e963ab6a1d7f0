// Decoding JPEG photos with libjpeg directly: two threads at full size, one at a reduced size.
// POSIX only (open, fstat, pread): see docs/portability.md.
#include "picture/jpeg_decoder.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <jpeglib.h>
#include <sys/mman.h>

#include <jerror.h>
#include <sys/stat.h>
#include <unistd.h>

#include "picture/jpeg_support.h"
#include "picture/picture_claims.h"
#include "picture/picture_headers.h"
#include "picture/picture_loader.h"
#include "picture/regular_file.h"
#include "picture/scan_lines.h"

namespace {

// The split between the two threads. The thread that starts lower entropy-decodes every row
// above its part as well, so the top thread takes the larger share: with E the entropy
// decoding of the whole picture and R the rest of the work (transform, upsampling, colour),
// both finish together when the top share is (E + R) / (E + 2R). E grows with the compressed
// bytes and R with the pixels; on this machine a 24-megapixel q90 photo of 0.48 bytes a pixel
// finishes first near a share of 0.77, which the ratio below reproduces.
constexpr double kEntropyPerBytePerPixel = 4.9; // E / R for one compressed byte per pixel
constexpr double kLeastTopShare = 0.5;
constexpr double kMostTopShare = 0.85;

// What Qt's reader attaches to the picture besides its pixels, and the sizes.
struct Extras {
    QSize size;
    QSize outputSize; // the size decoded at the pass's scale
    JpegMarkers markers;
};

// What the two passes of a split decode share. The top pass, once through its own rows, takes
// over the end of the bottom pass's rows when the bottom pass lags behind (it got less of the
// processors than planned): it skips to a row below the bottom pass's position and decodes
// from there to the end, while the bottom pass stops at that row.
struct Sharing {
    std::mutex mutex;
    int bottomLimit = 0; // the bottom pass stops at this row
    int bottomClaimed = 0; // the bottom pass has begun every row above this one
    int bottomStartRow = -1; // where and when the bottom pass began to decode
    std::chrono::steady_clock::time_point bottomStart;
    double skipCost = 0.6; // skipping a row as a share of decoding it
    int forcedTakeover = -1; // the row the top pass takes over from, fixed in advance (tests)
};

// One pass of libjpeg over the file: the header alone (`extras` set), or rows [first, last)
// written into `bits`.
struct Pass {
    const uchar* data = nullptr; // the file in memory, or
    size_t size = 0;
    int fd = -1; // the file read in pieces
    uchar* bits = nullptr;
    qsizetype bytesPerLine = 0;
    int first = 0;
    int last = 0;
    int scaleShift = 0; // decode at 1/2^scaleShift of the size
    const std::atomic<bool>* cancel = nullptr;
    // Bytes of the target whose pages this pass maps before it decodes (see prefault).
    uchar* prefaultBegin = nullptr;
    uchar* prefaultEnd = nullptr;
    Extras* extras = nullptr; // filled by the header pass
    // The picture halved once (see takeHalvedPicture), written as row pairs come out when
    // `halfBits` is set; `first` is then even.
    uchar* halfBits = nullptr;
    qsizetype halfBytesPerLine = 0;
    QSize halfSize;
    Sharing* sharing = nullptr; // set for both passes of a split decode
    bool bottom = false; // which of the two this pass is
    uchar* halfPrefaultBegin = nullptr; // the part of the halved copy this pass maps first
    uchar* halfPrefaultEnd = nullptr;
    bool ok = false;
};

// A libjpeg source that reads an open file in pieces with pread, so that two decoders share
// one descriptor and decoding starts before the whole file is read. Its end is an error: a
// file shorter than its data goes to Qt's reader, which shows what it could decode.
struct FileSource : jpeg_source_mgr {
    int fd = -1;
    off_t offset = 0;
    JOCTET buffer[64 * 1024];
};

extern "C" void startSource(j_decompress_ptr) { }

extern "C" boolean fillSource(j_decompress_ptr info)
{
    auto* source = static_cast<FileSource*>(info->src);
    ssize_t got = 0;
    do
        got = ::pread(source->fd, source->buffer, sizeof source->buffer, source->offset);
    while (got < 0 && errno == EINTR);
    if (got <= 0)
        ERREXIT(info, JERR_INPUT_EOF);
    source->offset += got;
    source->next_input_byte = source->buffer;
    source->bytes_in_buffer = size_t(got);
    return TRUE;
}

extern "C" void skipSource(j_decompress_ptr info, long count)
{
    auto* source = static_cast<FileSource*>(info->src);
    if (count <= 0)
        return;
    if (size_t(count) <= source->bytes_in_buffer) {
        source->next_input_byte += count;
        source->bytes_in_buffer -= size_t(count);
        return;
    }
    source->offset += off_t(size_t(count) - source->bytes_in_buffer);
    source->bytes_in_buffer = 0;
}

extern "C" void endSource(j_decompress_ptr) { }

// Makes `info` read the file open as `fd` from its start; the source lives in the
// decompressor's own memory pool, so that an error jump leaks nothing.
void useFileSource(j_decompress_ptr info, int fd)
{
    void* memory = info->mem->alloc_small(
        reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(FileSource));
    auto* source = new (memory) FileSource;
    source->init_source = startSource;
    source->fill_input_buffer = fillSource;
    source->skip_input_data = skipSource;
    source->resync_to_restart = jpeg_resync_to_restart;
    source->term_source = endSource;
    source->fd = fd;
    source->next_input_byte = nullptr;
    source->bytes_in_buffer = 0;
    info->src = source;
}

// Whether the decoder handles the file whose header `info` holds: a single-scan Huffman-coded
// YCbCr picture.
bool handled(const jpeg_decompress_struct& info)
{
    return !info.progressive_mode && !info.arith_code && info.num_components == 3
        && info.jpeg_color_space == JCS_YCbCr
        && !jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&info));
}

// Maps the pages of [begin, end) now. A new picture buffer takes a page fault for every 4 KB
// on its first write; most of the picture's rows belong to the top part, so left to the
// decoders the top thread would take most of them. Instead each thread maps half of the
// buffer before it decodes, without writing to it (the other thread may already be writing
// there). In pieces of 256 KB: one call over the whole range would hold the process's memory map
// lock throughout, stalling every other thread that maps memory (the main thread loading
// libraries, a thread starting) for tens of milliseconds; between pieces a cancelled decode
// stops. Where the kernel cannot do this (before Linux 5.14), the decoders take the faults as
// they write.
// NOLINTNEXTLINE(readability-non-const-parameter): the range is prepared for writing.
void prefault(uchar* begin, uchar* end, const std::atomic<bool>* cancel)
{
#if defined(MADV_POPULATE_WRITE)
    constexpr quintptr kPage = 4096;
    constexpr quintptr kPiece = quintptr(256) << 10;
    const quintptr last = quintptr(end) / kPage * kPage;
    for (quintptr first = (quintptr(begin) + kPage - 1) / kPage * kPage; first < last;
         first += kPiece) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return;
        // The page-aligned start is computed as a number; madvise takes it as an address.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        if (madvise(reinterpret_cast<void*>(first), size_t(std::min(kPiece, last - first)),
                MADV_POPULATE_WRITE)
            != 0)
            return;
    }
#else
    Q_UNUSED(begin);
    Q_UNUSED(end);
    Q_UNUSED(cancel);
#endif
}

// Called by the top pass when it reaches `row`, the end of its own rows, `started` being
// when it began decoding: the row from which it decodes the rest of the picture (skipping up to
// it), or `height` when the bottom pass will finish about as soon on its own. The row is
// chosen so that both passes end together at the speeds they showed so far; the bottom pass
// then stops there.
int takeoverRow(
    Sharing& sharing, int row, int height, std::chrono::steady_clock::time_point started)
{
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard lock(sharing.mutex);
    int from = height;
    if (sharing.forcedTakeover >= 0) {
        from = sharing.forcedTakeover;
    } else if (sharing.bottomStartRow < 0) {
        from = row; // the bottom pass has not even begun to decode: the top pass does it all
    } else {
        const double topMs = std::chrono::duration<double, std::milli>(now - started).count();
        const double bottomMs
            = std::chrono::duration<double, std::milli>(now - sharing.bottomStart).count();
        const int bottomRows = sharing.bottomClaimed - sharing.bottomStartRow;
        if (topMs > 0 && bottomMs > 0 && bottomRows > 0 && row > 0) {
            // Milliseconds a row: the top pass decoding, the bottom pass decoding.
            const double top = topMs / row;
            const double bottom = bottomMs / bottomRows;
            // Rows [b, m) at `bottom` each take as long as skipping [row, m) and decoding
            // [m, height) at `top`.
            const double b = sharing.bottomClaimed;
            const double m = (b * bottom + (height - row * sharing.skipCost) * top)
                / (bottom + (1 - sharing.skipCost) * top);
            if (m < height - 2 * 16)
                from = int(m);
        }
    }
    // Even, so that row pairs stay whole for the halved copy; below every row the bottom pass
    // has begun.
    from = std::max({ from, sharing.bottomClaimed, row });
    from += from % 2;
    if (from >= height)
        return height;
    sharing.bottomLimit = from;
    return from;
}

// Runs `pass`; sets pass.ok when it went through without an error or a warning. Keeps no
// C++ object with a destructor between the jump target and the libjpeg calls.
void run(Pass& pass)
{
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    // Damaged or truncated files (a warning) go to Qt's reader, which decodes and reports them
    // its own way.
    JpegErrors errors;
    useJpegErrors(info, errors);
    pass.ok = false;
    prefault(pass.prefaultBegin, pass.prefaultEnd, pass.cancel);
    prefault(pass.halfPrefaultBegin, pass.halfPrefaultEnd, pass.cancel);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return;
    }
    jpeg_create_decompress(&info);
    if (pass.fd >= 0)
        useFileSource(&info, pass.fd);
    else
        jpeg_mem_src(&info, pass.data, static_cast<unsigned long>(pass.size));
    if (pass.extras)
        saveJpegMarkers(&info);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !handled(info) || errors.warned) {
        jpeg_destroy_decompress(&info);
        return;
    }
    if (pass.scaleShift > 0) {
        info.scale_num = 1;
        info.scale_denom = 1u << pass.scaleShift;
    }
    if (pass.extras) {
        pass.extras->size = QSize(int(info.image_width), int(info.image_height));
        pass.extras->markers = readJpegMarkers(info);
        jpeg_calc_output_dimensions(&info);
        pass.extras->outputSize = QSize(int(info.output_width), int(info.output_height));
        pass.ok = true;
        jpeg_destroy_decompress(&info);
        return;
    }

    // Qt's reader keeps the library's defaults here: the accurate integer DCT and fancy
    // upsampling. Four bytes a pixel in memory order B, G, R, 0xff are RGB32 on this machine.
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    const int height = int(info.output_height);
    if (info.output_components != 4 || pass.last > height) {
        jpeg_destroy_decompress(&info);
        return;
    }
    if (pass.first > 0 && int(jpeg_skip_scanlines(&info, JDIMENSION(pass.first))) != pass.first) {
        jpeg_destroy_decompress(&info);
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    int last = pass.last; // the bottom pass's end may move up when the top pass takes over
    int halved = pass.first;
    bool tookOver = false;
    constexpr int kBatch = 16;
    JSAMPROW rows[kBatch];
    for (;;) {
        const int y = int(info.output_scanline);
        if (pass.bottom) {
            const std::lock_guard lock(pass.sharing->mutex);
            last = pass.sharing->bottomLimit;
            if (y < last) {
                if (pass.sharing->bottomStartRow < 0) {
                    pass.sharing->bottomStartRow = y;
                    pass.sharing->bottomStart = std::chrono::steady_clock::now();
                }
                pass.sharing->bottomClaimed = std::min(y + kBatch, last);
            }
        } else if (y == last && pass.sharing && !tookOver) {
            tookOver = true;
            const int from = takeoverRow(*pass.sharing, y, height, started);
            if (from < height) {
                if (from > y && int(jpeg_skip_scanlines(&info, JDIMENSION(from - y))) != from - y)
                    break;
                last = height;
                halved = from;
                continue;
            }
        }
        if (y >= last || errors.warned
            || (pass.cancel && pass.cancel->load(std::memory_order_relaxed)))
            break;
        const int count = std::min(kBatch, last - y);
        for (int i = 0; i < count; ++i)
            rows[i] = pass.bits + qsizetype(y + i) * pass.bytesPerLine;
        if (jpeg_read_scanlines(&info, rows, JDIMENSION(count)) == 0)
            break;
        // Each pair of rows is halved while it is still in the cache.
        for (; pass.halfBits && halved + 2 <= int(info.output_scanline)
             && halved / 2 < pass.halfSize.height();
             halved += 2) {
            halveScanLines(
                reinterpret_cast<const quint32*>(pass.bits + qsizetype(halved) * pass.bytesPerLine),
                reinterpret_cast<const quint32*>(
                    pass.bits + qsizetype(halved + 1) * pass.bytesPerLine),
                reinterpret_cast<quint32*>(
                    pass.halfBits + qsizetype(halved / 2) * pass.halfBytesPerLine),
                pass.halfSize.width());
        }
    }
    const bool complete = int(info.output_scanline) == last;
    if (complete && last == height)
        jpeg_finish_decompress(&info); // reads to the end, where Qt's reader may warn
    else
        jpeg_abort_decompress(&info);
    pass.ok = complete && !errors.warned;
    jpeg_destroy_decompress(&info);
}

// E / R (see kEntropyPerBytePerPixel) for a picture of `size` compressed into `bytes` bytes.
double entropyRatio(QSize size, qint64 bytes)
{
    return kEntropyPerBytePerPixel * double(bytes) / (double(size.width()) * double(size.height()));
}

// Skipping a row (its entropy decoding) as a share of decoding it.
double skipCost(QSize size, qint64 bytes)
{
    const double entropy = entropyRatio(size, bytes);
    return entropy / (entropy + 1);
}

// The split row for a picture of `size` compressed into `bytes` bytes, or 0 for one thread.
int automaticSplit(QSize size, qint64 bytes)
{
    const double pixels = double(size.width()) * double(size.height());
    if (pixels < double(kSplitMinimumPixels) || std::thread::hardware_concurrency() < 2)
        return 0;
    const double entropy = entropyRatio(size, bytes);
    const double share = std::clamp((entropy + 1) / (entropy + 2), kLeastTopShare, kMostTopShare);
    constexpr int kGroup = 16; // the tallest row group of a JPEG (2 × 8 rows)
    const int row = int(size.height() * share) / kGroup * kGroup;
    return std::clamp(row, 1, size.height() - 1);
}

// Rows of one decode written into `bits` (the picture's size in `extras`), on two threads when
// `splitRow` says so, with the halved copy in `*half` when one is made. True when every row was
// decoded without a warning.
bool decodeRows(const Pass& header, const Extras& extras, qint64 bytes, int splitRow, int takeover,
    const std::atomic<bool>* cancel, uchar* bits, qsizetype bytesPerLine, QImage* half)
{
    const int height = extras.size.height();
    if (splitRow == kAutomaticSplit)
        splitRow = automaticSplit(extras.size, bytes);
    splitRow = std::clamp(splitRow, 0, height);

    Sharing sharing;
    Pass top = header;
    top.extras = nullptr;
    top.bits = bits;
    top.bytesPerLine = bytesPerLine;
    top.cancel = cancel;
    top.first = 0;
    top.last = splitRow > 0 ? splitRow : height;
    Pass bottom = top;
    bottom.first = splitRow;
    bottom.last = height;
    const bool split = splitRow > 0 && splitRow < height;

    // A photo shown whole is rendered from its halved copy: making it from rows that were just
    // decoded spares reading the whole picture again afterwards.
    QImage halved;
    const qint64 pixels = qint64(extras.size.width()) * height;
    if (half && height >= 2 && (split ? splitRow % 2 == 0 : pixels >= kSplitMinimumPixels))
        halved = allocatePicture(
            QSize(extras.size.width() >> 1, extras.size.height() >> 1), QImage::Format_RGB32);
    if (!halved.isNull()) {
        top.halfBits = halved.bits();
        top.halfBytesPerLine = halved.bytesPerLine();
        top.halfSize = halved.size();
    }
    if (!split) {
        run(top);
        if (top.ok && half)
            *half = std::move(halved);
        return top.ok;
    }

    uchar* const middle = bits + qsizetype(height / 2) * bytesPerLine;
    top.prefaultBegin = bits;
    top.prefaultEnd = middle;
    bottom.prefaultBegin = middle;
    bottom.prefaultEnd = bits + qsizetype(height) * bytesPerLine;
    if (!halved.isNull()) {
        bottom.halfBits = top.halfBits;
        bottom.halfBytesPerLine = top.halfBytesPerLine;
        bottom.halfSize = top.halfSize;
        uchar* const halfMiddle
            = top.halfBits + qsizetype(halved.height() / 2) * top.halfBytesPerLine;
        top.halfPrefaultBegin = top.halfBits;
        top.halfPrefaultEnd = halfMiddle;
        bottom.halfPrefaultBegin = halfMiddle;
        bottom.halfPrefaultEnd = top.halfBits + qsizetype(halved.height()) * top.halfBytesPerLine;
    }
    top.sharing = &sharing;
    bottom.sharing = &sharing;
    bottom.bottom = true;
    sharing.bottomLimit = height;
    sharing.bottomClaimed = splitRow;
    sharing.skipCost = skipCost(extras.size, bytes);
    if (takeover > splitRow && takeover < height) {
        sharing.forcedTakeover = takeover + takeover % 2;
        sharing.bottomLimit = sharing.forcedTakeover;
    }
    std::thread second;
    try {
        second = std::thread([&bottom] { run(bottom); });
    } catch (const std::system_error&) {
        run(bottom); // no thread to be had: one after the other
    }
    run(top);
    if (second.joinable())
        second.join();
    if (!top.ok || !bottom.ok)
        return false;
    if (half)
        *half = std::move(halved);
    return true;
}

// Reads the header through `source`; nothing when the decoder does not handle the file or the
// picture is over the allocation limit.
std::optional<Extras> readHeader(const Pass& source, int scaleShift = 0)
{
    Extras extras;
    Pass header = source;
    header.extras = &extras;
    header.scaleShift = scaleShift;
    run(header);
    if (!header.ok || extras.size.isEmpty() || exceedsPictureLimit(extras.size))
        return std::nullopt;
    return extras;
}

// decodeJpeg over the file that `source` reads (its data or its descriptor), `bytes` long.
QImage decode(const Pass& source, qint64 bytes, int splitRow, int takeover,
    const std::atomic<bool>* cancel, QImage* half)
{
    if (half)
        *half = QImage();
    const std::optional<Extras> extras = readHeader(source);
    if (!extras)
        return {};
    QImage image = allocatePicture(extras->size, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    if (!decodeRows(source, *extras, bytes, splitRow, takeover, cancel, image.bits(),
            image.bytesPerLine(), half))
        return {};
    applyJpegMarkers(image, extras->markers);
    return image;
}

// Whether the JPEG that `read` reads, `bytes` long, is one to decode: within the limits on
// scans and markers that keep libjpeg from working for minutes, and long enough for the picture it
// declares.
bool plausibleJpeg(const ReadAt& read, qint64 bytes)
{
    const JpegOutline outline = walkJpeg(read, JpegWalk::Header);
    return outline.withinLimits && !tooSmallForClaim(jpegClaim(outline), bytes);
}

// Reads `bytes` as ReadAt reads a file.
ReadAt memoryReader(QByteArrayView bytes)
{
    return [bytes](qint64 offset, char* data, qint64 length) -> qint64 {
        if (offset < 0 || offset >= bytes.size())
            return 0;
        const qint64 count = std::min(length, bytes.size() - offset);
        std::memcpy(data, bytes.data() + offset, size_t(count));
        return count;
    };
}

// An open JPEG file: its descriptor and byte count, when it begins like a JPEG and is one to
// decode. Only a regular file is opened, so that a named pipe never holds the caller.
class JpegFileHandle {
public:
    explicit JpegFileHandle(const QString& path)
        : m_fd(openRegularFile(path))
    {
        struct stat status;
        uchar magic[2] = { 0, 0 };
        if (m_fd < 0 || ::fstat(m_fd, &status) != 0 || status.st_size < 4
            || ::pread(m_fd, magic, 2, 0) != 2 || magic[0] != 0xff || magic[1] != 0xd8)
            return;
        const int fd = m_fd;
        const ReadAt read = [fd](qint64 offset, char* data, qint64 length) -> qint64 {
            ssize_t got = 0;
            do
                got = ::pread(fd, data, size_t(length), off_t(offset));
            while (got < 0 && errno == EINTR);
            return got;
        };
        if (plausibleJpeg(read, qint64(status.st_size)))
            m_bytes = qint64(status.st_size);
    }
    ~JpegFileHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    JpegFileHandle(const JpegFileHandle&) = delete;
    JpegFileHandle& operator=(const JpegFileHandle&) = delete;

    bool isJpeg() const { return m_bytes > 0; }
    qint64 bytes() const { return m_bytes; }
    Pass source() const
    {
        Pass pass;
        pass.fd = m_fd;
        return pass;
    }

private:
    int m_fd;
    qint64 m_bytes = 0;
};

} // namespace

QImage decodeJpeg(QByteArrayView bytes, int splitRow, const std::atomic<bool>* cancel, QImage* half)
{
    if (half)
        *half = QImage();
    if (bytes.size() < 4 || uchar(bytes[0]) != 0xff || uchar(bytes[1]) != 0xd8
        || !plausibleJpeg(memoryReader(bytes), bytes.size()))
        return {};
    Pass source;
    source.data = reinterpret_cast<const uchar*>(bytes.data());
    source.size = size_t(bytes.size());
    return decode(source, bytes.size(), splitRow, -1, cancel, half);
}

QImage decodeJpegWithTakeover(QByteArrayView bytes, int splitRow, int takeoverRow, QImage* half)
{
    if (half)
        *half = QImage();
    if (bytes.size() < 4 || uchar(bytes[0]) != 0xff || uchar(bytes[1]) != 0xd8
        || !plausibleJpeg(memoryReader(bytes), bytes.size()))
        return {};
    Pass source;
    source.data = reinterpret_cast<const uchar*>(bytes.data());
    source.size = size_t(bytes.size());
    return decode(source, bytes.size(), splitRow, takeoverRow, nullptr, half);
}

QImage decodeJpegFile(
    const QString& path, int splitRow, const std::atomic<bool>* cancel, QImage* half)
{
    if (half)
        *half = QImage();
    const JpegFileHandle file(path);
    if (!file.isJpeg())
        return {};
    return decode(file.source(), file.bytes(), splitRow, -1, cancel, half);
}

bool decodeJpegFileInto(const QString& path, uchar* bits, qsizetype bytesPerLine, QSize size,
    int splitRow, const std::atomic<bool>* cancel, QImage* half)
{
    if (half)
        *half = QImage();
    const JpegFileHandle file(path);
    if (!file.isJpeg())
        return false;
    const std::optional<Extras> extras = readHeader(file.source());
    if (!extras || extras->size != size)
        return false;
    return decodeRows(
        file.source(), *extras, file.bytes(), splitRow, -1, cancel, bits, bytesPerLine, half);
}

QSize jpegFileSize(const QString& path)
{
    const JpegFileHandle file(path);
    if (!file.isJpeg())
        return {};
    const std::optional<Extras> extras = readHeader(file.source());
    return extras ? extras->size : QSize();
}

QImage decodeJpegFileReduced(const QString& path, int shift, const std::atomic<bool>* cancel)
{
    if (shift < 1 || shift > 3)
        return {};
    const JpegFileHandle file(path);
    if (!file.isJpeg())
        return {};
    const std::optional<Extras> extras = readHeader(file.source(), shift);
    if (!extras || extras->outputSize.isEmpty())
        return {};
    QImage image = allocatePicture(extras->outputSize, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    Pass pass = file.source();
    pass.scaleShift = shift;
    pass.bits = image.bits();
    pass.bytesPerLine = image.bytesPerLine();
    pass.cancel = cancel;
    pass.first = 0;
    pass.last = extras->outputSize.height();
    run(pass);
    if (!pass.ok)
        return {};
    applyJpegMarkers(image, extras->markers);
    return image;
}
