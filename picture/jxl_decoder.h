// Decoding JPEG XL pictures with libjxl.
#pragma once

#include <QByteArrayView>
#include <QSize>
#include <QString>

#include <atomic>

#include "picture/picture_loader.h"

// Whether `head`, the first bytes of a file, begin a JPEG XL picture (a bare codestream or the
// container).
bool isJxlContent(QByteArrayView head);

// The size of the JPEG XL picture at `path` as shown (orientation applied), from its header;
// empty when it cannot be read.
QSize jxlFileSize(const QString& path);

// Decodes the first frame of the JPEG XL file at `path`, upright (its orientation applied), in
// RGB32 or, with an alpha channel, premultiplied ARGB32. A lossy (XYB) picture is decoded into
// sRGB; any other comes in the colour space it was stored in. That colour space is attached to
// the picture (sRGB as QColorSpace::SRgb, any other as its ICC profile), not applied. The size
// limit is checked from the header before anything is allocated. The file is fed to the decoder
// in pieces and `cancel` is looked at between them. Decodes on two threads unless `oneThread`.
// Failure reasons: "файл повреждён", "изображение слишком большое", and "не удалось открыть
// файл" when the file cannot be read or the work is cancelled.
LoadedPicture decodeJxlFile(
    const QString& path, const std::atomic<bool>* cancel = nullptr, bool oneThread = false);
