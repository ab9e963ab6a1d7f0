// Decoding HEIC/HEIF and AVIF pictures with libheif (HEVC through libde265, AV1 through dav1d or
// aom): the primary image, upright.
#pragma once

#include <QByteArrayView>
#include <QSize>
#include <QString>

#include <atomic>

#include "picture/picture_loader.h"

// Whether `head`, the first bytes of a file, begin a HEIF or AVIF picture: an ISO base media
// file whose brands name an image that libheif reads.
bool isHeifContent(QByteArrayView head);

// The size of the file's primary image as shown (rotation applied), from its header; empty when
// the file does not say.
QSize heifFileSize(const QString& path);

// Decodes the primary image of the HEIF or AVIF file at `path` with its rotation and mirroring
// (irot, imir) and crop applied, in RGB32 or, with an alpha channel, premultiplied ARGB32; 10- and
// 12-bit pictures reduced to 8 bits. The colour space the file names (an ICC profile, or the nclx
// primaries and transfer) is attached, not applied. The size limit is checked before anything is
// decoded, and a file whose frames or canvas are larger than its items declare is damaged (see
// heif_items.h). `cancel` is looked at before and after the decode, which itself cannot be stopped;
// with `oneThread` the tiles of a grid picture decode on the calling thread only. Failure
// reasons: "файл повреждён", "неподдерживаемый формат" (a codec libheif lacks), "изображение
// слишком большое", and "не удалось открыть файл" when cancelled.
LoadedPicture decodeHeifFile(
    const QString& path, const std::atomic<bool>* cancel = nullptr, bool oneThread = false);
