// Reading a picture file into the working copy.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <optional>

#include "picture/picture_memory.h"

// Pictures up to this many megabytes of decoded pixels open (1024 MB: about 268 megapixels at
// 4 bytes a pixel, well above a 100-megapixel photo); larger ones fail with a clear error.
inline constexpr int kAllocationLimitMb = 1024;

// Whether a picture of `size` decodes to more than the allocation limit at 4 bytes a pixel.
// Every decoder checks this from the file's header, before it allocates anything.
bool exceedsPictureLimit(QSize size);

// The reason given for a picture over the limit.
QString tooBigReason();

struct LoadedPicture {
    QImage image; // the picture, upright (EXIF orientation applied); null on failure
    QImage half; // the picture halved once (see halveScanLines) when the decoder made it; or null
    // Set when `image` is the right size but its pixels are still being decoded: a reduced
    // version of the whole picture to show meanwhile (see PictureCache).
    QImage preview;
    QString error; // a short Russian reason when `image` is null
};

// A failed load, for `reason`.
inline LoadedPicture failedLoad(const QString& reason)
{
    LoadedPicture result;
    result.error = reason;
    return result;
}

// Whether a read given `cancel` (none: never) is asked to stop.
inline bool loadCancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// Reads `path`: the format from the extension, but when the content is another format that a
// decoder reads, the content wins; for animated pictures the first frame. Besides Qt's readers
// (BMP, JPEG, PNG, GIF, TIFF, WebP, ...) the picture layer's own decoders read HEIF/HEIC and
// AVIF, JPEG XL, SVG/SVGZ and camera RAW files. A truncated file that a Qt reader or the JPEG
// decoder partly reads gives what was decoded; the other decoders refuse it as damaged. The image
// comes in a format Qt scales fast (RGB32, or premultiplied ARGB32 when it has transparency), in
// sRGB: a picture that carries another colour space is converted (see convertToSrgb). Failure
// reasons: "не удалось открыть файл" (also for anything but a regular file: a named pipe is
// never waited on), "файл пуст", "неподдерживаемый формат", "файл повреждён" (also for
// headers that no decoder should be given: see picture_headers.h, picture_claims.h),
// "изображение слишком большое". When `cancel` turns true the read stops soon and fails. A big
// JPEG decodes on two threads unless `oneThread`.
LoadedPicture loadPicture(
    const QString& path, const std::atomic<bool>* cancel = nullptr, bool oneThread = false);

// The size of the picture at `path` as its header declares it, for the decoder loadPicture
// would choose; empty when the header does not say or cannot be read.
QSize declaredPictureSize(const QString& path);

// What a picture file's header says, as loadPicture reads it.
struct PictureHeader {
    QByteArray format; // the reader format loadPicture decodes it with
    QSize size; // invalid when the header does not say
    QImage::Format imageFormat = QImage::Format_Invalid; // as the decoder gives it
    int transformation = 0; // the EXIF orientation (QImageIOHandler::Transformations)
};

// The header of the picture file at `path`, read by the decoder after the checks that loadPicture
// makes before a decoder reads a header; nothing when the file is not a regular file, its format
// is unknown, or those checks refuse it (a JPEG's markers, a picture over the limit or too big for
// its file). Reads only the header: a PNG whose chunks loadPicture refuses has one.
std::optional<PictureHeader> readPictureHeader(const QString& path);

// `image` with the orientation `transformation` (a QImageIOHandler::Transformations value)
// applied, in a buffer of its own; `image` itself when there is none. Null when memory runs out.
QImage orientedPicture(const QImage& image, int transformation);
