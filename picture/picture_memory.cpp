// Memory for pixels: buffers of their own for big pictures and big pixel work, the pool that keeps
// released ones a moment for the next of about their size, and giving memory back.
#include "picture/picture_memory.h"

#include <QtNumeric>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

#if defined(Q_OS_UNIX)
#include <sys/mman.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "picture/buffer_pool.h"
#include "picture/parallel_work.h"

namespace {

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

#if defined(Q_OS_UNIX)

// The cleanup function of a picture buffer; `info` is its Buffer.
void releaseBuffer(void* info)
{
    auto* buffer = static_cast<Buffer*>(info);
    bufferPool().give(*buffer, size_t(keptBufferBudget()), kKeptBuffers, size_t(kHugePageBytes));
    delete buffer;
}

// An image of `size` and `format` (`bytesPerLine` a line) in a buffer of its own of `length`
// bytes: a kept one when `recycle` allows and one fits, else a fresh one aligned to `alignment`
// (with the huge-page hint when `hugePages`). Null when memory runs out.
QImage ownBuffer(QSize size, QImage::Format format, qsizetype bytesPerLine, size_t length,
    size_t alignment, bool hugePages, bool recycle, FirstPixels first)
{
    Buffer buffer = recycle ? bufferPool().take(length) : Buffer {};
    if (buffer.data) {
        if (first == FirstPixels::Zero)
            std::memset(buffer.data, 0, size_t(bytesPerLine) * size_t(size.height()));
    } else {
        buffer.length = length;
        buffer.data = mapFresh(length, alignment);
        if (!buffer.data) {
            // What is kept may be what stands in the way.
            bufferPool().dropLongerThan(0);
            buffer.data = mapFresh(length, alignment);
        }
        if (!buffer.data)
            return {};
#if defined(MADV_HUGEPAGE)
        if (hugePages)
            madvise(buffer.data, length, MADV_HUGEPAGE);
#else
        Q_UNUSED(hugePages);
#endif
    }
    buffer.keep = recycle;
    auto* info = new Buffer(buffer);
    QImage image(static_cast<uchar*>(buffer.data), size.width(), size.height(), bytesPerLine,
        format, releaseBuffer, info);
    if (image.isNull()) {
        unmap(buffer);
        delete info;
    }
    return image;
}

#endif

// The bytes a line of `width` pixels of `depth` bits takes in a QImage (32-bit aligned), or 0
// when it does not fit.
qsizetype lineBytes(int width, int depth)
{
    if (depth <= 0 || width > (INT_MAX - 31) / depth)
        return 0;
    return ((qsizetype(width) * depth + 31) >> 5) << 2;
}

} // namespace

qsizetype keptBufferBudget()
{
    static const qsizetype budget = qsizetype(std::clamp<quint64>(
        physicalMemory() / 4, quint64(256) << 20, quint64(std::numeric_limits<qsizetype>::max())));
    return budget;
}

std::chrono::milliseconds keptBufferDelay()
{
#if defined(Q_OS_UNIX)
    return bufferPool().delay();
#else
    return kKeptBufferDelay;
#endif
}

void setKeptBufferDelay(std::chrono::milliseconds delay)
{
#if defined(Q_OS_UNIX)
    bufferPool().setDelay(delay);
#else
    Q_UNUSED(delay);
#endif
}

qsizetype keptBufferBytes()
{
#if defined(Q_OS_UNIX)
    return qsizetype(bufferPool().keptBytes());
#else
    return 0;
#endif
}

void releaseSpareMemory(qsizetype keepBytes, bool trimHeap)
{
#if defined(Q_OS_UNIX)
    bufferPool().dropLongerThan(size_t(std::max<qsizetype>(keepBytes, 0)));
#endif
#if defined(__GLIBC__)
    // Pyramid levels and other middle-sized buffers of a big picture come from the heap; give its
    // free top and free pages back as well.
    if (trimHeap)
        malloc_trim(0);
#else
    Q_UNUSED(trimHeap);
#endif
}

QImage allocatePicture(QSize size, QImage::Format format, FirstPixels first)
{
    if (size.isEmpty())
        return {};
    const qsizetype bytesPerLine
        = lineBytes(size.width(), QImage::toPixelFormat(format).bitsPerPixel());
    qsizetype bytes = 0;
    if (bytesPerLine == 0 || qMulOverflow(bytesPerLine, qsizetype(size.height()), &bytes)
        || quint64(bytes) > physicalMemory())
        return {};
#if defined(Q_OS_UNIX)
    if (bytes >= kOwnBufferBytes) {
        // No huge-page hint: with the kernel's usual "defrag on madvise" setting the first
        // faults on a hinted buffer compact memory synchronously, which costs far more (and
        // far less predictably) than the ordinary faults it saves.
        const size_t length = (size_t(bytes) + kPageSize - 1) / kPageSize * kPageSize;
        return ownBuffer(size, format, bytesPerLine, length, kPageSize, false, true, first);
    }
#endif
    QImage image(size, format);
    if (first == FirstPixels::Zero && !image.isNull())
        std::memset(image.bits(), 0, size_t(image.sizeInBytes()));
    return image;
}

QImage allocateWorkPicture(QSize size, QImage::Format format)
{
#if defined(Q_OS_UNIX) && defined(MADV_HUGEPAGE)
    const qsizetype bytesPerLine
        = lineBytes(size.width(), QImage::toPixelFormat(format).bitsPerPixel());
    qsizetype bytes = 0;
    if (!size.isEmpty() && QImage::toPixelFormat(format).bitsPerPixel() == 32 && bytesPerLine > 0
        && !qMulOverflow(bytesPerLine, qsizetype(size.height()), &bytes)
        && bytes >= kHugePageBytes) {
        if (quint64(bytes) > physicalMemory())
            return {};
        // The one-thread path of the benchmark's comparison works as the commands did before:
        // 4 KB pages, nothing recycled or kept.
        if (singleThreadedPixelWork()) {
            const size_t length = (size_t(bytes) + kPageSize - 1) / kPageSize * kPageSize;
            return ownBuffer(size, format, bytesPerLine, length, kPageSize, false, false,
                FirstPixels::Undefined);
        }
        // Huge pages only come to ranges that cover whole aligned 2 MB pieces.
        const size_t length = (size_t(bytes) + kHugePage - 1) / kHugePage * kHugePage;
        return ownBuffer(
            size, format, bytesPerLine, length, kHugePage, true, true, FirstPixels::Undefined);
    }
#endif
    return allocatePicture(size, format);
}
