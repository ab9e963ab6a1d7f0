// Camera RAW files (DNG, CR2, CR3, NEF, ARW, RAF, ORF, RW2) through libraw: the camera's own
// full-size JPEG preview when the file holds one, otherwise the sensor data demosaiced.
#pragma once

#include <QByteArrayView>
#include <QSize>
#include <QString>

#include <atomic>

#include "picture/picture_loader.h"

// Whether `head`, the first bytes of a file, begin a camera RAW file that no other decoder
// reads: one whose header is its maker's own (CR2, CR3, RAF, ORF, RW2) or a TIFF whose first
// directory names a DNG version. NEF and ARW are plain TIFF files and known by their extension.
bool isRawContent(QByteArrayView head);

// The size the RAW file at `path` is shown at (its preview's, or the demosaiced picture's,
// orientation applied), from its header; empty when libraw cannot read it.
QSize rawFileSize(const QString& path);

// Reads the RAW file at `path`: its embedded JPEG preview when that is at least half the
// sensor's picture on its longer side (decoded by the program's own JPEG path), else the sensor
// data demosaiced by libraw with the camera's white balance, 8 bits, sRGB. The camera's
// orientation is applied either way; the result is RGB32. The size limit is checked from the
// header before anything is unpacked. `cancel` is looked at between the steps and by libraw's
// progress callback during them. A big preview decodes on two threads unless `oneThread`, and
// comes with its halved copy when upright (see decodeJpeg). Failure reasons: "файл повреждён",
// "неподдерживаемый формат" (content libraw knows no camera in), "изображение слишком большое",
// and "не удалось открыть файл" when cancelled.
LoadedPicture decodeRawFile(
    const QString& path, const std::atomic<bool>* cancel = nullptr, bool oneThread = false);

// The preview is used when its longer side is at least this share of the sensor picture's.
inline constexpr double kRawPreviewMinimumShare = 0.5;
