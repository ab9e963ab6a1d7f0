// Which files decoders of our own read in place of Qt's readers: the kinds that Qt's readers get
// wrong or refuse.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <atomic>

class QFile;

enum class OwnDecoder { None, Png, Tga };

// The decoder of our own for the file `file` at `path`, or None for Qt's reader. `contentFormat`
// is what Qt's readers recognise in the content (empty for nothing), `format` the format the
// loader picked from it or the extension, `pngCut` whether the PNG's final IDAT chunk runs past
// the end of the file (see pngChunksSound). PNG: 16-bit RGB with a colour key, and cut
// files. TGA: any file whose content Qt takes for TGA, and a file with a TGA extension whose
// content Qt recognises only by a few bytes a TGA header can hold too (ICO/CUR, WBMP) or not at
// all. Leaves the file's position as it was.
OwnDecoder ownDecoderFor(const QString& path, const QByteArray& contentFormat,
    const QByteArray& format, QFile& file, bool pngCut);

// Decodes the file at `path` with `decoder`: RGB32 or premultiplied ARGB32; null with `*error`
// set (one of the loader's reasons) on failure.
QImage decodeWithOwnDecoder(
    OwnDecoder decoder, const QString& path, const std::atomic<bool>* cancel, QString* error);
