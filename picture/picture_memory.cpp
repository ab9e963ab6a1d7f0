// Memory for pixels.
#include "picture/picture_memory.h"

#include <QtNumeric>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <utility>

#if defined(Q_OS_UNIX)
#include <sys/mman.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "picture/parallel_work.h"

namespace {

// Below this many bytes the ordinary allocator serves pictures well enough.
constexpr qsizetype kOwnBufferThreshold = qsizetype(4) << 20;
constexpr size_t kPageSize = 4096;
constexpr size_t kHugePage = size_t(2) << 20;

quint64 physicalMemory()
{
#if defined(Q_OS_UNIX) && defined(_SC_PHYS_PAGES)
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return quint64(pages) * quint64(pageSize);
#endif
    return std::numeric_limits<quint64>::max();
}

// Freed picture buffers kept for the next picture of about the same size: stepping through a
// folder of photos then decodes into pages that are already mapped, instead of paying a page
// fault for every page of every new picture. At most kSpareBuffers buffers of at most
// kSpareBytes together: a huge picture's buffers go back to the system at once.
constexpr size_t kSpareBuffers = 2;
constexpr size_t kSpareBytes = size_t(256) << 20;

struct Buffer {
    void* data = nullptr;
    size_t length = 0;
};

class SpareBuffers {
public:
    // A kept buffer of at least `length` bytes and at most a quarter more, or none.
    Buffer take(size_t length)
    {
        const std::lock_guard lock(m_mutex);
        for (Buffer& buffer : m_buffers) {
            if (buffer.data && buffer.length >= length && buffer.length - length <= length / 4)
                return std::exchange(buffer, Buffer {});
        }
        return {};
    }

    // Keeps `freed` in place of an empty slot or of a smaller buffer while all kept buffers
    // stay within kSpareBytes; frees what is not kept.
    void give(Buffer freed)
    {
        {
            const std::lock_guard lock(m_mutex);
            Buffer* smallest = std::min_element(std::begin(m_buffers), std::end(m_buffers),
                [](const Buffer& a, const Buffer& b) { return a.length < b.length; });
            size_t kept = 0;
            for (const Buffer& buffer : m_buffers)
                kept += buffer.length;
            if (smallest->length < freed.length
                && kept - smallest->length + freed.length <= kSpareBytes)
                std::swap(*smallest, freed);
        }
        std::free(freed.data);
    }

    // Frees the kept buffers longer than `longest` bytes; returns how many bytes were freed.
    size_t dropLongerThan(size_t longest)
    {
        Buffer dropped[kSpareBuffers];
        size_t freed = 0;
        {
            const std::lock_guard lock(m_mutex);
            for (size_t i = 0; i < kSpareBuffers; ++i) {
                if (m_buffers[i].length > longest) {
                    freed += m_buffers[i].length;
                    dropped[i] = std::exchange(m_buffers[i], Buffer {});
                }
            }
        }
        for (const Buffer& buffer : dropped)
            std::free(buffer.data);
        return freed;
    }

private:
    std::mutex m_mutex;
    Buffer m_buffers[kSpareBuffers];
};

SpareBuffers& spareBuffers()
{
    // Never destroyed: a picture released during the program's exit still finds it.
    static auto* spare = new SpareBuffers;
    return *spare;
}

// The cleanup function of a picture buffer; `info` is its Buffer.
void releaseBuffer(void* info)
{
    auto* buffer = static_cast<Buffer*>(info);
    spareBuffers().give(*buffer);
    delete buffer;
}

#if defined(Q_OS_UNIX)
// The last big buffer released, kept for the next one of about its size.
class SpareWorkBuffer {
public:
    // The kept buffer when it holds `length` bytes and at most a quarter more; else none.
    Buffer take(size_t length)
    {
        const std::lock_guard lock(m_mutex);
        if (m_spare.data && m_spare.length >= length && m_spare.length - length <= length / 4)
            return std::exchange(m_spare, Buffer {});
        return {};
    }

    // Keeps `freed` in place of a smaller one; frees what is not kept.
    void give(Buffer freed)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (freed.length > m_spare.length) {
                // Its pages stay mapped until the kernel needs them elsewhere.
                madvise(freed.data, freed.length, MADV_FREE);
                std::swap(m_spare, freed);
            }
        }
        std::free(freed.data);
    }

    // Gives the kept buffer back to the system.
    void drop()
    {
        Buffer dropped;
        {
            const std::lock_guard lock(m_mutex);
            dropped = std::exchange(m_spare, Buffer {});
        }
        std::free(dropped.data);
    }

private:
    std::mutex m_mutex;
    Buffer m_spare;
};

SpareWorkBuffer& spareWorkBuffer()
{
    // Never destroyed: a picture released during the program's exit still finds it.
    static auto* spare = new SpareWorkBuffer;
    return *spare;
}

void releaseWorkBuffer(void* info)
{
    auto* buffer = static_cast<Buffer*>(info);
    spareWorkBuffer().give(*buffer);
    delete buffer;
}

#endif

} // namespace

void releaseSpareMemory(qsizetype keepBytes)
{
    const size_t freed = spareBuffers().dropLongerThan(size_t(std::max<qsizetype>(keepBytes, 0)));
    if (keepBytes < kHugePageBytes)
        releaseKeptWorkBuffer();
#if defined(__GLIBC__)
    // Pyramid levels and other middle-sized buffers of a big picture come from the heap; give its
    // free top and free pages back as well.
    Q_UNUSED(freed);
    malloc_trim(0);
#else
    Q_UNUSED(freed);
#endif
}

QImage allocatePicture(QSize size, QImage::Format format)
{
    if (size.isEmpty())
        return {};
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (depth <= 0 || size.width() > (INT_MAX - 31) / depth)
        return {};
    const qsizetype bytesPerLine = ((qsizetype(size.width()) * depth + 31) >> 5) << 2;
    qsizetype bytes = 0;
    if (qMulOverflow(bytesPerLine, qsizetype(size.height()), &bytes)
        || quint64(bytes) > physicalMemory())
        return {};
#if defined(Q_OS_UNIX)
    if (bytes >= kOwnBufferThreshold) {
        // No huge-page hint: with the kernel's usual "defrag on madvise" setting the first
        // faults on a hinted buffer compact memory synchronously, which costs far more (and
        // far less predictably) than the ordinary faults it saves.
        const size_t length = (size_t(bytes) + kPageSize - 1) / kPageSize * kPageSize;
        Buffer buffer = spareBuffers().take(length);
        if (!buffer.data) {
            if (posix_memalign(&buffer.data, kPageSize, length) != 0)
                return {};
            buffer.length = length;
        }
        auto* info = new Buffer(buffer);
        QImage image(static_cast<uchar*>(buffer.data), size.width(), size.height(), bytesPerLine,
            format, releaseBuffer, info);
        if (image.isNull()) {
            std::free(buffer.data);
            delete info;
        }
        return image;
    }
#endif
    return QImage(size, format);
}

void releaseKeptWorkBuffer()
{
#if defined(Q_OS_UNIX)
    spareWorkBuffer().drop();
#endif
}

QImage allocateWorkPicture(QSize size, QImage::Format format)
{
#if defined(Q_OS_UNIX) && defined(MADV_HUGEPAGE)
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    qsizetype bytes = 0;
    if (!size.isEmpty() && depth == 32 && size.width() <= INT_MAX / 4
        && !qMulOverflow(qsizetype(size.width()) * 4, qsizetype(size.height()), &bytes)
        && bytes >= kHugePageBytes && !singleThreadedPixelWork()) {
        if (quint64(bytes) > physicalMemory())
            return {};
        // Huge pages only come to ranges that cover whole aligned 2 MB pieces.
        const size_t length = (size_t(bytes) + kHugePage - 1) / kHugePage * kHugePage;
        Buffer buffer = spareWorkBuffer().take(length);
        if (!buffer.data) {
            if (posix_memalign(&buffer.data, kHugePage, length) != 0)
                return {};
            buffer.length = length;
            madvise(buffer.data, length, MADV_HUGEPAGE);
        }
        auto* info = new Buffer(buffer);
        QImage image(static_cast<uchar*>(buffer.data), size.width(), size.height(),
            qsizetype(size.width()) * 4, format, releaseWorkBuffer, info);
        if (image.isNull()) {
            std::free(buffer.data);
            delete info;
        }
        return image;
    }
#endif
    return allocatePicture(size, format);
}
