// Converting pictures to sRGB. Little CMS reads every profile. An RGB profile made of three
// curves and a matrix (nearly every photo's: Adobe RGB, Display P3, ProPhoto, what a PNG's cHRM
// and gAMA describe) becomes tables and one 3 × 3 matrix that our own kernel applies: twice as
// fast as Qt's conversion and four times as fast as Little CMS's transform of the same profile,
// which decides whether a photo's conversion fits in a quarter of its decode time (see
// BENCHMARKS.md, icc_convert_24mp). Every other profile (tables of colours, grey, CMYK) goes
// through Little CMS's own transform.
#include "picture/colour_conversion.h"

#include <QSysInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <lcms2.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "picture/parallel_work.h"
#include "picture/scan_lines.h"

namespace {

// Linear light on its way to sRGB, in steps of 1/16383: fine enough that every 8-bit sRGB value,
// whose steps are 1/3300 of linear light at their finest (near black), is reached.
constexpr int kLinearSteps = 16384;
constexpr float kLinearTop = kLinearSteps - 1;

// RGB32 as Little CMS names its bytes in memory.
constexpr cmsUInt32Number kRgb32Type
    = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TYPE_BGRA_8 : TYPE_ARGB_8;

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

Profile openProfile(const QByteArray& icc)
{
    if (icc.isEmpty())
        return nullptr;
    return Profile(cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())));
}

// The transform from `source` (pixels of `inputType`) to sRGB RGB32. Little CMS's one-pixel cache
// is off: it is what would keep two threads from sharing the transform.
Transform transformToSrgb(cmsHPROFILE source, cmsUInt32Number inputType, cmsUInt32Number intent)
{
    const Profile srgb(cmsCreate_sRGBProfile());
    return Transform(
        cmsCreateTransform(source, inputType, srgb.get(), kRgb32Type, intent, cmsFLAGS_NOCACHE));
}

// Linear light (entry / (kLinearSteps - 1), each entry standing for the middle of its step) to
// 8-bit sRGB.
const std::array<uchar, kLinearSteps>& srgbEncoding()
{
    static const std::array<uchar, kLinearSteps> table = [] {
        std::array<uchar, kLinearSteps> made {};
        for (int i = 0; i < kLinearSteps; ++i) {
            const double linear = std::min(1.0, (i + 0.5) / (kLinearSteps - 1));
            const double encoded
                = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
            made[size_t(i)] = uchar(std::lround(encoded * 255));
        }
        return made;
    }();
    return table;
}

// A profile's three colourants (XYZ, adapted to the connection space's D50) as the columns of
// the matrix from its linear RGB to XYZ.
std::optional<std::array<double, 9>> colourantMatrix(cmsHPROFILE profile)
{
    const auto* red = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigRedColorantTag));
    const auto* green = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigGreenColorantTag));
    const auto* blue = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigBlueColorantTag));
    if (!red || !green || !blue)
        return std::nullopt;
    return std::array<double, 9> { red->X, green->X, blue->X, red->Y, green->Y, blue->Y, red->Z,
        green->Z, blue->Z };
}

std::optional<std::array<double, 9>> inverted(const std::array<double, 9>& m)
{
    const double determinant = m[0] * (m[4] * m[8] - m[5] * m[7])
        - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (std::abs(determinant) < 1e-9)
        return std::nullopt;
    const std::array<double, 9> adjugate { m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8],
        m[1] * m[5] - m[2] * m[4], m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6],
        m[2] * m[3] - m[0] * m[5], m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7],
        m[0] * m[4] - m[1] * m[3] };
    std::array<double, 9> result {};
    for (size_t i = 0; i < 9; ++i)
        result[i] = adjugate[i] / determinant;
    return result;
}

// How the pixels of one colour space become sRGB: through a matrix and curves of our own, through
// a table for each channel (grey profiles), or through Little CMS.
class Converter {
public:
    // For `profile`, rendering with `intent` where the profile holds tables of colours; null when
    // the profile is of no use.
    static std::unique_ptr<Converter> make(cmsHPROFILE profile, cmsUInt32Number intent);

    // Converts `count` RGB32 pixels in place; the alpha byte is kept.
    void map(quint32* pixels, int count) const;

    bool isMatrixShaper() const { return m_kind == Kind::MatrixShaper; }
    // Whether this is sRGB's primaries with a plain gamma of 2.2: how a PNG says sRGB to decoders
    // that do not know its sRGB chunk (gAMA 45455, without cHRM or with sRGB's), and how many
    // tools tag pictures meant as sRGB. Converting would darken their shadows (10 would become 3).
    bool standsInForSrgb() const;

private:
    enum class Kind { MatrixShaper, Channels, LittleCms };

    void mapMatrixShaper(quint32* pixels, int count) const;

    Kind m_kind = Kind::LittleCms;
    float m_linear[3][256] = {}; // each channel's value to linear light, 0 to 1
    float m_matrix[9] = {}; // linear RGB to sRGB's, row by row, scaled to kLinearSteps - 1
    uchar m_channels[3][256] = {}; // Channels: each channel's value to its sRGB value
    Transform m_transform; // LittleCms
};

std::unique_ptr<Converter> Converter::make(cmsHPROFILE profile, cmsUInt32Number intent)
{
    auto converter = std::make_unique<Converter>();
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile);
    if (space == cmsSigGrayData) {
        // A grey picture comes as RGB32 with three equal channels.
        const Transform transform = transformToSrgb(profile, TYPE_GRAY_8, intent);
        if (!transform)
            return nullptr;
        std::array<uchar, 256> greys {};
        std::array<quint32, 256> colours {};
        for (int v = 0; v < 256; ++v)
            greys[size_t(v)] = uchar(v);
        cmsDoTransform(transform.get(), greys.data(), colours.data(), 256);
        for (int v = 0; v < 256; ++v) {
            converter->m_channels[0][v] = uchar(qRed(colours[size_t(v)]));
            converter->m_channels[1][v] = uchar(qGreen(colours[size_t(v)]));
            converter->m_channels[2][v] = uchar(qBlue(colours[size_t(v)]));
        }
        converter->m_kind = Kind::Channels;
        return converter;
    }
    if (space != cmsSigRgbData)
        return nullptr;

    if (cmsIsMatrixShaper(profile) && !cmsIsCLUT(profile, intent, LCMS_USED_AS_INPUT)) {
        const Profile srgb(cmsCreate_sRGBProfile());
        const std::optional<std::array<double, 9>> toXyz = colourantMatrix(profile);
        const std::optional<std::array<double, 9>> srgbToXyz = colourantMatrix(srgb.get());
        const std::optional<std::array<double, 9>> fromXyz
            = srgbToXyz ? inverted(*srgbToXyz) : std::nullopt;
        const cmsTagSignature curveTags[3]
            = { cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag };
        bool curves = true;
        for (int c = 0; c < 3; ++c) {
            const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, curveTags[c]));
            curves = curves && curve;
            for (int v = 0; curve && v < 256; ++v)
                converter->m_linear[c][v] = cmsEvalToneCurveFloat(curve, float(v) / 255);
        }
        if (toXyz && fromXyz && curves) {
            for (size_t row = 0; row < 3; ++row) {
                for (size_t column = 0; column < 3; ++column) {
                    double sum = 0;
                    for (size_t k = 0; k < 3; ++k)
                        sum += (*fromXyz)[row * 3 + k] * (*toXyz)[k * 3 + column];
                    converter->m_matrix[row * 3 + column] = float(sum * (kLinearSteps - 1));
                }
            }
            converter->m_kind = Kind::MatrixShaper;
            return converter;
        }
    }
    converter->m_transform = transformToSrgb(profile, kRgb32Type, intent);
    if (!converter->m_transform)
        return nullptr;
    converter->m_kind = Kind::LittleCms;
    return converter;
}

void Converter::map(quint32* pixels, int count) const
{
    switch (m_kind) {
    case Kind::MatrixShaper:
        mapMatrixShaper(pixels, count);
        break;
    case Kind::Channels:
        for (int i = 0; i < count; ++i) {
            const quint32 p = pixels[i];
            pixels[i] = (p & 0xff000000u) | (quint32(m_channels[0][(p >> 16) & 0xff]) << 16)
                | (quint32(m_channels[1][(p >> 8) & 0xff]) << 8) | m_channels[2][p & 0xff];
        }
        break;
    case Kind::LittleCms:
        // In place, Little CMS leaves the alpha byte as it was.
        cmsDoTransform(m_transform.get(), pixels, pixels, cmsUInt32Number(count));
        break;
    }
}

void Converter::mapMatrixShaper(quint32* pixels, int count) const
{
    const uchar* const encode = srgbEncoding().data();
    const float(&m)[9] = m_matrix;
    const auto pack = [encode](quint32 p, int r, int g, int b) {
        return (p & 0xff000000u) | (quint32(encode[r]) << 16) | (quint32(encode[g]) << 8)
            | encode[b];
    };
    int i = 0;
#if defined(__SSE2__)
    // Four pixels at a time: the table look-ups one by one, the matrix and the clamp at once.
    const __m128 m0 = _mm_set1_ps(m[0]), m1 = _mm_set1_ps(m[1]), m2 = _mm_set1_ps(m[2]);
    const __m128 m3 = _mm_set1_ps(m[3]), m4 = _mm_set1_ps(m[4]), m5 = _mm_set1_ps(m[5]);
    const __m128 m6 = _mm_set1_ps(m[6]), m7 = _mm_set1_ps(m[7]), m8 = _mm_set1_ps(m[8]);
    const __m128 zero = _mm_setzero_ps();
    const __m128 top = _mm_set1_ps(kLinearTop);
    const auto toIndex
        = [&](__m128 v) { return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, zero), top)); };
    for (; i + 4 <= count; i += 4) {
        const quint32 p[4] = { pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3] };
        const __m128 r
            = _mm_setr_ps(m_linear[0][(p[0] >> 16) & 0xff], m_linear[0][(p[1] >> 16) & 0xff],
                m_linear[0][(p[2] >> 16) & 0xff], m_linear[0][(p[3] >> 16) & 0xff]);
        const __m128 g
            = _mm_setr_ps(m_linear[1][(p[0] >> 8) & 0xff], m_linear[1][(p[1] >> 8) & 0xff],
                m_linear[1][(p[2] >> 8) & 0xff], m_linear[1][(p[3] >> 8) & 0xff]);
        const __m128 b = _mm_setr_ps(m_linear[2][p[0] & 0xff], m_linear[2][p[1] & 0xff],
            m_linear[2][p[2] & 0xff], m_linear[2][p[3] & 0xff]);
        alignas(16) qint32 ri[4];
        alignas(16) qint32 gi[4];
        alignas(16) qint32 bi[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(ri),
            toIndex(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(m0, r), _mm_mul_ps(m1, g)), _mm_mul_ps(m2, b))));
        _mm_store_si128(reinterpret_cast<__m128i*>(gi),
            toIndex(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(m3, r), _mm_mul_ps(m4, g)), _mm_mul_ps(m5, b))));
        _mm_store_si128(reinterpret_cast<__m128i*>(bi),
            toIndex(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(m6, r), _mm_mul_ps(m7, g)), _mm_mul_ps(m8, b))));
        for (int k = 0; k < 4; ++k)
            pixels[i + k] = pack(p[k], ri[k], gi[k], bi[k]);
    }
#endif
    for (; i < count; ++i) {
        const quint32 p = pixels[i];
        const float r = m_linear[0][(p >> 16) & 0xff];
        const float g = m_linear[1][(p >> 8) & 0xff];
        const float b = m_linear[2][p & 0xff];
        const auto index = [](float v) { return int(std::clamp(v, 0.0f, kLinearTop)); };
        pixels[i] = pack(p, index(m[0] * r + m[1] * g + m[2] * b),
            index(m[3] * r + m[4] * g + m[5] * b), index(m[6] * r + m[7] * g + m[8] * b));
    }
}

bool Converter::standsInForSrgb() const
{
    if (m_kind != Kind::MatrixShaper)
        return false;
    constexpr double kLeeway = 0.002;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const double expected = row == column ? 1 : 0;
            if (std::abs(m_matrix[row * 3 + column] / kLinearTop - expected) > kLeeway)
                return false;
        }
    }
    for (const auto& curve : m_linear) {
        for (int v = 0; v < 256; ++v) {
            if (std::abs(curve[v] - std::pow(v / 255.0, 2.2)) > kLeeway)
                return false;
        }
    }
    return true;
}

// Whether `converter` moves no channel of any colour by more than 1: the profile is sRGB's own,
// whatever its name and make. Tried on a grid of colours and on every value of the grey axis and
// of each primary.
bool leavesColoursAlone(const Converter& converter)
{
    std::vector<quint32> colours;
    for (int r = 0; r < 256; r += 17) {
        for (int g = 0; g < 256; g += 17) {
            for (int b = 0; b < 256; b += 17)
                colours.push_back(qRgb(r, g, b));
        }
    }
    for (int v = 0; v < 256; ++v) {
        for (const QRgb colour : { qRgb(v, v, v), qRgb(v, 0, 0), qRgb(0, v, 0), qRgb(0, 0, v) })
            colours.push_back(colour);
    }
    std::vector<quint32> mapped = colours;
    converter.map(mapped.data(), int(mapped.size()));
    for (size_t i = 0; i < colours.size(); ++i) {
        const QRgb a = colours[i];
        const QRgb b = mapped[i];
        if (std::abs(qRed(a) - qRed(b)) > 1 || std::abs(qGreen(a) - qGreen(b)) > 1
            || std::abs(qBlue(a) - qBlue(b)) > 1)
            return false;
    }
    return true;
}

// The converter for the profile `icc`; null when the pixels stay as they are. Whether a profile is
// sRGB's own is judged by its colorimetric rendering; a profile with tables of colours is then
// rendered with its perceptual ones, as browsers do.
std::shared_ptr<const Converter> makeConverter(const QByteArray& icc)
{
    const Profile profile = openProfile(icc);
    if (!profile)
        return nullptr;
    std::unique_ptr<Converter> colorimetric
        = Converter::make(profile.get(), INTENT_RELATIVE_COLORIMETRIC);
    if (!colorimetric || colorimetric->standsInForSrgb() || leavesColoursAlone(*colorimetric))
        return nullptr;
    if (colorimetric->isMatrixShaper())
        return colorimetric;
    return Converter::make(profile.get(), INTENT_PERCEPTUAL);
}

// makeConverter() for the last few profiles met: photos of one folder tend to share one.
std::shared_ptr<const Converter> converterFor(const QByteArray& icc)
{
    constexpr size_t kKept = 4;
    static std::mutex mutex;
    static std::deque<std::pair<QByteArray, std::shared_ptr<const Converter>>> recent;
    {
        const std::lock_guard lock(mutex);
        for (const auto& [profile, converter] : recent) {
            if (profile == icc)
                return converter;
        }
    }
    std::shared_ptr<const Converter> made = makeConverter(icc);
    const std::lock_guard lock(mutex);
    recent.emplace_front(icc, made);
    if (recent.size() > kKept)
        recent.pop_back();
    return made;
}

std::shared_ptr<const Converter> converterFor(const QColorSpace& colours)
{
    if (colours == QColorSpace::SRgb)
        return nullptr;
    const QByteArray icc = colours.iccProfile();
    return icc.isEmpty() ? nullptr : converterFor(icc);
}

// Runs `work(first, last)` over [0, `count`) in pieces of `piece`, on all cores (see forEachBand):
// each thread takes the next piece once through with its own, so that a thread that gets less of
// a busy machine's processors does less of the work instead of holding up the end.
void forEachPiece(int count, int piece, qint64 pixels, const std::function<void(int, int)>& work)
{
    const int pieces = (count + piece - 1) / piece;
    std::atomic<int> next { 0 };
    forEachBand(pieces, pixels, [&](int, int) {
        for (int index = next++; index < pieces; index = next++)
            work(index * piece, std::min(count, (index + 1) * piece));
    });
}

// Converts the rows of `bits` with `converter`, on all cores, each pair of rows halved into
// `half` (when given) once converted. False when `cancel` turned true.
bool convertRows(uchar* bits, qsizetype bytesPerLine, QSize size, bool premultiplied,
    const Converter& converter, const std::atomic<bool>* cancel, QImage* half)
{
    const QSize halfSize(size.width() / 2, size.height() / 2);
    if (half && !half->isNull() && (half->size() != halfSize || half->depth() != 32))
        *half = QImage();
    uchar* const halfBits = half && !half->isNull() ? half->bits() : nullptr;
    const qsizetype halfBytesPerLine = halfBits ? half->bytesPerLine() : 0;
    const int width = size.width();
    std::atomic<bool> stopped { false };
    constexpr int kPairsAPiece = 16;
    const qint64 pixels = qint64(width) * size.height();
    forEachPiece((size.height() + 1) / 2, kPairsAPiece, pixels, [&](int first, int last) {
        std::vector<quint32> straight(premultiplied ? size_t(width) : 0);
        for (int pair = first; pair < last; ++pair) {
            if (cancel && cancel->load(std::memory_order_relaxed)) {
                stopped = true;
                return;
            }
            for (int y = 2 * pair; y < std::min(2 * pair + 2, size.height()); ++y) {
                auto* row = reinterpret_cast<quint32*>(bits + qsizetype(y) * bytesPerLine);
                if (!premultiplied) {
                    converter.map(row, width);
                    continue;
                }
                for (int x = 0; x < width; ++x)
                    straight[size_t(x)] = qUnpremultiply(row[x]);
                converter.map(straight.data(), width);
                for (int x = 0; x < width; ++x)
                    row[x] = qPremultiply(straight[size_t(x)]);
            }
            if (halfBits && pair < halfSize.height()) {
                const uchar* top = bits + qsizetype(2 * pair) * bytesPerLine;
                halveScanLines(reinterpret_cast<const quint32*>(top),
                    reinterpret_cast<const quint32*>(top + bytesPerLine),
                    reinterpret_cast<quint32*>(halfBits + qsizetype(pair) * halfBytesPerLine),
                    halfSize.width());
            }
        }
    });
    return !stopped;
}

// Qt's JPEG reader's formula, for CMYK pixels without a profile.
void mapCmykByFormula(uchar* row, int width, bool inverted)
{
    const int flip = inverted ? 0 : 255;
    for (int x = 0; x < width; ++x) {
        uchar* pixel = row + qsizetype(x) * 4;
        const int c = pixel[0] ^ flip;
        const int m = pixel[1] ^ flip;
        const int y = pixel[2] ^ flip;
        const int k = pixel[3] ^ flip;
        reinterpret_cast<quint32*>(row)[x] = qRgb(k * c / 255, k * m / 255, k * y / 255);
    }
}

} // namespace

bool convertToSrgb(QImage& picture, const std::atomic<bool>* cancel, QImage* half)
{
    const QImage::Format format = picture.format();
    if (picture.isNull()
        || (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied))
        return true;
    const std::shared_ptr<const Converter> converter = converterFor(picture.colorSpace());
    if (!converter)
        return true;
    if (!convertRows(picture.bits(), picture.bytesPerLine(), picture.size(),
            format == QImage::Format_ARGB32_Premultiplied, *converter, cancel, half))
        return false;
    picture.setColorSpace(QColorSpace());
    return true;
}

bool convertToSrgb(uchar* bits, qsizetype bytesPerLine, QSize size, const QColorSpace& colours,
    const std::atomic<bool>* cancel, QImage* half)
{
    const std::shared_ptr<const Converter> converter = converterFor(colours);
    return !converter || convertRows(bits, bytesPerLine, size, false, *converter, cancel, half);
}

bool convertCmykToSrgb(uchar* bits, qsizetype bytesPerLine, QSize size, bool inverted,
    const QByteArray& iccProfile, const std::atomic<bool>* cancel)
{
    Transform transform;
    if (const Profile profile = openProfile(iccProfile);
        profile && cmsGetColorSpace(profile.get()) == cmsSigCmykData)
        transform = transformToSrgb(
            profile.get(), inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, INTENT_PERCEPTUAL);
    const int width = size.width();
    std::atomic<bool> stopped { false };
    constexpr int kRowsAPiece = 32;
    forEachPiece(
        size.height(), kRowsAPiece, qint64(width) * size.height(), [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                if (cancel && cancel->load(std::memory_order_relaxed)) {
                    stopped = true;
                    return;
                }
                uchar* row = bits + qsizetype(y) * bytesPerLine;
                if (!transform) {
                    mapCmykByFormula(row, width, inverted);
                    continue;
                }
                cmsDoTransform(transform.get(), row, row, cmsUInt32Number(width));
                auto* pixels = reinterpret_cast<quint32*>(row);
                for (int x = 0; x < width; ++x)
                    pixels[x] |= 0xff000000u; // where K was
            }
        });
    return !stopped;
}
