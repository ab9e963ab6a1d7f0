// How the pixels of one colour profile become sRGB pixels. Little CMS reads every profile. An RGB
// profile made of three curves and a matrix (nearly every photo's: Adobe RGB, Display P3,
// ProPhoto, what a PNG's cHRM and gAMA describe) becomes tables and one 3 × 3 matrix that our own
// kernel applies: twice as fast as Qt's conversion and four times as fast as Little CMS's
// transform of the same profile, which decides whether a photo's conversion fits in a quarter of
// its decode time (see BENCHMARKS.md, icc_convert_24mp). A grey profile becomes a table for each
// channel; every other profile (tables of colours, CMYK) goes through Little CMS's own transform.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

class ColourConverter {
public:
    // The converter from the RGB or grey ICC profile `icc` to sRGB. Null when the pixels are to
    // stay as they are: the profile is sRGB's own (by what it does to colours: no channel of any
    // colour moves by more than 1), sRGB's primaries with a plain gamma of 2.2 (how a PNG says
    // sRGB to decoders that do not know its sRGB chunk: gAMA 45455; converting would darken the
    // shadows, 10 becoming 3), or of no use (damaged, or of another kind). Profiles of colour
    // tables render with their perceptual tables, as browsers do.
    static std::unique_ptr<const ColourConverter> fromProfile(const QByteArray& icc);

    // The converter from CMYK pixels (4 bytes: C, M, Y, K; 0 for no ink, or 255 when `inverted`)
    // to sRGB: through `icc` when it is a CMYK profile, otherwise with the formula Qt's JPEG
    // reader uses (R = (255 - C) × (255 - K) / 255, rounded down). Never null.
    static std::unique_ptr<const ColourConverter> fromCmyk(const QByteArray& icc, bool inverted);

    ColourConverter();
    ~ColourConverter();
    ColourConverter(const ColourConverter&) = delete;
    ColourConverter& operator=(const ColourConverter&) = delete;

    // Converts `count` pixels in place into RGB32 ones: RGB32 pixels keep their alpha byte, CMYK
    // ones come out opaque. May run on several threads at once.
    void map(quint32* pixels, int count) const;

private:
    enum class Kind { MatrixShaper, Channels, LittleCms, CmykFormula, CmykLittleCms };
    struct TransformDeleter {
        void operator()(void* transform) const;
    };

    // For the Little CMS profile `profile`, rendering with `intent` where the profile holds tables
    // of colours; null when the profile is of no use.
    static std::unique_ptr<ColourConverter> make(void* profile, quint32 intent);
    bool standsInForSrgb() const;
    bool leavesColoursAlone() const;
    void mapMatrixShaper(quint32* pixels, int count) const;
    void mapCmykByFormula(quint32* pixels, int count) const;

    Kind m_kind = Kind::LittleCms;
    float m_linear[3][256] = {}; // MatrixShaper: each channel's value to linear light, 0 to 1
    float m_matrix[9] = {}; // linear RGB to sRGB's, row by row, scaled to the encoding table
    uchar m_channels[3][256] = {}; // Channels: each channel's value to its sRGB value
    bool m_inverted = false; // CmykFormula
    std::unique_ptr<void, TransformDeleter> m_transform; // LittleCms, CmykLittleCms
};
