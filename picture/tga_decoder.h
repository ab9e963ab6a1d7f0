// Decoding Truevision TGA files, which Qt's TGA reader refuses unless they are uncompressed and
// carry the version-2 footer. TGA has no signature: files are picked by their extension.
#pragma once

#include <QImage>
#include <QString>

#include <atomic>

// Whether `path`'s extension names a TGA file (.tga, .icb, .vda, .vst, in any case).
bool hasTgaExtension(const QString& path);

// Decodes the TGA file at `path`: colour-mapped, true-colour and grey pictures (types 1, 2 and
// 3), each also run-length coded (9, 10, 11, runs free to cross rows); 8-bit indices or grey (16
// bits: grey and alpha), 15-, 16-, 24- and 32-bit colours and colour-map entries; any of the four
// origins. Channels of 5 bits widen to v × 255 / 31 rounded down, as ImageMagick widens them; 32
// bits carry alpha, 16 bits when the header declares an attribute bit. Premultiplied ARGB32
// with alpha, RGB32 without. A file that ends inside its pixels gives what was decoded, the rest
// opaque grey 128 as a truncated JPEG shows it. Null with `*error` set ("файл повреждён",
// "изображение слишком большое", "не удалось открыть файл") on failure, the size limit checked
// from the header before anything is allocated; null soon after `cancel` turns true.
QImage decodeTgaFile(const QString& path, const std::atomic<bool>* cancel, QString* error);
