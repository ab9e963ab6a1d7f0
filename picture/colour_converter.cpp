// How the pixels of one colour profile become sRGB pixels: reading the profile with Little CMS,
// our kernel for curves and a matrix, tables for grey, Little CMS's transform for the rest.
#include "picture/colour_converter.h"

#include <QRgb>
#include <QSysInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include <lcms2.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

Profile openProfile(const QByteArray& icc)
{
    if (icc.isEmpty())
        return nullptr;
    return Profile(cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())));
}

// The transform from `source` (pixels of `inputType`) to sRGB RGB32, or null; the caller owns it.
// Little CMS's one-pixel cache is off: it is what would keep two threads from sharing it.
cmsHTRANSFORM transformToSrgb(cmsHPROFILE source, cmsUInt32Number inputType, cmsUInt32Number intent)
{
    const Profile srgb(cmsCreate_sRGBProfile());
    return cmsCreateTransform(source, inputType, srgb.get(), kRgb32Type, intent, cmsFLAGS_NOCACHE);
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

} // namespace

ColourConverter::ColourConverter() = default;
ColourConverter::~ColourConverter() = default;

void ColourConverter::TransformDeleter::operator()(void* transform) const
{
    cmsDeleteTransform(transform);
}

std::unique_ptr<const ColourConverter> ColourConverter::fromProfile(const QByteArray& icc)
{
    const Profile profile = openProfile(icc);
    if (!profile)
        return nullptr;
    // Whether the profile is sRGB's own is judged by its colorimetric rendering.
    std::unique_ptr<ColourConverter> colorimetric
        = make(profile.get(), INTENT_RELATIVE_COLORIMETRIC);
    if (!colorimetric || colorimetric->standsInForSrgb() || colorimetric->leavesColoursAlone())
        return nullptr;
    if (colorimetric->m_kind == Kind::MatrixShaper)
        return colorimetric;
    return make(profile.get(), INTENT_PERCEPTUAL);
}

std::unique_ptr<const ColourConverter> ColourConverter::fromCmyk(
    const QByteArray& icc, bool inverted)
{
    auto converter = std::make_unique<ColourConverter>();
    converter->m_kind = Kind::CmykFormula;
    converter->m_inverted = inverted;
    const Profile profile = openProfile(icc);
    if (profile && cmsGetColorSpace(profile.get()) == cmsSigCmykData) {
        converter->m_transform.reset(transformToSrgb(
            profile.get(), inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, INTENT_PERCEPTUAL));
        if (converter->m_transform)
            converter->m_kind = Kind::CmykLittleCms;
    }
    return converter;
}

std::unique_ptr<ColourConverter> ColourConverter::make(void* profile, quint32 intent)
{
    auto converter = std::make_unique<ColourConverter>();
    // As a number: a damaged profile's signature is none of the enumeration's values.
    const cmsUInt32Number space = cmsGetColorSpace(profile);
    if (space == cmsSigGrayData) {
        // A grey picture comes as RGB32 with three equal channels.
        const std::unique_ptr<void, TransformDeleter> transform(
            transformToSrgb(profile, TYPE_GRAY_8, intent));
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
    converter->m_transform.reset(transformToSrgb(profile, kRgb32Type, intent));
    if (!converter->m_transform)
        return nullptr;
    converter->m_kind = Kind::LittleCms;
    return converter;
}

void ColourConverter::map(quint32* pixels, int count) const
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
    case Kind::CmykFormula:
        mapCmykByFormula(pixels, count);
        break;
    case Kind::CmykLittleCms:
        cmsDoTransform(m_transform.get(), pixels, pixels, cmsUInt32Number(count));
        for (int i = 0; i < count; ++i)
            pixels[i] |= 0xff000000u; // where K was
        break;
    }
}

void ColourConverter::mapMatrixShaper(quint32* pixels, int count) const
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
        // Not a number (a profile's curve can give one) is 0, as in the four-pixel path.
        const auto index = [](float v) { return v > 0 ? int(std::min(v, kLinearTop)) : 0; };
        pixels[i] = pack(p, index(m[0] * r + m[1] * g + m[2] * b),
            index(m[3] * r + m[4] * g + m[5] * b), index(m[6] * r + m[7] * g + m[8] * b));
    }
}

bool ColourConverter::standsInForSrgb() const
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

// Whether no channel of any colour moves by more than 1: the profile is sRGB's own, whatever its
// name and make. Tried on a grid of colours and on every value of the grey axis and of each
// primary.
bool ColourConverter::leavesColoursAlone() const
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
    map(mapped.data(), int(mapped.size()));
    for (size_t i = 0; i < colours.size(); ++i) {
        const QRgb a = colours[i];
        const QRgb b = mapped[i];
        if (std::abs(qRed(a) - qRed(b)) > 1 || std::abs(qGreen(a) - qGreen(b)) > 1
            || std::abs(qBlue(a) - qBlue(b)) > 1)
            return false;
    }
    return true;
}

// Qt's JPEG reader's formula, for CMYK pixels without a profile.
void ColourConverter::mapCmykByFormula(quint32* pixels, int count) const
{
    const int flip = m_inverted ? 0 : 255;
    for (int i = 0; i < count; ++i) {
        const auto* inks = reinterpret_cast<const uchar*>(pixels + i);
        const int c = inks[0] ^ flip;
        const int m = inks[1] ^ flip;
        const int y = inks[2] ^ flip;
        const int k = inks[3] ^ flip;
        pixels[i] = qRgb(k * c / 255, k * m / 255, k * y / 255);
    }
}
