// HEIF and AVIF pictures through libheif.
#include "picture/heif_decoder.h"

#include <QColorSpace>
#include <QFile>
#include <QPointF>

#include <cstring>
#include <memory>
#include <mutex>

#include <libheif/heif.h>

#include "picture/heif_items.h"
#include "picture/picture_errors.h"
#include "picture/regular_file.h"
#include "picture/scan_lines.h"

namespace {

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
struct NclxFree {
    void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;

// The reason for a libheif error: what it cannot decode is a format it does not support; a
// picture over libheif's own limits is too big; anything else is damage.
QString reasonOf(const heif_error& error)
{
    if (error.code == heif_error_Unsupported_feature
        || error.code == heif_error_Unsupported_filetype)
        return kUnsupportedReason;
    if (error.code == heif_error_Memory_allocation_error
        || error.subcode == heif_suberror_Security_limit_exceeded)
        return kTooBigReason;
    return kDamagedReason;
}

// Registers libheif's codecs once for the whole process; never undone, as libheif asks that a
// program either always or never pairs its init and deinit.
void initialiseLibheif()
{
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

// The primary image of the file at `path`, its header read; `*reason` set when there is none.
Handle primaryImage(const QString& path, Context& context, QString* reason)
{
    initialiseLibheif();
    context.reset(heif_context_alloc());
    if (!context) {
        *reason = kTooBigReason;
        return {};
    }
    heif_error error
        = heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr);
    if (error.code != heif_error_Ok) {
        *reason = reasonOf(error);
        return {};
    }
    heif_image_handle* handle = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &handle);
    if (error.code != heif_error_Ok || !handle) {
        *reason = error.code != heif_error_Ok ? reasonOf(error) : kDamagedReason;
        return {};
    }
    return Handle(handle);
}

// The colour space that the nclx box names for the decoded RGB: the primaries and the transfer
// curve. BT.709 and BT.601 camera curves are taken as sRGB's, as displays show them; PQ and HLG,
// which QColorSpace has no curve for, give none.
QColorSpace nclxColorSpace(const heif_color_profile_nclx& nclx)
{
    QColorSpace::TransferFunction transfer = QColorSpace::TransferFunction::SRgb;
    float gamma = 0;
    switch (nclx.transfer_characteristics) {
    case heif_transfer_characteristic_ITU_R_BT_709_5:
    case heif_transfer_characteristic_unspecified:
    case heif_transfer_characteristic_ITU_R_BT_601_6:
    case heif_transfer_characteristic_IEC_61966_2_1:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit:
        break;
    case heif_transfer_characteristic_linear:
        transfer = QColorSpace::TransferFunction::Linear;
        break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
        transfer = QColorSpace::TransferFunction::Gamma;
        gamma = 2.2f;
        break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
        transfer = QColorSpace::TransferFunction::Gamma;
        gamma = 2.8f;
        break;
    default:
        return {};
    }
    switch (nclx.color_primaries) {
    case heif_color_primaries_ITU_R_BT_709_5:
    case heif_color_primaries_unspecified:
        return transfer == QColorSpace::TransferFunction::SRgb
            ? QColorSpace(QColorSpace::SRgb)
            : QColorSpace(QColorSpace::Primaries::SRgb, transfer, gamma);
    case heif_color_primaries_SMPTE_EG_432_1:
        return QColorSpace(QColorSpace::Primaries::DciP3D65, transfer, gamma);
    case heif_color_primaries_ITU_R_BT_2020_2_and_2100_0:
        return QColorSpace(QPointF(0.3127, 0.3290), QPointF(0.708, 0.292), QPointF(0.170, 0.797),
            QPointF(0.131, 0.046), transfer, gamma);
    default:
        return {};
    }
}

// The colour space the file names for its primary image: its ICC profile, else its nclx box;
// none when it names none or one QColorSpace cannot hold.
QColorSpace colorSpaceOf(const heif_image_handle* handle)
{
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type == heif_color_profile_type_rICC || type == heif_color_profile_type_prof) {
        QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), '\0');
        if (!icc.isEmpty()
            && heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok)
            return QColorSpace::fromIccProfile(icc);
        return {};
    }
    // libheif hands the profile over even with an error (primaries it does not know).
    heif_color_profile_nclx* raw = nullptr;
    const heif_error error = heif_image_handle_get_nclx_color_profile(handle, &raw);
    const std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(raw);
    if (error.code != heif_error_Ok || !nclx)
        return {};
    return nclxColorSpace(*nclx);
}

} // namespace

bool isHeifContent(QByteArrayView head)
{
    if (head.size() < 12)
        return false;
    const heif_filetype_result type
        = heif_check_filetype(reinterpret_cast<const uint8_t*>(head.data()), int(head.size()));
    return type == heif_filetype_yes_supported;
}

QSize heifFileSize(const QString& path)
{
    Context context;
    QString reason;
    const Handle handle = primaryImage(path, context, &reason);
    if (!handle)
        return {};
    return { heif_image_handle_get_width(handle.get()),
        heif_image_handle_get_height(handle.get()) };
}

LoadedPicture decodeHeifFile(const QString& path, const std::atomic<bool>* cancel, bool oneThread)
{
    Context context;
    QString reason;
    const Handle handle = primaryImage(path, context, &reason);
    if (!handle)
        return failedLoad(reason);
    const QSize size(
        heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
    if (size.isEmpty())
        return failedLoad(kDamagedReason);
    // The coded picture before its crop too: the decode of a damaged file may not keep to the
    // crop.
    const QSize coded(heif_image_handle_get_ispe_width(handle.get()),
        heif_image_handle_get_ispe_height(handle.get()));
    if (exceedsPictureLimit(size) || exceedsPictureLimit(coded))
        return failedLoad(kTooBigReason);
    QFile file;
    if (!openRegularFile(file, path))
        return failedLoad(kCannotOpenReason);
    if (!heifItemsKeepToTheirSizes(file))
        return failedLoad(kDamagedReason);
    file.close();
    if (loadCancelled(cancel))
        return failedLoad(kCannotOpenReason);

    // libheif turns the picture, converts YCbCr to RGB and reduces 10 and 12 bits to 8 itself.
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const std::unique_ptr<heif_decoding_options, OptionsFree> options(
        heif_decoding_options_alloc());
    options->ignore_transformations = 0;
    options->convert_hdr_to_8bit = 1;
    // A grid picture (a phone's photo is one of 512 × 512 tiles) decodes its tiles side by side.
    heif_context_set_max_decoding_threads(context.get(), oneThread ? 0 : 2);
    heif_image* raw = nullptr;
    const heif_error error = heif_decode_image(handle.get(), &raw, heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    const std::unique_ptr<heif_image, ImageRelease> decoded(raw);
    if (loadCancelled(cancel))
        return failedLoad(kCannotOpenReason);
    if (error.code != heif_error_Ok || !decoded)
        return failedLoad(error.code != heif_error_Ok ? reasonOf(error) : kDamagedReason);

    const QSize decodedSize(heif_image_get_width(decoded.get(), heif_channel_interleaved),
        heif_image_get_height(decoded.get(), heif_channel_interleaved));
    int stride = 0;
    const uint8_t* rows
        = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    if (!rows || decodedSize.isEmpty() || exceedsPictureLimit(decodedSize)
        || heif_image_get_bits_per_pixel_range(decoded.get(), heif_channel_interleaved) != 8)
        return failedLoad(kDamagedReason);
    LoadedPicture result;
    result.image = pictureFromRgbRows(rows, stride, decodedSize, alpha ? 4 : 3,
        heif_image_is_premultiplied_alpha(decoded.get()) != 0);
    if (result.image.isNull())
        return failedLoad(kTooBigReason);
    result.image.setColorSpace(colorSpaceOf(handle.get()));
    return result;
}
