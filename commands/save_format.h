// Saving a picture: the format named by the file name's extension, and a write that never
// leaves a half-written file in place of the old one where a safe write is possible.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include <optional>

#include "folder/path_parts.h"

// The Qt writer format for `path` ("bmp", "png", "jpeg", "tiff", "xpm", "pbm", "pgm", "ppm"),
// chosen by the text after the last dot of the file name, in any letter case; a name without
// one is written as "bmp". Nothing when the extension names no format that is written (gif,
// ico, cur, icns and anything unknown).
std::optional<QByteArray> saveFormatFor(const QString& path, PathStyle style = nativePathStyle());

// Writes `picture` to `path` in the format of its extension, with the encoder's default
// settings. A format without transparency (BMP, JPEG, PBM, PGM, PPM) gets the picture as it looks
// painted on `background` (see paintOnBackground()), the colour the viewer shows it on; the others
// keep its alpha. Throws std::runtime_error when there is no memory for that painting. The bytes go
// to a temporary file next to `path` that replaces it only once the encoder has succeeded, so on
// failure the previous file is untouched and nothing is left behind. Only where that temporary file
// cannot be made, because `path` is a writable file in a folder the user cannot write, is the
// picture encoded in memory and written into the file itself. Returns whether the file was written.
bool savePicture(QImage picture, const QString& path, const QColor& background = Qt::white);
