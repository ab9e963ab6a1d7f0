// Decoding CMYK and YCCK JPEG files (print work, Photoshop's CMYK exports) in their true colours.
#pragma once

#include <QImage>
#include <QString>

#include <atomic>

// The CMYK or YCCK JPEG file at `path` as an RGB32 sRGB picture, with the resolution and texts
// Qt's reader attaches (not the colour profile: the colours are sRGB now). The colours come
// through the file's CMYK profile, otherwise through the formula Qt's reader uses, so that such a
// file without a profile shows the very pixels it showed before. Files with Adobe's marker
// (Photoshop's) hold their inks inverted; files without it, as they are. EXIF orientation is not
// applied. A null image for every other file, and for a damaged or truncated one (any warning from
// libjpeg: Qt's reader shows what it can of it), a picture over the allocation limit (checked from
// the header, before anything is allocated), when memory runs out, or when `cancel` turns true.
QImage decodeCmykJpegFile(const QString& path, const std::atomic<bool>* cancel = nullptr);
