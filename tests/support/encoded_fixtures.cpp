// Encoding fixtures with libheif, libjxl and zlib, and writing DNG files by hand.
#include "tests/support/encoded_fixtures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QList>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <functional>

#include <jxl/encode.h>
#include <libheif/heif.h>
#include <zlib.h>

namespace {

// libheif's write callback: `userdata` is the QByteArray given to heif_context_write, which
// collects each chunk; it always reports success.
heif_error appendBytes(heif_context*, const void* data, size_t size, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return { heif_error_Ok, heif_suberror_Unspecified, "" };
}

// `image` as a JPEG of `quality`, as Qt writes it.
QByteArray jpegOf(const QImage& image, int quality)
{
    // A failed write is not reported, so the result may be empty or partial; a DNG then carries
    // that as its preview.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

} // namespace

// Converts to unpremultiplied ARGB32 and copies it into one interleaved RGB or RGBA plane of 8 or
// more bits, then attaches the colour profiles and orientation, encodes, and collects the file
// through appendBytes. Any failing step returns an empty array after releasing everything.
QByteArray heifBytes(const QImage& source, const HeifSettings& settings)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* picture = nullptr;
    heif_encoding_options* options = heif_encoding_options_alloc();
    QByteArray bytes;
    // Captures by reference, so it sees `encoder` and `picture` once they are set later; both are
    // released only when they were made.
    const auto cleanUp = [&] {
        heif_encoding_options_free(options);
        if (picture)
            heif_image_release(picture);
        if (encoder)
            heif_encoder_release(encoder);
        heif_context_free(context);
    };
    const heif_compression_format format
        = settings.codec == HeifCodec::Hevc ? heif_compression_HEVC : heif_compression_AV1;
    if (heif_context_get_encoder_for_format(context, format, &encoder).code != heif_error_Ok) {
        cleanUp();
        return {};
    }
    heif_encoder_set_lossy_quality(encoder, settings.quality);
    if (settings.fast && settings.codec == HeifCodec::Hevc)
        heif_encoder_set_parameter_string(encoder, "preset", "ultrafast");
    if (settings.fast && settings.codec == HeifCodec::Av1)
        heif_encoder_set_parameter_integer(encoder, "speed", 9);
    // libheif 1.15 with aom stops the program on 10-bit pictures in 4:2:0 and 4:4:4 (a failed
    // assertion in aom); 4:2:2 encodes.
    if (settings.codec == HeifCodec::Av1 && settings.bitDepth == 10)
        heif_encoder_set_parameter_string(encoder, "chroma", "422");
    // Depths above 8 take two little-endian bytes per sample.
    const bool deep = settings.bitDepth > 8;
    const heif_chroma chroma = settings.alpha
        ? (deep ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RGBA)
        : (deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB);
    const int w = image.width();
    const int h = image.height();
    if (heif_image_create(w, h, heif_colorspace_RGB, chroma, &picture).code != heif_error_Ok
        || heif_image_add_plane(picture, heif_channel_interleaved, w, h, settings.bitDepth).code
            != heif_error_Ok) {
        cleanUp();
        return {};
    }
    int stride = 0;
    uint8_t* rows = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
    const int channels = settings.alpha ? 4 : 3;
    // For 10 bits: 1023.
    const int maximum = (1 << settings.bitDepth) - 1;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = rows + qsizetype(y) * stride;
        for (int x = 0; x < w; ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int values[4] = { qRed(pixel), qGreen(pixel), qBlue(pixel), qAlpha(pixel) };
            for (int c = 0; c < channels; ++c) {
                if (deep) {
                    // Rounds an 8-bit value onto the wider range: 255 gives (255 × 1023 + 127) /
                    // 255 = 1023, and 128 gives 131071 / 255 = 514.
                    const auto wide = quint16((values[c] * maximum + 127) / 255);
                    // Sample c of pixel x starts at byte (x × channels + c) × 2; e.g. with alpha,
                    // pixel 1's green is at byte 10.
                    qToLittleEndian(wide, row + (x * channels + c) * 2);
                } else {
                    // Without alpha, only the first three values are copied, so qAlpha is dropped.
                    row[x * channels + c] = uint8_t(values[c]);
                }
            }
        }
    }
    if (!settings.iccProfile.isEmpty())
        heif_image_set_raw_color_profile(
            picture, "prof", settings.iccProfile.constData(), size_t(settings.iccProfile.size()));
    // The primaries value goes to libheif unchanged; the nclx transfer, matrix and full range are
    // fixed.
    if (settings.nclxPrimaries != 0) {
        heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
        nclx->color_primaries = heif_color_primaries(settings.nclxPrimaries);
        nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
        nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
        nclx->full_range_flag = 1;
        heif_image_set_nclx_color_profile(picture, nclx);
        heif_nclx_color_profile_free(nclx);
    }
    options->save_alpha_channel = settings.alpha;
    options->image_orientation = heif_orientation(settings.orientation);
    // Writer API version 1; appendBytes appends to `bytes`.
    heif_writer writer { 1, appendBytes };
    // A failure in either step clears anything already written, so callers see only a complete
    // file or nothing.
    if (heif_context_encode_image(context, picture, encoder, options, nullptr).code != heif_error_Ok
        || heif_context_write(context, &writer, &bytes).code != heif_error_Ok)
        bytes.clear();
    cleanUp();
    return bytes;
}

// Converts to byte-ordered RGB888 or RGBA8888, describes it to libjxl with an sRGB encoding or the
// given ICC profile, adds a single frame, and collects the output in a growing buffer. `fine`
// chains each step, and output is read only when all succeeded; otherwise the result is empty.
QByteArray jxlBytes(const QImage& source, const JxlSettings& settings)
{
    const QImage image
        = source.convertToFormat(settings.alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    JxlEncoder* encoder = JxlEncoderCreate(nullptr);
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = uint32_t(image.width());
    info.ysize = uint32_t(image.height());
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    info.num_extra_channels = settings.alpha ? 1 : 0;
    info.alpha_bits = settings.alpha ? 8 : 0;
    // libjxl needs the original profile kept for a lossless frame.
    info.uses_original_profile = settings.lossless ? JXL_TRUE : JXL_FALSE;
    info.orientation = JxlOrientation(settings.orientation);
    QByteArray bytes;
    bool fine = JxlEncoderSetBasicInfo(encoder, &info) == JXL_ENC_SUCCESS;
    if (settings.iccProfile.isEmpty()) {
        JxlColorEncoding srgb;
        JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
        fine = fine && JxlEncoderSetColorEncoding(encoder, &srgb) == JXL_ENC_SUCCESS;
    } else {
        fine = fine
            && JxlEncoderSetICCProfile(encoder,
                   reinterpret_cast<const uint8_t*>(settings.iccProfile.constData()),
                   size_t(settings.iccProfile.size()))
                == JXL_ENC_SUCCESS;
    }
    JxlEncoderFrameSettings* frame = JxlEncoderFrameSettingsCreate(encoder, nullptr);
    JxlEncoderFrameSettingsSetOption(frame, JXL_ENC_FRAME_SETTING_EFFORT, settings.effort);
    if (settings.lossless)
        fine = fine && JxlEncoderSetFrameLossless(frame, JXL_TRUE) == JXL_ENC_SUCCESS;
    else
        fine = fine && JxlEncoderSetFrameDistance(frame, settings.distance) == JXL_ENC_SUCCESS;
    // Rows without padding, as the encoder reads them.
    QByteArray pixels;
    const qsizetype rowBytes = qsizetype(image.width()) * (settings.alpha ? 4 : 3);
    for (int y = 0; y < image.height(); ++y)
        pixels.append(reinterpret_cast<const char*>(image.constScanLine(y)), rowBytes);
    // Channels, 8-bit samples, native byte order, and alignment 0 for rows packed with no padding.
    const JxlPixelFormat format { settings.alpha ? 4u : 3u, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0 };
    fine = fine
        && JxlEncoderAddImageFrame(frame, &format, pixels.constData(), size_t(pixels.size()))
            == JXL_ENC_SUCCESS;
    // Closing input tells the encoder that no frames follow, so processing can finish.
    JxlEncoderCloseInput(encoder);
    if (fine) {
        // Starts at 64 KiB and doubles. The offset already written is kept as `used`, because
        // resize may move the data: after filling 65536 bytes, the buffer grows to 131072 with
        // 65536 available.
        bytes.resize(1 << 16);
        uint8_t* next = reinterpret_cast<uint8_t*>(bytes.data());
        size_t available = size_t(bytes.size());
        JxlEncoderStatus status = JXL_ENC_NEED_MORE_OUTPUT;
        while (status == JXL_ENC_NEED_MORE_OUTPUT) {
            status = JxlEncoderProcessOutput(encoder, &next, &available);
            if (status == JXL_ENC_NEED_MORE_OUTPUT) {
                const qsizetype used = next - reinterpret_cast<uint8_t*>(bytes.data());
                bytes.resize(bytes.size() * 2);
                next = reinterpret_cast<uint8_t*>(bytes.data()) + used;
                available = size_t(bytes.size() - used);
            }
        }
        // Cuts the buffer down to the bytes the encoder wrote.
        if (status == JXL_ENC_SUCCESS)
            bytes.resize(next - reinterpret_cast<uint8_t*>(bytes.data()));
        else
            bytes.clear();
    }
    JxlEncoderDestroy(encoder);
    return bytes;
}

// 16 + MAX_WBITS makes zlib write a gzip header and trailer rather than a zlib one. deflateBound
// sizes the output so one Z_FINISH call is enough; an empty input still gives a complete gzip
// stream.
QByteArray gzipBytes(const QByteArray& bytes)
{
    z_stream stream {};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    // total_out is read before deflateEnd releases the stream.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return status == Z_STREAM_END ? out : QByteArray();
}

namespace {

// One field of a TIFF directory: its tag, type, count and value bytes (little-endian).
struct TiffField {
    quint16 tag;
    quint16 type;
    quint32 count;
    // When at most 4 bytes, the value is written in the entry itself; longer values go after the
    // directory.
    QByteArray value;
};

enum TiffType : quint16 { Byte = 1, Ascii = 2, Short = 3, Long = 4, Rational = 5, SRational = 10 };

// Concatenates each value's little-endian bytes: littleEndian<quint16>({3, 1}) gives 03 00 01 00.
template <typename T> QByteArray littleEndian(std::initializer_list<T> values)
{
    QByteArray bytes;
    for (const T value : values) {
        char piece[sizeof(T)];
        qToLittleEndian(value, piece);
        bytes.append(piece, sizeof(T));
    }
    return bytes;
}

// The count is the number of values, not of bytes, as TIFF counts it.
TiffField shorts(quint16 tag, std::initializer_list<quint16> values)
{
    return { tag, Short, quint32(values.size()), littleEndian(values) };
}

TiffField longs(quint16 tag, std::initializer_list<quint32> values)
{
    return { tag, Long, quint32(values.size()), littleEndian(values) };
}

TiffField bytesField(quint16 tag, std::initializer_list<quint8> values)
{
    return { tag, Byte, quint32(values.size()), littleEndian(values) };
}

// The terminating NUL is part of the value and the count: "Lumikadr" gives 9.
TiffField text(quint16 tag, const char* value)
{
    const QByteArray bytes = QByteArray(value) + '\0';
    return { tag, Ascii, quint32(bytes.size()), bytes };
}

// Signed rationals with the denominator 10000.
TiffField signedRationals(quint16 tag, std::initializer_list<double> values)
{
    QByteArray bytes;
    for (const double value : values)
        bytes += littleEndian<qint32>({ qint32(std::lround(value * 10000)), 10000 });
    return { tag, SRational, quint32(values.size()), bytes };
}

TiffField rationals(quint16 tag, std::initializer_list<double> values)
{
    QByteArray bytes;
    for (const double value : values)
        bytes += littleEndian<quint32>({ quint32(std::lround(value * 10000)), 10000 });
    return { tag, Rational, quint32(values.size()), bytes };
}

// The bytes a directory of `fields` takes, its values that do not fit in a field included.
qsizetype directorySize(const QList<TiffField>& fields)
{
    // Two bytes of count, 12 per entry and 4 for the next-directory offset, plus every value over
    // 4 bytes rounded up to even: "Lumikadr Test sensor" (21 bytes) takes 22. This must match the
    // layout directory() writes, because callers place the data that follows at offset +
    // directorySize.
    qsizetype size = 2 + 12 * fields.size() + 4;
    for (const TiffField& field : fields)
        size += field.value.size() > 4 ? (field.value.size() + 1) / 2 * 2 : 0;
    return size;
}

// The directory of `fields` (sorted by tag) placed at `offset` in the file, with no next one.
QByteArray directory(const QList<TiffField>& fields, quint32 offset)
{
    // Writes the entries, the zero next-directory offset, then the values, which begin at
    // `valuesAt` right after the offset. The callers sort `fields` by tag first.
    QByteArray entries = littleEndian<quint16>({ quint16(fields.size()) });
    QByteArray values;
    const quint32 valuesAt = offset + quint32(2 + 12 * fields.size() + 4);
    for (const TiffField& field : fields) {
        entries += littleEndian<quint16>({ field.tag, field.type });
        entries += littleEndian<quint32>({ field.count });
        if (field.value.size() <= 4) {
            // A short value is left-justified in the entry's four bytes, with zeros after it.
            entries += field.value + QByteArray(4 - field.value.size(), '\0');
        } else {
            entries += littleEndian<quint32>({ valuesAt + quint32(values.size()) });
            values += field.value;
            // Each value is padded to even length so the next begins at an even offset, matching
            // directorySize.
            if (values.size() % 2)
                values += '\0';
        }
    }
    return entries + littleEndian<quint32>({ 0 }) + values;
}

// The sRGB transfer curve undone: 128 gives about 0.216, so 14146 after scaling by 65535 below.
double linearLight(int value)
{
    const double v = value / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

} // namespace

// Samples `scene` through an RGGB colour filter into linear 16-bit sensor data and lays out a
// little-endian TIFF by hand. With no preview, one directory carries the sensor and camera fields.
// With a preview, its directory comes first, carries the camera fields and points at the sensor's
// directory, and the JPEG and sensor data follow.
QByteArray dngBytes(const QImage& scene, const DngSettings& settings)
{
    const int w = scene.width();
    const int h = scene.height();
    // RGGB: red at even rows and columns, blue at odd ones, green between.
    QByteArray sensor;
    sensor.reserve(qsizetype(w) * h * 2);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QRgb pixel = scene.pixel(x, y);
            // 0 at even row and column (red), 1 where exactly one is odd (green), 2 where both are
            // odd (blue).
            const int channel = (y % 2) + (x % 2);
            const int value = channel == 0 ? qRed(pixel)
                : channel == 1             ? qGreen(pixel)
                                           : qBlue(pixel);
            sensor += littleEndian<quint16>({ quint16(std::lround(linearLight(value) * 65535)) });
        }
    }
    const QByteArray preview = settings.preview ? jpegOf(*settings.preview, 95) : QByteArray();

    // The camera's own fields: a DNG 1.4 whose camera space is linear sRGB under D65.
    const QList<TiffField> camera = {
        text(271, "Lumikadr"),
        text(272, "Test sensor"),
        shorts(274, { quint16(settings.orientation) }),
        bytesField(50706, { 1, 4, 0, 0 }),
        bytesField(50707, { 1, 1, 0, 0 }),
        text(50708, "Lumikadr Test sensor"),
        signedRationals(
            50721, { 3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570 }),
        rationals(50728, { 1, 1, 1 }),
        shorts(50778, { 21 }),
    };
    // `main` adds the camera fields only when no preview directory carries them; sorting keeps the
    // entries in tag order.
    const auto sensorFields = [&](quint32 dataAt, bool main) {
        QList<TiffField> fields = {
            longs(254, { 0 }),
            longs(256, { quint32(w) }),
            longs(257, { quint32(h) }),
            shorts(258, { 16 }),
            shorts(259, { 1 }),
            shorts(262, { 32803 }),
            longs(273, { dataAt }),
            shorts(277, { 1 }),
            longs(278, { quint32(h) }),
            longs(279, { quint32(sensor.size()) }),
            shorts(33421, { 2, 2 }),
            bytesField(33422, { 0, 1, 1, 2 }),
            longs(50717, { 65535 }),
        };
        if (main)
            fields += camera;
        std::sort(fields.begin(), fields.end(),
            [](const TiffField& a, const TiffField& b) { return a.tag < b.tag; });
        return fields;
    };
    // The field given `sensorDirectoryAt` points at the sensor's directory, so a reader reaches
    // the sensor data through the preview's directory.
    const auto previewFields = [&](quint32 previewAt, quint32 sensorDirectoryAt) {
        QList<TiffField> fields = {
            longs(254, { 1 }),
            longs(256, { quint32(settings.preview->width()) }),
            longs(257, { quint32(settings.preview->height()) }),
            shorts(258, { 8, 8, 8 }),
            shorts(259, { 7 }),
            shorts(262, { 6 }),
            longs(273, { previewAt }),
            shorts(277, { 3 }),
            longs(278, { quint32(settings.preview->height()) }),
            longs(279, { quint32(preview.size()) }),
            longs(330, { sensorDirectoryAt }),
        };
        fields += camera;
        std::sort(fields.begin(), fields.end(),
            [](const TiffField& a, const TiffField& b) { return a.tag < b.tag; });
        return fields;
    };

    // The header's last four bytes point to offset 8, where the first directory is written.
    const QByteArray header("II*\0\x08\0\0\0", 8);
    if (!settings.preview) {
        // The size is measured with a placeholder offset: offsets are stored inline as 4 bytes, so
        // the size does not depend on their value, and the second call writes the real one.
        const quint32 dataAt = quint32(8 + directorySize(sensorFields(0, true)));
        return header + directory(sensorFields(dataAt, true), 8) + sensor;
    }
    // The preview's directory first, the sensor's after it, then the preview's JPEG and the data.
    const quint32 sensorAt = quint32(8 + directorySize(previewFields(0, 0)));
    const quint32 previewAt = sensorAt + quint32(directorySize(sensorFields(0, false)));
    // The JPEG is padded to even length: 1001 bytes take 1002, so the sensor data starts at an
    // even offset.
    const quint32 dataAt = previewAt + quint32((preview.size() + 1) / 2 * 2);
    QByteArray jpeg = preview;
    // The same padding as in dataAt, so the sensor data lands exactly at the offset its directory
    // states.
    if (jpeg.size() % 2)
        jpeg += '\0';
    return header + directory(previewFields(previewAt, sensorAt), 8)
        + directory(sensorFields(dataAt, false), sensorAt) + jpeg + sensor;
}
