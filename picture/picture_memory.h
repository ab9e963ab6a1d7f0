// Memory for pixels: one policy for the buffers that big pictures and big pixel work live in. A
// released buffer is kept a moment for the next one of about its size, within one budget, and
// given back to the system when nothing takes it.
#pragma once

#include <QImage>
#include <QSize>

#include <chrono>

// What a new picture's pixels hold at first.
enum class FirstPixels {
    // Whatever the buffer held: for a decoder that writes every row (JPEG).
    Undefined,
    // Zero, as fresh memory from the system is: for a decoder that may stop early (a truncated
    // BMP) and leave rows unwritten. A recycled buffer is cleared; a fresh one is zero already.
    Zero,
};

// A new image of `size` and `format`. From kOwnBufferBytes on it gets a buffer of its own:
// recycled from the kept buffers when one of about its size is there (pages already mapped, so
// stepping through a folder of photos pays no page faults), else fresh from the system. Null
// when `size` is empty, when its byte count does not fit QImage's limits or exceeds the machine's
// memory, or when the allocation fails.
QImage allocatePicture(
    QSize size, QImage::Format format, FirstPixels first = FirstPixels::Undefined);

// A new image of `size` in a 32-bit `format` with undefined pixels, for pixel work to write. From
// kHugePageBytes on its buffer is one the kernel is asked to map with huge pages: on this kind of
// machine the first write of a fresh 4 KB page costs about 4 ms per megabyte, of a fresh 2 MB
// page about 2, and of a page already mapped nothing. Smaller images come from allocatePicture().
// Null when `size` is empty or too large, or memory runs out.
QImage allocateWorkPicture(QSize size, QImage::Format format);

inline constexpr qsizetype kOwnBufferBytes = qsizetype(4) << 20;
inline constexpr qsizetype kHugePageBytes = qsizetype(256) << 20;

// The policy for released buffers of their own. A buffer is kept for the next request of its
// length down to a quarter less, as long as the kept buffers stay within keptBufferBudget()
// together and number at most kKeptBuffers (the oldest make room for a newer one; one larger
// than the budget goes back at once). A kept buffer goes back to the system when nothing has
// taken it for keptBufferDelay(), when releaseSpareMemory() says that nothing as big is wanted,
// or when the budget needs its room. Kept buffers of kHugePageBytes and more are also marked
// free for the kernel to take back under pressure (MADV_FREE).
inline constexpr int kKeptBuffers = 6;
// A quarter of the machine's memory, at least 256 MB.
qsizetype keptBufferBudget();
inline constexpr std::chrono::milliseconds kKeptBufferDelay { 3000 };
// kKeptBufferDelay unless set otherwise (tests).
std::chrono::milliseconds keptBufferDelay();
void setKeptBufferDelay(std::chrono::milliseconds delay);
// The bytes of the buffers kept now.
qsizetype keptBufferBytes();

// Gives the kept buffers longer than `keepBytes` back to the system at once, and with
// `trimHeap` the heap's free memory too. Called when a picture opens: a kept buffer bigger than
// it (and a quarter) served a bigger picture or a command on one.
void releaseSpareMemory(qsizetype keepBytes, bool trimHeap = true);
