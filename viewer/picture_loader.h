// Reading a picture file into the working copy.
#pragma once

#include <QImage>
#include <QString>

// Pictures up to this many megabytes of decoded pixels open (1024 MB: about 268 megapixels at
// 4 bytes a pixel, well above a 100-megapixel photo); larger ones fail with a clear error.
inline constexpr int kAllocationLimitMb = 1024;

struct LoadedPicture {
    QImage image;  // the picture, upright (EXIF orientation applied); null on failure
    QString error; // a short Russian reason when `image` is null
};

// Reads `path`: the format from the extension, but when the content is another format that a
// decoder reads, the content wins; for animated pictures the first frame. The image comes in
// a format Qt scales fast (RGB32, or premultiplied ARGB32 when it has transparency).
LoadedPicture loadPicture(const QString& path);
