// JPEG XL pictures through libjxl, fed the file in pieces.
#include "picture/jxl_decoder.h"

#include <QColorSpace>
#include <QFile>

#include <algorithm>
#include <memory>

#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>

#include "picture/picture_errors.h"
#include "picture/picture_memory.h"
#include "picture/scan_lines.h"

namespace {

// The decoder is given this much of the file at a time; between pieces a cancel is seen. A
// 12-megapixel photo is a few of them.
constexpr qint64 kPieceBytes = qint64(1) << 20;

struct DecoderFree {
    void operator()(JxlDecoder* decoder) const { JxlDecoderDestroy(decoder); }
};
struct RunnerFree {
    void operator()(void* runner) const { JxlThreadParallelRunnerDestroy(runner); }
};

// The size shown: orientations 5 to 8 turn the picture a quarter.
QSize orientedSize(const JxlBasicInfo& info)
{
    if (info.xsize > uint32_t(INT_MAX) || info.ysize > uint32_t(INT_MAX))
        return { INT_MAX, INT_MAX };
    const QSize stored(int(info.xsize), int(info.ysize));
    return info.orientation >= JXL_ORIENT_TRANSPOSE ? stored.transposed() : stored;
}

// The colour space of the decoded pixels: sRGB as QColorSpace::SRgb (grey with sRGB's curve
// shows as sRGB too), any other from the ICC profile libjxl gives for it.
QColorSpace decodedColorSpace(const JxlDecoder* decoder)
{
    JxlColorEncoding encoding {};
    if (JxlDecoderGetColorAsEncodedProfile(
            decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &encoding)
            == JXL_DEC_SUCCESS
        && encoding.white_point == JXL_WHITE_POINT_D65
        && (encoding.color_space == JXL_COLOR_SPACE_GRAY
            || (encoding.color_space == JXL_COLOR_SPACE_RGB
                && encoding.primaries == JXL_PRIMARIES_SRGB))) {
        if (encoding.transfer_function == JXL_TRANSFER_FUNCTION_SRGB)
            return QColorSpace(QColorSpace::SRgb);
        if (encoding.transfer_function == JXL_TRANSFER_FUNCTION_LINEAR)
            return QColorSpace(QColorSpace::SRgbLinear);
    }
    size_t size = 0;
    if (JxlDecoderGetICCProfileSize(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size)
            != JXL_DEC_SUCCESS
        || size == 0)
        return {};
    QByteArray icc(qsizetype(size), '\0');
    if (JxlDecoderGetColorAsICCProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
            reinterpret_cast<uint8_t*>(icc.data()), size)
        != JXL_DEC_SUCCESS)
        return {};
    return QColorSpace::fromIccProfile(icc);
}

// The file's bytes: mapped when the system allows, read otherwise.
class FileBytes {
public:
    bool open(const QString& path)
    {
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::ReadOnly))
            return false;
        if (uchar* mapped = m_file.map(0, m_file.size())) {
            m_data = mapped;
            m_size = m_file.size();
            return true;
        }
        m_copy = m_file.readAll();
        m_data = reinterpret_cast<const uchar*>(m_copy.constData());
        m_size = m_copy.size();
        return m_size == m_file.size();
    }
    const uchar* data() const { return m_data; }
    qint64 size() const { return m_size; }

private:
    QFile m_file;
    QByteArray m_copy;
    const uchar* m_data = nullptr;
    qint64 m_size = 0;
};

// Reads the header of the file at `path` until the basic information; false when it cannot.
bool readBasicInfo(const QString& path, JxlBasicInfo* info)
{
    FileBytes bytes;
    if (!bytes.open(path))
        return false;
    const std::unique_ptr<JxlDecoder, DecoderFree> decoder(JxlDecoderCreate(nullptr));
    if (!decoder || JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO) != JXL_DEC_SUCCESS
        || JxlDecoderSetInput(decoder.get(), bytes.data(), size_t(bytes.size())) != JXL_DEC_SUCCESS)
        return false;
    JxlDecoderCloseInput(decoder.get());
    return JxlDecoderProcessInput(decoder.get()) == JXL_DEC_BASIC_INFO
        && JxlDecoderGetBasicInfo(decoder.get(), info) == JXL_DEC_SUCCESS;
}

} // namespace

bool isJxlContent(QByteArrayView head)
{
    const JxlSignature signature
        = JxlSignatureCheck(reinterpret_cast<const uint8_t*>(head.data()), size_t(head.size()));
    return signature == JXL_SIG_CODESTREAM || signature == JXL_SIG_CONTAINER;
}

QSize jxlFileSize(const QString& path)
{
    JxlBasicInfo info {};
    return readBasicInfo(path, &info) ? orientedSize(info) : QSize();
}

LoadedPicture decodeJxlFile(const QString& path, const std::atomic<bool>* cancel, bool oneThread)
{
    FileBytes bytes;
    if (!bytes.open(path))
        return failedLoad(kCannotOpenReason);
    const std::unique_ptr<JxlDecoder, DecoderFree> decoder(JxlDecoderCreate(nullptr));
    if (!decoder)
        return failedLoad(kTooBigReason);
    std::unique_ptr<void, RunnerFree> runner;
    if (!oneThread) {
        runner.reset(JxlThreadParallelRunnerCreate(nullptr, 2));
        if (runner)
            JxlDecoderSetParallelRunner(decoder.get(), JxlThreadParallelRunner, runner.get());
    }
    if (JxlDecoderSubscribeEvents(
            decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE)
        != JXL_DEC_SUCCESS)
        return failedLoad(kDamagedReason);

    // The decoder is given the file up to `fed`; what it has not consumed of that is given again
    // with the next piece.
    qint64 fed = std::min(kPieceBytes, bytes.size());
    JxlDecoderSetInput(decoder.get(), bytes.data(), size_t(fed));
    if (fed == bytes.size())
        JxlDecoderCloseInput(decoder.get());

    JxlBasicInfo info {};
    const JxlPixelFormat format { 4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0 };
    QImage image;
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        if (loadCancelled(cancel))
            return failedLoad(kCannotOpenReason);
        switch (status) {
        case JXL_DEC_NEED_MORE_INPUT: {
            if (fed == bytes.size())
                return failedLoad(kDamagedReason); // cut short
            const qint64 unused = qint64(JxlDecoderReleaseInput(decoder.get()));
            const qint64 start = fed - unused;
            fed = std::min(fed + kPieceBytes, bytes.size());
            JxlDecoderSetInput(decoder.get(), bytes.data() + start, size_t(fed - start));
            if (fed == bytes.size())
                JxlDecoderCloseInput(decoder.get());
            break;
        }
        case JXL_DEC_BASIC_INFO:
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
                return failedLoad(kDamagedReason);
            if (exceedsPictureLimit(orientedSize(info)))
                return failedLoad(kTooBigReason);
            break;
        case JXL_DEC_COLOR_ENCODING:
            // A lossy picture's pixels are stored in an absolute space (XYB) that libjxl turns
            // into any other: sRGB, rather than the linear sRGB it would otherwise choose, which
            // eight bits cannot hold without banding.
            if (!info.uses_original_profile) {
                JxlColorEncoding srgb {};
                JxlColorEncodingSetToSRGB(&srgb, info.num_color_channels == 1);
                JxlDecoderSetPreferredColorProfile(decoder.get(), &srgb);
            }
            break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            const bool alpha = info.alpha_bits > 0;
            image = allocatePicture(orientedSize(info),
                alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
            if (image.isNull())
                return failedLoad(kTooBigReason);
            size_t needed = 0;
            if (JxlDecoderImageOutBufferSize(decoder.get(), &format, &needed) != JXL_DEC_SUCCESS
                || needed > size_t(image.sizeInBytes())
                || JxlDecoderSetImageOutBuffer(decoder.get(), &format, image.bits(), needed)
                    != JXL_DEC_SUCCESS)
                return failedLoad(kDamagedReason);
            break;
        }
        case JXL_DEC_FULL_IMAGE: {
            // The first frame, RGBA bytes in the picture's own buffer, turned into its format.
            if (image.isNull())
                return failedLoad(kDamagedReason);
            const bool opaque = info.alpha_bits == 0;
            for (int y = 0; y < image.height(); ++y) {
                auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
                rgbaToArgb32(reinterpret_cast<const uchar*>(row), row, image.width(), opaque,
                    info.alpha_premultiplied);
            }
            image.setColorSpace(decodedColorSpace(decoder.get()));
            LoadedPicture result;
            result.image = image;
            return result;
        }
        default: // an error, or the end without a picture
            return failedLoad(kDamagedReason);
        }
    }
}
