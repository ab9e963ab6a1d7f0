// Reading a picture file.
#include "picture/picture_loader.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <QtNumeric>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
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
#include "picture/colour_conversion.h"
#include "picture/heif_decoder.h"
#include "picture/jpeg_cmyk_decoder.h"
#include "picture/jpeg_decoder.h"
#include "picture/jxl_decoder.h"
#include "picture/own_decoders.h"
#include "picture/parallel_work.h"
#include "picture/picture_claims.h"
#include "picture/picture_errors.h"
#include "picture/picture_headers.h"
#include "picture/raw_decoder.h"
#include "picture/regular_file.h"
#include "picture/svg_decoder.h"

namespace {

// The pixel format `reader` declares for a picture whose header gave `size`. Qt's JPEG reader
// leaves its format unset when it cannot read the header, so nothing is asked then, and a value
// that names no format is none.
QImage::Format declaredImageFormat(QImageReader& reader, QSize size)
{
    if (!size.isValid())
        return QImage::Format_Invalid;
    const int format = int(reader.imageFormat());
    return format > QImage::Format_Invalid && format < QImage::NImageFormats
        ? QImage::Format(format)
        : QImage::Format_Invalid;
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
    explicit CancellableFile(const std::atomic<bool>* cancel)
        : m_cancel(cancel)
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

// A format read by a decoder of our own rather than by Qt's readers.
struct FormatDecoder {
    // Whether a file's first bytes are this format's, and no other decoder's.
    bool (*recognises)(QByteArrayView head);
    // The lower-case extensions that name the format, for content nothing else recognises, or
    // that Qt's readers recognise as `sharedContent` (a TIFF that is a camera's RAW file).
    const char* extensions[8]; // the rest null
    const char* sharedContent;
    // What Qt's readers recognise as this format, which this decoder reads instead whatever the
    // file's name (an SVG whose root lies beyond the first bytes).
    const char* qtFormats[2];
    LoadedPicture (*decode)(const QString& path, const std::atomic<bool>* cancel, bool oneThread);
    // The size the file declares in its header; empty when unknown.
    QSize (*declaredSize)(const QString& path);
};

const FormatDecoder kFormatDecoders[] = {
    { isHeifContent, { "heic", "heif", "hif", "avif" }, nullptr, {}, decodeHeifFile, heifFileSize },
    { isJxlContent, { "jxl" }, nullptr, {}, decodeJxlFile, jxlFileSize },
    { isSvgContent, { "svg", "svgz" }, nullptr, { "svg", "svgz" },
        [](const QString& path, const std::atomic<bool>* cancel, bool) {
            return decodeSvgFile(path, cancel);
        },
        svgFileSize },
    { isRawContent, { "dng", "cr2", "cr3", "nef", "arw", "raf", "orf", "rw2" }, "tiff", {},
        decodeRawFile, rawFileSize },
};

// Enough of a file's start for every decoder's recognition (an SVG's root may follow a long
// XML prologue; a DNG's first directory follows its 8-byte header).
constexpr qint64 kHeadBytes = 4096;

// The decoder of our own that takes the file `file` (open, at its start) named `path`: the one
// that recognises its content; else, when no Qt reader recognises it either (or recognises it
// as the decoder's shared content), the one its extension names. Null for Qt's readers. Leaves
// the file at its start; `*qtContent` is the format Qt's readers recognise in the content.
const FormatDecoder* formatDecoder(QFile& file, const QString& path, QByteArray* qtContent)
{
    const QByteArray head = file.read(kHeadBytes);
    file.seek(0);
    for (const FormatDecoder& decoder : kFormatDecoders) {
        if (decoder.recognises(head))
            return &decoder;
    }
    *qtContent = QImageReader::imageFormat(&file);
    file.seek(0);
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    for (const FormatDecoder& decoder : kFormatDecoders) {
        const bool takenOver
            = std::any_of(std::begin(decoder.qtFormats), std::end(decoder.qtFormats),
                [qtContent](const char* format) { return format && *qtContent == format; });
        if (takenOver)
            return &decoder;
        const bool named = std::any_of(std::begin(decoder.extensions), std::end(decoder.extensions),
            [&suffix](const char* extension) { return extension && suffix == extension; });
        if (named
            && (qtContent->isEmpty()
                || (decoder.sharedContent && *qtContent == decoder.sharedContent)))
            return &decoder;
    }
    return nullptr;
}

// The format `file` (open, at its start) is decoded in: the content's when a decoder recognises
// it, otherwise the extension's; empty when neither is one a decoder reads.
QByteArray pictureFormat(QFile& file, const QString& path)
{
    const QByteArray contentFormat = QImageReader::imageFormat(&file);
    file.seek(0);
    return contentFormat.isEmpty() ? extensionFormat(path) : contentFormat;
}

// Why the headers of `file`, in `format`, refuse it before a decoder sees it; empty when they
// pass. A PNG's chunks, which matter only to a decode, are walked when `decoding`, and `*pngCut`
// (when given) tells whether the file ends inside its pixel data. `wholeJpeg` tells whether the
// markers of a JPEG were walked to its end.
QString headerRefusal(QFile& file, const QByteArray& format, bool decoding,
    const std::atomic<bool>* cancel, bool* wholeJpeg, bool* pngCut = nullptr)
{
    PictureClaim claim;
    if (decoding && format == "png" && !pngChunksSound(file, cancel, pngCut))
        return kDamagedReason;
    if (format == "jpeg") {
        const JpegOutline outline = walkJpeg(readerOf(file), JpegWalk::Header, cancel);
        if (!outline.withinLimits)
            return kDamagedReason;
        *wholeJpeg = outline.wholeFile;
        claim = jpegClaim(outline);
    } else {
        claim = pictureClaim(file, format);
    }
    if (claim.size.isValid() && exceedsPictureLimit(claim.size))
        return kTooBigReason;
    if (tooSmallForClaim(claim, file.size()))
        return kDamagedReason;
    return {};
}

// Sets Qt's allocation limit to ours. It is one value for the whole process, read by every
// decode on every thread: it is written only when it differs, so that decodes running side by
// side only ever read it.
void useAllocationLimit()
{
    if (QImageReader::allocationLimit() != kAllocationLimitMb)
        QImageReader::setAllocationLimit(kAllocationLimitMb);
}

LoadedPicture decodedByOwnDecoder(
    OwnDecoder decoder, const QString& path, const std::atomic<bool>* cancel)
{
    QString error;
    QImage image = decodeWithOwnDecoder(decoder, path, cancel, &error);
    if (cancel && cancel->load(std::memory_order_relaxed))
        return failedLoad(kCannotOpenReason);
    return image.isNull() ? failedLoad(error)
                          : LoadedPicture { image, QImage(), QImage(), QString() };
}

} // namespace

QString tooBigReason()
{
    return kTooBigReason;
}

bool exceedsPictureLimit(QSize size)
{
    // In pixels: a header's sides of up to 2^31 - 1 multiply without overflow.
    constexpr qint64 kLimitPixels = qint64(kAllocationLimitMb) * 1024 * 1024 / 4;
    return size.width() > 0 && size.height() > 0
        && qint64(size.width()) * qint64(size.height()) > kLimitPixels;
}

QSize declaredPictureSize(const QString& path)
{
    QFile file;
    if (!openRegularFile(file, path))
        return {};
    QByteArray qtContent;
    if (const FormatDecoder* decoder = formatDecoder(file, path, &qtContent)) {
        file.close();
        return decoder->declaredSize(path);
    }
    if (const std::optional<PictureHeader> header = readPictureHeader(path))
        return header->size;
    return {};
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

std::optional<PictureHeader> readPictureHeader(const QString& path)
{
    QFile file;
    if (!openRegularFile(file, path) || file.size() == 0)
        return std::nullopt;
    const QByteArray format = pictureFormat(file, path);
    bool wholeJpeg = false;
    if (format.isEmpty() || !headerRefusal(file, format, false, nullptr, &wholeJpeg).isEmpty())
        return std::nullopt;
    QImageReader reader(&file, format);
    useAllocationLimit();
    reader.setAutoTransform(false);
    PictureHeader header;
    header.format = format;
    header.size = reader.size();
    if (header.size.isValid() && exceedsPictureLimit(header.size))
        return std::nullopt;
    header.imageFormat = declaredImageFormat(reader, header.size);
    header.transformation = int(reader.transformation());
    return header;
}

namespace {

// loadPicture() without the conversion to sRGB: the picture in the colour space it carries.
LoadedPicture decodePicture(const QString& path, const std::atomic<bool>* cancel, bool oneThread)
{
    CancellableFile file(cancel);
    if (!openRegularFile(file, path))
        return failedLoad(kCannotOpenReason);
    if (file.size() == 0)
        return failedLoad(kEmptyFileReason);

    // The content names the format when a decoder recognises it; otherwise the extension.
    QByteArray contentFormat;
    if (const FormatDecoder* decoder = formatDecoder(file, path, &contentFormat)) {
        file.close();
        return decoder->decode(path, cancel, oneThread);
    }
    const QByteArray format = contentFormat.isEmpty() ? extensionFormat(path) : contentFormat;
    bool wholeJpeg = false;
    bool pngCut = false;
    if (const QString refusal = headerRefusal(file, format, true, cancel, &wholeJpeg, &pngCut);
        !refusal.isEmpty())
        return failedLoad(cancel && cancel->load() ? kCannotOpenReason : refusal);
    if (const OwnDecoder own = ownDecoderFor(path, contentFormat, format, file, pngCut);
        own != OwnDecoder::None)
        return decodedByOwnDecoder(own, path, cancel);
    if (format.isEmpty())
        return failedLoad(kUnsupportedReason);
    const BmpChannelBits bmpShifted
        = format == "bmp" ? bmpShiftedChannels(file) : BmpChannelBits {};

    QImageReader reader(&file, format);
    useAllocationLimit();
    reader.setAutoTransform(false); // applied below, into a buffer of our own
    if (!reader.canRead())
        return failedLoad(kDamagedReason);
    const QSize size = reader.size();
    if (size.isValid() && exceedsPictureLimit(size))
        return failedLoad(kTooBigReason);
    const QImageIOHandler::Transformations transformation = reader.transformation();

    // Decode straight into a fresh buffer of the final size and format when the decoder says
    // which they are; the decoder then allocates nothing. JPEG photos decode with libjpeg on
    // two threads into the same pixels as Qt's reader would give, CMYK ones with libjpeg in
    // their true colours; the rest, and whatever those decoders leave, goes to Qt.
    QImage image;
    QImage half;
    const QImage::Format decoded = declaredImageFormat(reader, size);
    if (format == "jpeg" && size.isValid() && decoded == QImage::Format_RGB32) {
        image = decodeJpegFile(path, oneThread ? 0 : kAutomaticSplit, cancel, &half);
        if (image.isNull() && !(cancel && cancel->load(std::memory_order_relaxed)))
            image = decodeCmykJpegFile(path, cancel);
        if (image.size() != size) {
            image = QImage();
            half = QImage();
        }
    }
    if (cancel && cancel->load(std::memory_order_relaxed))
        return failedLoad(kCannotOpenReason);
    const bool decodedAlready = !image.isNull();
    // Qt's reader keeps every comment and application segment it meets, after the picture's data
    // too: all of a JPEG it decodes is walked first.
    if (!decodedAlready && format == "jpeg" && !wholeJpeg
        && !walkJpeg(readerOf(file), JpegWalk::WholeFile, cancel).withinLimits)
        return failedLoad(kDamagedReason);
    if (!decodedAlready && size.isValid()
        && (decoded == QImage::Format_RGB32 || decoded == QImage::Format_ARGB32_Premultiplied)) {
        // Qt's JPEG reader writes every row even of a truncated file (grey where the data ends);
        // other readers may stop early (a truncated BMP), and the rows they leave must not show a
        // picture seen before.
        image = allocatePicture(
            size, decoded, format == "jpeg" ? FirstPixels::Undefined : FirstPixels::Zero);
        if (image.isNull())
            return failedLoad(kTooBigReason);
    }
    if (!decodedAlready && (!reader.read(&image) || image.isNull())) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return failedLoad(kCannotOpenReason);
        if (reader.error() == QImageReader::UnsupportedFormatError)
            return failedLoad(kUnsupportedReason);
        return failedLoad(kDamagedReason);
    }

    widenShiftedChannels(image, bmpShifted);

    if (transformation != QImageIOHandler::TransformationNone) {
        // The halved copy turns with the picture only where halving and turning commute: both
        // sides even, so that every 2 × 2 block stays a block.
        const bool evenSides = image.width() % 2 == 0 && image.height() % 2 == 0;
        half = evenSides && !half.isNull() ? orientedPicture(half, int(transformation)) : QImage();
        image = orientedPicture(image, int(transformation));
        if (image.isNull())
            return failedLoad(kTooBigReason);
    }
    const QImage::Format fast
        = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != fast) {
        image.convertTo(fast);
        half = QImage();
    }
    if (image.isNull())
        return failedLoad(kTooBigReason);
    return { image, half, QImage(), QString() };
}

} // namespace

LoadedPicture loadPicture(const QString& path, const std::atomic<bool>* cancel, bool oneThread)
{
    LoadedPicture picture = decodePicture(path, cancel, oneThread);
    if (!picture.image.isNull() && !convertToSrgb(picture.image, cancel, &picture.half))
        return failedLoad(kCannotOpenReason);
    return picture;
}
