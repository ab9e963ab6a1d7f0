// Encoding fixtures with libheif, libjxl and zlib, and writing DNG files by hand.
#include "tests/support/encoded_fixtures.h"

#include <QtEndian>

#include <functional>

#include <jxl/encode.h>
#include <libheif/heif.h>
#include <zlib.h>

#include "tests/support/test_support.h"

namespace {

heif_error appendBytes(heif_context*, const void* data, size_t size, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return { heif_error_Ok, heif_suberror_Unspecified, "" };
}

} // namespace

QByteArray heifBytes(const QImage& source, const HeifSettings& settings)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* picture = nullptr;
    heif_encoding_options* options = heif_encoding_options_alloc();
    QByteArray bytes;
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
    const int maximum = (1 << settings.bitDepth) - 1;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = rows + qsizetype(y) * stride;
        for (int x = 0; x < w; ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int values[4] = { qRed(pixel), qGreen(pixel), qBlue(pixel), qAlpha(pixel) };
            for (int c = 0; c < channels; ++c) {
                if (deep) {
                    const auto wide = quint16((values[c] * maximum + 127) / 255);
                    qToLittleEndian(wide, row + (x * channels + c) * 2);
                } else {
                    row[x * channels + c] = uint8_t(values[c]);
                }
            }
        }
    }
    if (!settings.iccProfile.isEmpty())
        heif_image_set_raw_color_profile(
            picture, "prof", settings.iccProfile.constData(), size_t(settings.iccProfile.size()));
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
    heif_writer writer { 1, appendBytes };
    if (heif_context_encode_image(context, picture, encoder, options, nullptr).code != heif_error_Ok
        || heif_context_write(context, &writer, &bytes).code != heif_error_Ok)
        bytes.clear();
    cleanUp();
    return bytes;
}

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
    const JxlPixelFormat format { settings.alpha ? 4u : 3u, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0 };
    fine = fine
        && JxlEncoderAddImageFrame(frame, &format, pixels.constData(), size_t(pixels.size()))
            == JXL_ENC_SUCCESS;
    JxlEncoderCloseInput(encoder);
    if (fine) {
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
        if (status == JXL_ENC_SUCCESS)
            bytes.resize(next - reinterpret_cast<uint8_t*>(bytes.data()));
        else
            bytes.clear();
    }
    JxlEncoderDestroy(encoder);
    return bytes;
}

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
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return status == Z_STREAM_END ? out : QByteArray();
}
