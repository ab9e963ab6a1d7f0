// Camera RAW files through libraw: the embedded preview or the demosaiced sensor data.
#include "picture/raw_decoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include <libraw/libraw.h>

#include "picture/jpeg_decoder.h"
#include "picture/picture_errors.h"
#include "picture/scan_lines.h"

namespace {

struct ProcessedFree {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

QString reasonOf(int status)
{
    switch (status) {
    case LIBRAW_FILE_UNSUPPORTED:
    case LIBRAW_NOT_IMPLEMENTED:
        return kUnsupportedReason;
    case LIBRAW_UNSUFFICIENT_MEMORY:
    case LIBRAW_TOO_BIG:
        return kTooBigReason;
    case LIBRAW_CANCELLED_BY_CALLBACK:
        return kCannotOpenReason;
    default:
        return kDamagedReason;
    }
}

// libraw's flip (dcraw's: 4 transposes, then 2 flips the rows and 1 the columns of the result)
// as the orientation orientedPicture() applies.
int transformationOf(int flip)
{
    switch (flip) {
    case 1:
        return QImageIOHandler::TransformationMirror;
    case 2:
        return QImageIOHandler::TransformationFlip;
    case 3:
        return QImageIOHandler::TransformationRotate180;
    case 4:
        return QImageIOHandler::TransformationFlipAndRotate90;
    case 5:
        return QImageIOHandler::TransformationRotate270;
    case 6:
        return QImageIOHandler::TransformationRotate90;
    case 7:
        return QImageIOHandler::TransformationMirrorAndRotate90;
    default:
        return QImageIOHandler::TransformationNone;
    }
}

int stopWhenCancelled(void* cancel, LibRaw_progress, int, int)
{
    return loadCancelled(static_cast<const std::atomic<bool>*>(cancel)) ? 1 : 0;
}

// libraw's own report of damaged data goes to the standard error; the reason given is ours.
void ignoreDataError(void*, const char*, const int) { }

// A reader of the file at `path` with its header parsed; `*status` is libraw's answer.
std::unique_ptr<LibRaw> openRaw(const QString& path, const std::atomic<bool>* cancel, int* status)
{
    auto raw = std::make_unique<LibRaw>();
    raw->imgdata.params.use_camera_wb = 1;
    raw->imgdata.params.output_bps = 8;
    raw->set_progress_handler(stopWhenCancelled, const_cast<std::atomic<bool>*>(cancel));
    raw->set_dataerror_handler(ignoreDataError, nullptr);
    *status = raw->open_file(QFile::encodeName(path).constData());
    return raw;
}

// The size of the demosaiced picture as shown.
QSize processedSize(const LibRaw& raw)
{
    const libraw_image_sizes_t& sizes = raw.imgdata.sizes;
    const QSize size(sizes.width, sizes.height);
    return sizes.flip & 4 ? size.transposed() : size;
}

// Whether the preview libraw found may stand for the whole picture, as far as the header says
// (its size, when it gives one); whether it is a JPEG is known only once it is unpacked.
bool previewWorthTrying(const LibRaw& raw)
{
    const libraw_thumbnail_t& thumbnail = raw.imgdata.thumbnail;
    if (thumbnail.tlength == 0)
        return false;
    const libraw_image_sizes_t& sizes = raw.imgdata.sizes;
    const int previewSide = std::max(thumbnail.twidth, thumbnail.theight);
    return previewSide == 0
        || previewSide >= kRawPreviewMinimumShare * std::max(sizes.width, sizes.height);
}

bool previewLargeEnough(QSize preview, const LibRaw& raw)
{
    const libraw_image_sizes_t& sizes = raw.imgdata.sizes;
    return std::max(preview.width(), preview.height())
        >= kRawPreviewMinimumShare * std::max(sizes.width, sizes.height);
}

// The preview's JPEG decoded as a JPEG file is: by the program's own decoder (with its halved
// copy in `*half` when it makes one), or by Qt's reader for what that leaves. Null when it cannot
// be decoded.
QImage decodedPreview(
    QByteArrayView jpeg, const std::atomic<bool>* cancel, bool oneThread, QImage* half)
{
    QImage image = decodeJpeg(jpeg, oneThread ? 0 : kAutomaticSplit, cancel, half);
    if (!image.isNull() || loadCancelled(cancel))
        return image;
    QByteArray bytes = QByteArray::fromRawData(jpeg.data(), jpeg.size());
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(false);
    if (!reader.read(&image))
        return {};
    return image.convertToFormat(QImage::Format_RGB32);
}

// Whether the sensor data the header points at is missing where libraw would leave its buffer
// unwritten and demosaic whatever memory it got: data beginning past the end of the file, or
// lossless JPEG data that does not begin as a JPEG.
bool sensorDataMissing(LibRaw& raw)
{
    libraw_internal_data_t* internal = raw.get_internal_data_pointer();
    LibRaw_abstract_datastream* input = internal->internal_data.input;
    const INT64 offset = internal->unpacker_data.data_offset;
    if (!input || offset >= input->size())
        return true;
    if (std::strcmp(raw.unpack_function_name(), "lossless_jpeg_load_raw()") != 0)
        return false;
    uchar start[2] = { 0, 0 };
    return input->seek(offset, SEEK_SET) != 0 || input->read(start, 1, 2) != 2 || start[0] != 0xff
        || start[1] != 0xd8;
}

// The demosaiced picture, oriented by libraw itself.
LoadedPicture processed(LibRaw& raw, const std::atomic<bool>* cancel)
{
    const libraw_image_sizes_t& sizes = raw.imgdata.sizes;
    if (exceedsPictureLimit(processedSize(raw))
        || exceedsPictureLimit(QSize(sizes.raw_width, sizes.raw_height)))
        return failedLoad(kTooBigReason);
    if (sensorDataMissing(raw))
        return failedLoad(kDamagedReason);
    int status = raw.unpack();
    if (status == LIBRAW_SUCCESS && !loadCancelled(cancel))
        status = raw.dcraw_process();
    if (loadCancelled(cancel))
        return failedLoad(kCannotOpenReason);
    if (status != LIBRAW_SUCCESS)
        return failedLoad(reasonOf(status));
    const std::unique_ptr<libraw_processed_image_t, ProcessedFree> image(
        raw.dcraw_make_mem_image(&status));
    if (!image || status != LIBRAW_SUCCESS)
        return failedLoad(image ? reasonOf(status) : kTooBigReason);
    if (image->type != LIBRAW_IMAGE_BITMAP || image->colors != 3 || image->bits != 8)
        return failedLoad(kUnsupportedReason);
    LoadedPicture result;
    result.image = pictureFromRgbRows(
        image->data, qsizetype(image->width) * 3, QSize(image->width, image->height), 3);
    if (result.image.isNull())
        return failedLoad(kTooBigReason);
    return result;
}

// The four bytes at `offset` of `head` read as a big-endian number (0 beyond its end): a
// format's magic number, as the text it spells.
quint32 magicAt(QByteArrayView head, qsizetype offset)
{
    return head.size() >= offset + 4 ? qFromBigEndian<quint32>(head.data() + offset) : 0;
}

constexpr quint32 kTiffLittle = 0x49492a00; // "II*\0"
constexpr quint32 kTiffBig = 0x4d4d002a; // "MM\0*"

bool isTiff(QByteArrayView head)
{
    const quint32 magic = magicAt(head, 0);
    return head.size() >= 8 && (magic == kTiffLittle || magic == kTiffBig);
}

// Whether the first directory of the TIFF `head` holds the DNGVersion tag, as far as `head`
// reaches.
bool namesDngVersion(QByteArrayView head)
{
    const bool little = head[0] == 'I';
    const auto read16 = [&](qsizetype at) {
        return little ? qFromLittleEndian<quint16>(head.data() + at)
                      : qFromBigEndian<quint16>(head.data() + at);
    };
    const auto read32 = [&](qsizetype at) {
        return little ? qFromLittleEndian<quint32>(head.data() + at)
                      : qFromBigEndian<quint32>(head.data() + at);
    };
    constexpr quint16 kDngVersionTag = 0xc612;
    const qint64 directory = read32(4);
    if (directory + 2 > head.size())
        return false;
    const int entries = read16(directory);
    for (int i = 0; i < entries; ++i) {
        const qint64 entry = directory + 2 + qint64(i) * 12;
        if (entry + 2 > head.size())
            return false;
        if (read16(entry) == kDngVersionTag)
            return true;
    }
    return false;
}

} // namespace

bool isRawContent(QByteArrayView head)
{
    const quint32 magic = magicAt(head, 0);
    const bool makersOwn = head.startsWith("FUJIFILMCCD-RAW") // RAF
        || magic == 0x4949524f // "IIRO": ORF
        || magic == 0x49495253 // "IIRS": ORF
        || magic == 0x4d4d4f52 // "MMOR": ORF
        || magic == 0x49495500 // "IIU\0": RW2
        || (magicAt(head, 4) == 0x66747970
            && magicAt(head, 8) == 0x63727820); // "ftyp", "crx ": CR3
    // CR2: "CR", version 2 after the TIFF header.
    return makersOwn || (isTiff(head) && (magicAt(head, 8) == 0x43520200 || namesDngVersion(head)));
}

QSize rawFileSize(const QString& path)
{
    int status = 0;
    const std::unique_ptr<LibRaw> raw = openRaw(path, nullptr, &status);
    if (status != LIBRAW_SUCCESS)
        return {};
    const libraw_thumbnail_t& thumbnail = raw->imgdata.thumbnail;
    if (previewWorthTrying(*raw) && thumbnail.twidth > 0 && thumbnail.theight > 0) {
        const QSize preview(thumbnail.twidth, thumbnail.theight);
        return raw->imgdata.sizes.flip & 4 ? preview.transposed() : preview;
    }
    return processedSize(*raw);
}

LoadedPicture decodeRawFile(const QString& path, const std::atomic<bool>* cancel, bool oneThread)
{
    int status = 0;
    const std::unique_ptr<LibRaw> raw = openRaw(path, cancel, &status);
    if (loadCancelled(cancel))
        return failedLoad(kCannotOpenReason);
    if (status != LIBRAW_SUCCESS)
        return failedLoad(reasonOf(status));

    if (previewWorthTrying(*raw)) {
        const libraw_thumbnail_t& thumbnail = raw->imgdata.thumbnail;
        if (thumbnail.twidth > 0 && thumbnail.theight > 0
            && exceedsPictureLimit(QSize(thumbnail.twidth, thumbnail.theight)))
            return failedLoad(kTooBigReason);
        if (raw->unpack_thumb() == LIBRAW_SUCCESS && thumbnail.thumb
            && thumbnail.tformat == LIBRAW_THUMBNAIL_JPEG) {
            const QByteArrayView jpeg(thumbnail.thumb, qsizetype(thumbnail.tlength));
            QByteArray bytes = QByteArray::fromRawData(jpeg.data(), jpeg.size());
            QBuffer buffer(&bytes);
            const QSize declared = QImageReader(&buffer, "jpeg").size();
            if (declared.isValid() && exceedsPictureLimit(declared))
                return failedLoad(kTooBigReason);
            if (declared.isValid() && previewLargeEnough(declared, *raw)) {
                QImage half;
                const QImage image = decodedPreview(jpeg, cancel, oneThread, &half);
                if (loadCancelled(cancel))
                    return failedLoad(kCannotOpenReason);
                if (!image.isNull()) {
                    const int transformation = transformationOf(raw->imgdata.sizes.flip);
                    LoadedPicture result;
                    result.image = orientedPicture(image, transformation);
                    if (result.image.isNull())
                        return failedLoad(kTooBigReason);
                    if (transformation == QImageIOHandler::TransformationNone)
                        result.half = half;
                    return result;
                }
            }
        }
        if (loadCancelled(cancel))
            return failedLoad(kCannotOpenReason);
    }
    return processed(*raw, cancel);
}
