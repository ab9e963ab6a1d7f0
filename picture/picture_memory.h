// Memory for pixels: the buffers big pictures and big pixel work live in, the ones kept for the
// next picture of about the same size, and giving memory back to the system.
#pragma once

#include <QImage>
#include <QSize>

// A new uninitialised image of `size` and a 32-bit `format`. Large ones get their own
// page-aligned buffer, and a released one of modest size is kept for the next picture of about
// the same size (stepping through a folder of photos then writes into pages already mapped).
// Null when `size` is empty, when its byte count does not fit QImage's limits or exceeds the
// machine's memory, or when the allocation fails.
QImage allocatePicture(QSize size, QImage::Format format);

// Gives kept buffers and free heap memory back to the system, keeping those of at most
// `keepBytes` (and the big pixel-work buffer only when `keepBytes` is that big). Called when a
// smaller picture replaces a big one.
void releaseSpareMemory(qsizetype keepBytes);

// A new uninitialised image of `size` in a 32-bit `format`, for pixel work to write. From
// kHugePageBytes on it gets a buffer of its own that the kernel is asked to map with huge
// pages: on this kind of machine the first write of a fresh 4 KB page costs about 4 ms per
// megabyte, of a fresh 2 MB page about 2, and of a 2 MB page already mapped nothing. So the last
// such buffer released is kept, marked free for the kernel to take back (MADV_FREE), and serves
// the next one of its size (up to a quarter smaller). Smaller images come from allocatePicture().
// Null when `size` is empty or too large, or memory runs out.
QImage allocateWorkPicture(QSize size, QImage::Format format);

inline constexpr qsizetype kHugePageBytes = qsizetype(256) << 20;

// Gives the big buffer kept for the next pixel work back to the system at once (see
// releaseSpareMemory()).
void releaseKeptWorkBuffer();
