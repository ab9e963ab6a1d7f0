// Reading a picture file into the working copy, and the pixel buffers that big pictures live in.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Pictures up to this many megabytes of decoded pixels open (1024 MB: about 268 megapixels at
// 4 bytes a pixel, well above a 100-megapixel photo); larger ones fail with a clear error.
inline constexpr int kAllocationLimitMb = 1024;

struct LoadedPicture {
    QImage image; // the picture, upright (EXIF orientation applied); null on failure
    QString error; // a short Russian reason when `image` is null
};

// Reads `path`: the format from the extension, but when the content is another format that a
// decoder reads, the content wins; for animated pictures the first frame. A truncated file
// that the decoder partly reads gives what was decoded. The image comes in a format Qt scales
// fast (RGB32, or premultiplied ARGB32 when it has transparency). Failure reasons: "не удалось
// открыть файл", "файл пуст", "неподдерживаемый формат", "файл повреждён", "изображение
// слишком большое".
LoadedPicture loadPicture(const QString& path);

// A new uninitialised image of `size` and a 32-bit `format`. Large ones get their own
// page-aligned buffer, and a released one is kept for the next picture of about the same size
// (stepping through a folder of photos then writes into pages already mapped). Null when `size` is
// empty, when its byte count does not fit QImage's limits or exceeds the machine's memory, or when
// the allocation fails.
QImage allocatePicture(QSize size, QImage::Format format);
