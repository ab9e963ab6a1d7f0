// Decoding PNG files with libpng directly, for the files Qt's PNG reader gets wrong: 16-bit RGB
// with a colour key, and files cut short inside their pixel data.
#pragma once

#include <QImage>
#include <QString>

#include <atomic>

class QFile;

// Whether the PNG in `file` is 16-bit RGB with a colour key (a tRNS chunk before the first IDAT),
// which Qt's reader decodes to stripes. Reads the header and the chunk headers up to the first
// IDAT, each at its offset; leaves the file's position as it was.
bool pngHasWideColourKey(QFile& file);

// Decodes the PNG file at `path`: premultiplied ARGB32 when it has transparency (an alpha
// channel or a colour key), RGB32 otherwise, with the colour space its iCCP, sRGB or gAMA chunk
// gives and the resolution of its pHYs chunk. 16-bit samples become 8-bit ones as v × 255 /
// 65535 rounded down, as ImageMagick converts them. A file that ends inside its pixel data gives
// what was decoded; the pixels never reached are opaque grey 128, as a truncated JPEG shows them.
// Null with `*error` set ("файл повреждён", "изображение слишком большое", "не удалось открыть
// файл") on failure, the size limit checked from the header before anything is allocated; null
// soon after `cancel` turns true.
QImage decodePngFile(const QString& path, const std::atomic<bool>* cancel, QString* error);
