// Reading a picture file.
#include "picture/picture_loader.h"

#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <QtNumeric>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <utility>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "picture/bmp_channels.h"
#include "picture/jpeg_decoder.h"
#include "picture/own_decoders.h"
#include "picture/parallel_work.h"
#include "picture/picture_errors.h"
#include "picture/picture_headers.h"

namespace {

LoadedPicture failed(const QString& reason)
{
    LoadedPicture result;
    result.error = reason;
    return result;
}

// The lower-case extension of `path` as a reader format name, when a decoder reads it.
QByteArray extensionFormat(const QString& path)
{
    QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    if (suffix.isEmpty() || !QImageReader::supportedImageFormats().contains(suffix))
        return {};
    return suffix;
}

// A file that stops giving bytes once `cancel` turns true, so that Qt's decoders end a read
// that is no longer wanted after at most one more block.
class CancellableFile final : public QFile {
public:
    CancellableFile(const QString& path, const std::atomic<bool>* cancel)
        : QFile(path)
        , m_cancel(cancel)
    {
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_cancel && m_cancel->load(std::memory_order_relaxed))
            return -1;
        return QFile::readData(data, maxSize);
    }

private:
    const std::atomic<bool>* m_cancel;
};

LoadedPicture decodedByOwnDecoder(
    OwnDecoder decoder, const QString& path, const std::atomic<bool>* cancel)
{
    QString error;
    QImage image = decodeWithOwnDecoder(decoder, path, cancel, &error);
    if (cancel && cancel->load(std::memory_order_relaxed))
        return failed(kCannotOpenReason);
    return image.isNull() ? failed(error) : LoadedPicture { image, QImage(), QImage(), QString() };
}

} // namespace

QString tooBigReason()
{
    return kTooBigReason;
}

bool exceedsPictureLimit(QSize size)
{
    return qint64(size.width()) * qint64(size.height()) * 4
        > qint64(kAllocationLimitMb) * 1024 * 1024;
}

// `image` with the orientation `transformation` applied (first mirrored left to right and/or
// flipped top to bottom, then turned a quarter clockwise), in a buffer of its own.
QImage orientedPicture(const QImage& image, int transformation)
{
    const auto steps = QImageIOHandler::Transformations(transformation);
    if (steps == QImageIOHandler::TransformationNone)
        return image;
    const bool rotate = steps & QImageIOHandler::TransformationRotate90;
    const bool mirror = steps & QImageIOHandler::TransformationMirror;
    const bool flip = steps & QImageIOHandler::TransformationFlip;
    if (image.depth() != 32) {
        QImage result = image.mirrored(mirror, flip);
        return rotate ? result.transformed(QTransform().rotate(90)) : result;
    }
    const int w = image.width();
    const int h = image.height();
    const QSize upright = rotate ? QSize(h, w) : QSize(w, h);
    QImage out = allocatePicture(upright, image.format());
    if (out.isNull())
        return out;
    // Tiles keep both the rows read and the rows written in the cache when turning.
    constexpr int kTile = 64;
    for (int tileY = 0; tileY < upright.height(); tileY += kTile) {
        const int endY = std::min(tileY + kTile, upright.height());
        for (int tileX = 0; tileX < upright.width(); tileX += kTile) {
            const int endX = std::min(tileX + kTile, upright.width());
            for (int y = tileY; y < endY; ++y) {
                auto* target = reinterpret_cast<quint32*>(out.scanLine(y));
                for (int x = tileX; x < endX; ++x) {
                    const int mx = rotate ? y : x;
                    const int my = rotate ? h - 1 - x : y;
                    const int sx = mirror ? w - 1 - mx : mx;
                    const int sy = flip ? h - 1 - my : my;
                    target[x] = reinterpret_cast<const quint32*>(image.constScanLine(sy))[sx];
                }
            }
        }
    }
    return out;
}

LoadedPicture loadPicture(const QString& path, const std::atomic<bool>* cancel, bool oneThread)
{
    CancellableFile file(path, cancel);
    if (!file.open(QIODevice::ReadOnly))
        return failed(kCannotOpenReason);
    if (file.size() == 0)
        return failed(kEmptyFileReason);

    // The content names the format when a decoder recognises it; otherwise the extension.
    const QByteArray contentFormat = QImageReader::imageFormat(&file);
    file.seek(0);
    const QByteArray format = contentFormat.isEmpty() ? extensionFormat(path) : contentFormat;
    bool pngCut = false;
    if (format == "png" && !pngChunksWithinFile(file, &pngCut))
        return failed(kDamagedReason);
    if (const OwnDecoder own = ownDecoderFor(path, contentFormat, format, file, pngCut);
        own != OwnDecoder::None)
        return decodedByOwnDecoder(own, path, cancel);
    if (format.isEmpty())
        return failed(kUnsupportedReason);
    if (format == "gif" && exceedsPictureLimit(gifScreenSize(file)))
        return failed(kTooBigReason);

    const BmpChannelBits bmpShifted
        = format == "bmp" ? bmpShiftedChannels(file) : BmpChannelBits {};
    QImageReader reader(&file, format);
    // Qt's limit is one value for the whole process, read by every decode on every thread: it is
    // written only when it differs, so that decodes running side by side only ever read it.
    if (QImageReader::allocationLimit() != kAllocationLimitMb)
        QImageReader::setAllocationLimit(kAllocationLimitMb);
    reader.setAutoTransform(false); // applied below, into a buffer of our own
    if (!reader.canRead())
        return failed(kDamagedReason);
    const QSize size = reader.size();
    if (size.isValid() && exceedsPictureLimit(size))
        return failed(kTooBigReason);
    const QImageIOHandler::Transformations transformation = reader.transformation();

    // Decode straight into a fresh buffer of the final size and format when the decoder says
    // which they are; the decoder then allocates nothing. JPEG photos decode with libjpeg on
    // two threads into the same pixels as Qt's reader would give; the rest, and whatever that
    // decoder leaves, goes to Qt.
    QImage image;
    QImage half;
    const QImage::Format decoded = reader.imageFormat();
    if (format == "jpeg" && size.isValid() && decoded == QImage::Format_RGB32) {
        image = decodeJpegFile(path, oneThread ? 0 : kAutomaticSplit, cancel, &half);
        if (image.size() != size) {
            image = QImage();
            half = QImage();
        }
    }
    if (cancel && cancel->load(std::memory_order_relaxed))
        return failed(kCannotOpenReason);
    const bool decodedAlready = !image.isNull();
    if (!decodedAlready && size.isValid()
        && (decoded == QImage::Format_RGB32 || decoded == QImage::Format_ARGB32_Premultiplied)) {
        image = allocatePicture(size, decoded);
        if (image.isNull())
            return failed(kTooBigReason);
    }
    if (!decodedAlready && (!reader.read(&image) || image.isNull())) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return failed(kCannotOpenReason);
        if (reader.error() == QImageReader::UnsupportedFormatError)
            return failed(kUnsupportedReason);
        return failed(kDamagedReason);
    }

    widenShiftedChannels(image, bmpShifted);

    if (transformation != QImageIOHandler::TransformationNone) {
        // The halved copy turns with the picture only where halving and turning commute: both
        // sides even, so that every 2 × 2 block stays a block.
        const bool evenSides = image.width() % 2 == 0 && image.height() % 2 == 0;
        half = evenSides && !half.isNull() ? orientedPicture(half, int(transformation)) : QImage();
        image = orientedPicture(image, int(transformation));
        if (image.isNull())
            return failed(kTooBigReason);
    }
    const QImage::Format fast
        = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != fast) {
        image.convertTo(fast);
        half = QImage();
    }
    if (image.isNull())
        return failed(kTooBigReason);
    return { image, half, QImage(), QString() };
}
