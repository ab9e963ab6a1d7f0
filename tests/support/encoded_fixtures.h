// Picture files of the formats Qt does not write, made on the spot with the formats' own
// encoders for the tests and the benchmark: HEIC and AVIF (libheif), JPEG XL (libjxl), SVGZ
// (zlib's gzip), and a small DNG written field by field.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

enum class HeifCodec { Hevc, Av1 };

struct HeifSettings {
    HeifCodec codec = HeifCodec::Hevc;
    int quality = 90; // 0 to 100
    int bitDepth = 8; // 8, 10 or 12: the pixels widened to that many bits before encoding
    int orientation = 1; // EXIF numbering, written as irot/imir boxes
    bool alpha = false; // encode the alpha channel
    QByteArray iccProfile; // written as the picture's profile when given
    // When not 0, an nclx box with these colour primaries and the sRGB transfer curve.
    int nclxPrimaries = 0;
    bool fast = false; // the encoder's fastest setting, for big pictures
};

// `image` encoded as HEIF (HEVC) or AVIF. Empty when the encoder refuses.
QByteArray heifBytes(const QImage& image, const HeifSettings& settings = {});

struct JxlSettings {
    bool lossless = true;
    float distance = 1.0f; // when lossy: 0.1 (almost lossless) to 15
    int orientation = 1; // EXIF numbering
    bool alpha = false;
    QByteArray iccProfile; // the space the pixels are in; sRGB when empty
    int effort = 3; // 1 (fastest) to 9
};

// `image` encoded as a JPEG XL codestream. Empty when the encoder refuses.
QByteArray jxlBytes(const QImage& image, const JxlSettings& settings = {});

// `bytes` compressed as a gzip file.
QByteArray gzipBytes(const QByteArray& bytes);

struct DngSettings {
    int orientation = 1; // EXIF numbering
    // The picture embedded as the JPEG preview, of any size; none for a file without preview.
    std::optional<QImage> preview;
};

// A DNG whose sensor (RGGB Bayer, 16 bits, uncompressed, camera space linear sRGB, neutral white
// balance) saw `scene` (even width and height); with a JPEG preview when asked.
QByteArray dngBytes(const QImage& scene, const DngSettings& settings = {});
