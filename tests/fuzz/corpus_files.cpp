// Seed files written here: PNGs through libpng, TGAs byte by byte, colour profiles through Qt and
// Little CMS, SVG text.
#include "tests/fuzz/corpus_files.h"

#include <QColorSpace>
#include <QRgb>

#include <csetjmp>
#include <functional>
#include <vector>

#include <lcms2.h>
#include <png.h>

namespace {

// The test pattern's colour at (x, y): stripes of every hue, alpha falling to the right.
QRgb patternAt(int x, int y)
{
    // Channels wrap at 256. patternAt(0, 0) is opaque black; patternAt(3, 2) is red 126, green
    // 100, blue 43, alpha 255 − 27 = 228. Alpha stays positive for x up to 28, beyond every width
    // used here.
    return qRgba((x * 40 + y * 3) & 255, (y * 50) & 255, (x * 7 + y * 11) & 255, 255 - x * 9);
}

// libpng's write callback: the io pointer is the QByteArray given to png_set_write_fn, so the
// whole file gathers in memory.
void appendToBytes(png_structp png, png_bytep data, size_t length)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

// Filled positionally in pngFiles as { depth, colourType, interlaced, colourKey, chunks }, so the
// field order matters.
struct PngSettings {
    int depth = 8;
    int colourType = PNG_COLOR_TYPE_RGB;
    bool interlaced = false;
    bool colourKey = false; // a tRNS chunk: the first pixel's colour, or palette entries
    std::function<void(png_structp, png_infop)> chunks; // more chunks before the pixels
};

// A 12 × 9 PNG of the pattern, as libpng writes it with `settings`.
QByteArray pngBytes(const PngSettings& settings)
{
    constexpr int kWidth = 12;
    constexpr int kHeight = 9;
    QByteArray bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any error, so a failed write gives an empty array instead of a
    // file.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &bytes, appendToBytes, nullptr);
    png_set_IHDR(png, info, kWidth, kHeight, settings.depth, settings.colourType,
        settings.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette and opacity tables hold 2^depth entries, capped at 256: depth 1 gives 2, depth 4
    // gives 16, depth 16 gives 256.
    const int colours = 1 << std::min(settings.depth, 8);
    std::vector<png_color> palette(static_cast<size_t>(colours));
    std::vector<png_byte> opacities(static_cast<size_t>(colours));
    for (int i = 0; i < colours; ++i) {
        // Entry i takes the pattern read in row order: i = 13 takes the colour at (1, 1).
        const QRgb colour = patternAt(i % kWidth, i / kWidth);
        palette[size_t(i)]
            = { png_byte(qRed(colour)), png_byte(qGreen(colour)), png_byte(qBlue(colour)) };
        opacities[size_t(i)] = png_byte(qAlpha(colour));
    }
    // Only a palette picture gets PLTE; otherwise the tables serve only the tRNS chunk below.
    if (settings.colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette.data(), colours);
    // The largest sample at the depth: 3 at depth 2, 65535 at depth 16.
    const int top = (1 << settings.depth) - 1;
    // The sample of 0 to 255 `value` in the file's depth.
    const auto sample = [top](int value) { return value * top / 255; };
    // The key is pixel (0, 0)'s colour scaled to the depth; gray takes red, the channel a grey
    // picture writes first.
    if (settings.colourKey) {
        const QRgb first = patternAt(0, 0);
        png_color_16 key {};
        key.red = png_uint_16(sample(qRed(first)));
        key.green = png_uint_16(sample(qGreen(first)));
        key.blue = png_uint_16(sample(qBlue(first)));
        key.gray = key.red;
        // A palette picture gets every entry's opacity; other types pass a count of 0, leaving
        // only the key.
        png_set_tRNS(png, info, opacities.data(),
            settings.colourType == PNG_COLOR_TYPE_PALETTE ? colours : 0, &key);
    }
    // Runs after IHDR, PLTE and tRNS are set and before png_write_info, so chunks set here are
    // written ahead of the pixels.
    if (settings.chunks)
        settings.chunks(png, info);
    png_write_info(png, info);

    // Palette and grey pictures both write one sample per pixel.
    const int channels = settings.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
        : settings.colourType == PNG_COLOR_TYPE_RGB                      ? 3
        : settings.colourType == PNG_COLOR_TYPE_GRAY_ALPHA               ? 2
                                                                         : 1;
    // With Adam7, libpng asks for all rows once per pass (seven passes) and keeps each pass's own
    // pixels, so every pass writes the full pattern.
    const int passes = settings.interlaced ? png_set_interlace_handling(png) : 1;
    // Below 8 bits each sample is handed over in a byte of its own and libpng packs them.
    if (settings.depth < 8)
        png_set_packing(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < kHeight; ++y) {
            std::vector<png_byte> row;
            for (int x = 0; x < kWidth; ++x) {
                const QRgb colour = patternAt(x, y);
                int values[4] = { qRed(colour), qGreen(colour), qBlue(colour), qAlpha(colour) };
                // Slot 1 takes alpha, so grey with alpha writes red as grey followed by alpha; a
                // one-channel picture uses slot 0 alone.
                if (channels <= 2)
                    values[1] = values[3];
                for (int c = 0; c < channels; ++c) {
                    // Palette pixels are indices walking the table in row order: at depth 4 (16
                    // colours), pixel (5, 1) is 17 % 16 = 1.
                    const int value = settings.colourType == PNG_COLOR_TYPE_PALETTE
                        ? (x + y * kWidth) % colours
                        : sample(values[c]);
                    // 16-bit samples go high byte first, as PNG stores them.
                    if (settings.depth == 16)
                        row.push_back(png_byte(value >> 8));
                    row.push_back(png_byte(value & 0xff));
                }
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// 0x1234 goes out as 0x34, then 0x12, the order the TGA decoder's little16 reads back.
void appendLittle16(QByteArray& bytes, int value)
{
    bytes += char(value & 0xff);
    bytes += char((value >> 8) & 0xff);
}

// Filled positionally in tgaFiles as { type, bits, mapBits, descriptor, id }.
struct TgaSettings {
    int type = 2; // 1 colour-mapped, 2 true colour, 3 grey; + 8 run-length coded
    int bits = 24; // of a pixel
    int mapBits = 24; // of a colour-map entry
    int descriptor = 0; // attribute bits, and the origin: 0x20 top, 0x10 right
    QByteArray id;
};

// The pattern's colour `colour` as a TGA pixel or map entry of `bits`, blue first.
QByteArray tgaColour(QRgb colour, int bits)
{
    QByteArray bytes;
    if (bits == 15 || bits == 16) {
        appendLittle16(bytes,
            (qAlpha(colour) > 127 ? 0x8000 : 0) | ((qRed(colour) >> 3) << 10)
                | ((qGreen(colour) >> 3) << 5) | (qBlue(colour) >> 3));
        return bytes;
    }
    bytes += char(qBlue(colour));
    bytes += char(qGreen(colour));
    bytes += char(qRed(colour));
    if (bits == 32)
        bytes += char(qAlpha(colour));
    return bytes;
}

// A 10 × 7 TGA of the pattern (each row's first half in runs of one colour).
QByteArray tgaBytes(const TgaSettings& settings)
{
    constexpr int kWidth = 10;
    constexpr int kHeight = 7;
    const int kind = settings.type & 7;
    // Colour-mapped files carry a 16-entry map; the other kinds have none.
    const int mapLength = kind == 1 ? 16 : 0;
    QByteArray bytes;
    // The header in file order: id length, map type, image type, map start and length, map entry
    // bits, an x and y origin of 0, width, height, pixel bits and descriptor: 18 bytes at the
    // offsets the decoder reads.
    bytes += char(settings.id.size());
    bytes += char(kind == 1 ? 1 : 0);
    bytes += char(settings.type);
    appendLittle16(bytes, 0);
    appendLittle16(bytes, mapLength);
    bytes += char(kind == 1 ? settings.mapBits : 0);
    appendLittle16(bytes, 0);
    appendLittle16(bytes, 0);
    appendLittle16(bytes, kWidth);
    appendLittle16(bytes, kHeight);
    bytes += char(settings.bits);
    bytes += char(settings.descriptor);
    bytes += settings.id;
    // Map entry i is the pattern's colour at (i, i), for i from 0 to 15.
    for (int i = 0; i < mapLength; ++i)
        bytes += tgaColour(patternAt(i, i), settings.mapBits);

    std::vector<QByteArray> pixels;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The first five pixels of a row share the colour at x = 0, giving run-length coding a
            // repeat run in every row.
            const QRgb colour = patternAt(x < kWidth / 2 ? 0 : x, y);
            QByteArray pixel;
            if (kind == 1) {
                // Mapped pixels are indices (x + y) % 16, independent of the colour; 16-bit
                // indices add a zero high byte.
                pixel += char((x + y) % mapLength);
                if (settings.bits == 16)
                    pixel += '\0';
            } else if (kind == 3) {
                // Grey takes the green channel, which depends only on y; 16-bit grey adds the
                // alpha byte.
                pixel += char(qGreen(colour));
                if (settings.bits == 16)
                    pixel += char(qAlpha(colour));
            } else {
                pixel = tgaColour(colour, settings.bits);
            }
            pixels.push_back(pixel);
        }
    }
    // Types below 8 store the pixels as they are, with no packets.
    if (settings.type < 8) {
        for (const QByteArray& pixel : pixels)
            bytes += pixel;
        return bytes;
    }
    // Runs of equal pixels as repeat packets, the rest as raw ones; runs cross rows.
    for (size_t i = 0; i < pixels.size();) {
        size_t run = 1;
        // A run stops at 128 pixels, the most one packet header can count.
        while (i + run < pixels.size() && run < 128 && pixels[i + run] == pixels[i])
            ++run;
        if (run > 1) {
            bytes += char(0x80 | (run - 1));
            bytes += pixels[i];
            i += run;
            continue;
        }
        size_t raw = 1;
        // A raw packet grows while the next pixel differs from the one after it, so it stops
        // before a pair that can open a repeat run; at the end of the list it takes all remaining
        // pixels.
        while (i + raw < pixels.size() && raw < 128
            && (i + raw + 1 >= pixels.size() || pixels[i + raw] != pixels[i + raw + 1]))
            ++raw;
        // The header is count − 1 with the high bit clear, marking raw pixels.
        bytes += char(raw - 1);
        for (size_t k = 0; k < raw; ++k)
            bytes += pixels[i + k];
        i += raw;
    }
    return bytes;
}

// Called twice: first with no buffer to learn the size, then to fill the array. Empty when the
// first call fails, which iccFiles' add skips.
QByteArray profileBytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile, nullptr, &size))
        return {};
    QByteArray icc(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, icc.data(), &size);
    return icc;
}

// A profile of `space` (`inputs` channels) made of a table of colours into Lab: a grid of
// `points` a side whose entries `colourOf` gives as sRGB, 0 to 1, for inputs 0 to 1.
QByteArray tableProfile(cmsColorSpaceSignature space, int inputs, int points, double version,
    void (*colourOf)(const double* in, double* rgb))
{
    // The sRGB-to-Lab transform in doubles turns each grid colour that `colourOf` gives into the
    // Lab values the table stores.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(
        srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    // Built from scratch: version, class (output for four inputs, display otherwise), colour
    // space, Lab connection space and D50 white.
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, version);
    cmsSetDeviceClass(profile, inputs == 4 ? cmsSigOutputClass : cmsSigDisplayClass);
    cmsSetColorSpace(profile, space);
    cmsSetPCS(profile, cmsSigLabData);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    // Passed to the sampler through a void pointer, since the sampler lambda captures nothing and
    // is taken as a plain function pointer.
    struct Cargo {
        cmsHTRANSFORM toLab;
        int inputs;
        bool version2;
        void (*colourOf)(const double*, double*);
    } cargo { toLab, inputs, version < 4, colourOf };
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, cmsUInt32Number(inputs), 3);
    // A grid of `points` per side across `inputs` dimensions: 9³ = 729 entries for rgb_table_v2,
    // 5⁴ = 625 for cmyk_table.
    cmsStage* table = cmsStageAllocCLut16bit(
        nullptr, cmsUInt32Number(points), cmsUInt32Number(inputs), 3, nullptr);
    // Inputs arrive as 16-bit values and are scaled to 0 to 1: 65535 becomes 1.0.
    const auto sample = [](const cmsUInt16Number in[], cmsUInt16Number out[], void* data) {
        const auto& made = *static_cast<const Cargo*>(data);
        double inks[4] = {};
        for (int c = 0; c < made.inputs; ++c)
            inks[c] = in[c] / 65535.0;
        double rgb[3];
        made.colourOf(inks, rgb);
        cmsCIELab encoded;
        cmsDoTransform(made.toLab, rgb, &encoded, 1);
        if (made.version2)
            cmsFloat2LabEncodedV2(out, &encoded);
        else
            cmsFloat2LabEncoded(out, &encoded);
        // A nonzero return lets sampling go on to the next grid point.
        return cmsInt32Number(1);
    };
    cmsStageSampleCLut16bit(table, sample, &cargo, 0);
    // The pipeline runs identity input curves, then the table, then identity output curves, and is
    // written as the AToB0 tag.
    cmsPipelineInsertStage(
        pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, cmsUInt32Number(inputs), nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, table);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    // Serialised while the profile is still open; everything is released only after.
    const QByteArray icc = profileBytes(profile);
    cmsPipelineFree(pipeline);
    cmsCloseProfile(profile);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return icc;
}

// A grey profile with D50 white and a single gamma curve, as the callers ask for 2.2 and 1.0.
QByteArray greyProfile(double gamma)
{
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    const QByteArray icc = profileBytes(profile);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    return icc;
}

// An RGB profile of a parametric curve (type 4: sRGB's form) and the primaries of Adobe RGB.
QByteArray parametricProfile()
{
    // Type 4 reads { g, a, b, c, d }: (aX + b)^g for X at or above d, cX below it; X = 0.01 lies
    // below d and gives 0.01 / 12.92.
    const cmsFloat64Number parameters[5] = { 2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045 };
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
    cmsToneCurve* curves[3] = { curve, curve, curve };
    // D65 white, then red, green and blue primaries as xyY.
    const cmsCIExyY white = { 0.3127, 0.3290, 1.0 };
    const cmsCIExyYTRIPLE primaries
        = { { 0.64, 0.33, 1.0 }, { 0.21, 0.71, 1.0 }, { 0.15, 0.06, 1.0 } };
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    const QByteArray icc = profileBytes(profile);
    cmsCloseProfile(profile);
    // One curve serves all three channels, so it is freed once after the profile is closed.
    cmsFreeToneCurve(curve);
    return icc;
}

} // namespace

// The first and fourth entries are reused by index below to make the cut files, so their place in
// the list matters.
QList<CorpusFile> pngFiles()
{
    // Qt's Adobe RGB profile, embedded below as rgb16_key_icc's iCCP chunk.
    const QByteArray adobe = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    QList<CorpusFile> files = {
        { QStringLiteral("rgb16_key"), QStringLiteral(".png"),
            pngBytes({ 16, PNG_COLOR_TYPE_RGB, false, true, {} }) },
        { QStringLiteral("rgb16_key_interlaced"), QStringLiteral(".png"),
            pngBytes({ 16, PNG_COLOR_TYPE_RGB, true, true, {} }) },
        { QStringLiteral("rgba16"), QStringLiteral(".png"),
            pngBytes({ 16, PNG_COLOR_TYPE_RGB_ALPHA, false, false, {} }) },
        { QStringLiteral("rgb8_key"), QStringLiteral(".png"),
            pngBytes({ 8, PNG_COLOR_TYPE_RGB, false, true, {} }) },
        { QStringLiteral("palette_key"), QStringLiteral(".png"),
            pngBytes({ 8, PNG_COLOR_TYPE_PALETTE, false, true, {} }) },
        { QStringLiteral("palette4_interlaced"), QStringLiteral(".png"),
            pngBytes({ 4, PNG_COLOR_TYPE_PALETTE, true, false, {} }) },
        { QStringLiteral("grey1"), QStringLiteral(".png"),
            pngBytes({ 1, PNG_COLOR_TYPE_GRAY, false, false, {} }) },
        { QStringLiteral("grey2_key"), QStringLiteral(".png"),
            pngBytes({ 2, PNG_COLOR_TYPE_GRAY, true, true, {} }) },
        { QStringLiteral("grey16_key"), QStringLiteral(".png"),
            pngBytes({ 16, PNG_COLOR_TYPE_GRAY, false, true, {} }) },
        { QStringLiteral("grey_alpha8"), QStringLiteral(".png"),
            pngBytes({ 8, PNG_COLOR_TYPE_GRAY_ALPHA, true, false, {} }) },
        { QStringLiteral("rgb16_key_icc"), QStringLiteral(".png"),
            pngBytes({ 16, PNG_COLOR_TYPE_RGB, false, true,
                [&adobe](png_structp png, png_infop info) {
                    // The profile's bytes go in as they are, with the name "Adobe RGB" for the
                    // chunk.
                    png_set_iCCP(png, info, "Adobe RGB", PNG_COMPRESSION_TYPE_BASE,
                        reinterpret_cast<png_const_bytep>(adobe.constData()),
                        png_uint_32(adobe.size()));
                    // 2835 pixels per metre is about 72 per inch (2835 × 0.0254 ≈ 72.01).
                    png_set_pHYs(png, info, 2835, 2835, PNG_RESOLUTION_METER);
                } }) },
        { QStringLiteral("rgb16_key_gamma"), QStringLiteral(".png"),
            pngBytes({ 16, PNG_COLOR_TYPE_RGB, true, true,
                [](png_structp png, png_infop info) {
                    // File gamma 1/1.8 with cHRM given as white x, y then red, green and blue x,
                    // y.
                    png_set_gAMA(png, info, 1 / 1.8);
                    png_set_cHRM(png, info, 0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06);
                } }) },
        { QStringLiteral("rgb8_srgb"), QStringLiteral(".png"),
            pngBytes({ 8, PNG_COLOR_TYPE_RGB, false, false,
                [](png_structp png, png_infop info) {
                    // An sRGB chunk with perceptual intent, and no other colour chunks.
                    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
                } }) },
    };
    // rgb16_key cut to its first two thirds, ending partway through the file.
    const QByteArray key = files.first().bytes;
    files.append(
        { QStringLiteral("rgb16_key_cut"), QStringLiteral(".png"), key.left(key.size() * 2 / 3) });
    // Index 3 is rgb8_key; dropping its last 30 bytes takes the 12-byte IEND chunk and the 18
    // bytes before it.
    const QByteArray plain = files.at(3).bytes;
    files.append(
        { QStringLiteral("rgb8_cut"), QStringLiteral(".png"), plain.left(plain.size() - 30) });
    return files;
}

QList<CorpusFile> tgaFiles()
{
    // Each entry names a seed and its settings, given in TgaSettings' field order.
    const struct {
        const char* name;
        TgaSettings settings;
    } kinds[] = {
        { "true24", { 2, 24, 0, 0, {} } },
        { "true32_top", { 2, 32, 0, 0x28, {} } },
        { "true16_alpha_right", { 2, 16, 0, 0x11, {} } },
        { "true15_id", { 2, 15, 0, 0x20, QByteArrayLiteral("seed") } },
        { "rle24", { 10, 24, 0, 0, {} } },
        { "rle32_top_right", { 10, 32, 0, 0x38, {} } },
        { "mapped8_map24", { 1, 8, 24, 0x20, {} } },
        { "mapped16_map32", { 1, 16, 32, 0x08, {} } },
        { "rle_mapped_map16", { 9, 8, 16, 0x01, {} } },
        { "grey8", { 3, 8, 0, 0, {} } },
        { "rle_grey16", { 11, 16, 0, 0x28, {} } },
    };
    QList<CorpusFile> files;
    for (const auto& kind : kinds)
        files.append({ QLatin1String(kind.name), QStringLiteral(".tga"), tgaBytes(kind.settings) });
    // Index 4 is rle24, whose last packet is raw with five 3-byte pixels; dropping 9 bytes loses
    // the last three, which the decoder fills with kNeverReached.
    const QByteArray rle = files.at(4).bytes;
    files.append({ QStringLiteral("rle24_cut"), QStringLiteral(".tga"), rle.left(rle.size() - 9) });
    return files;
}

// add skips an empty profile, such as one profileBytes could not save.
QList<CorpusFile> iccFiles()
{
    QList<CorpusFile> files;
    const auto add = [&files](const char* name, const QByteArray& icc) {
        if (!icc.isEmpty())
            files.append({ QLatin1String(name), QStringLiteral(".icc"), icc });
    };
    add("adobe_rgb", QColorSpace(QColorSpace::AdobeRgb).iccProfile());
    add("display_p3", QColorSpace(QColorSpace::DisplayP3).iccProfile());
    add("prophoto", QColorSpace(QColorSpace::ProPhotoRgb).iccProfile());
    add("srgb", QColorSpace(QColorSpace::SRgb).iccProfile());
    add("srgb_linear", QColorSpace(QColorSpace::SRgbLinear).iccProfile());
    // sRGB primaries with a pure 2.2 gamma instead of sRGB's curve.
    add("srgb_gamma22",
        QColorSpace(QColorSpace::Primaries::SRgb, QColorSpace::TransferFunction::Gamma, 2.2f)
            .iccProfile());
    add("adobe_gamma18",
        QColorSpace(QColorSpace::Primaries::AdobeRgb, QColorSpace::TransferFunction::Gamma, 1.8f)
            .iccProfile());
    // Little CMS's own sRGB profile, for comparison with the one Qt writes.
    add("lcms_srgb", [] {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        const QByteArray icc = profileBytes(srgb);
        cmsCloseProfile(srgb);
        return icc;
    }());
    add("parametric", parametricProfile());
    add("grey_gamma22", greyProfile(2.2));
    add("grey_linear", greyProfile(1.0));
    // A version 2.1 table profile that swaps red and green, so its output differs from its input.
    add("rgb_table_v2", tableProfile(cmsSigRgbData, 3, 9, 2.1, [](const double* in, double* rgb) {
        rgb[0] = in[1];
        rgb[1] = in[0];
        rgb[2] = in[2];
    }));
    // Squares each channel on a 5-point grid, written as version 4.3.
    add("rgb_table_v4", tableProfile(cmsSigRgbData, 3, 5, 4.3, [](const double* in, double* rgb) {
        for (int c = 0; c < 3; ++c)
            rgb[c] = in[c] * in[c];
    }));
    // Ink darkens by its own channel and by black: C = 0.5 with K = 0.5 gives red (1 − 0.5) × (1 −
    // 0.5) = 0.25.
    add("cmyk_table", tableProfile(cmsSigCmykData, 4, 5, 4.3, [](const double* in, double* rgb) {
        for (int c = 0; c < 3; ++c)
            rgb[c] = (1 - in[c]) * (1 - in[3]);
    }));
    // Little CMS's version 4 Lab profile, saved as it is made.
    add("lab", [] {
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        const QByteArray icc = profileBytes(lab);
        cmsCloseProfile(lab);
        return icc;
    }());
    return files;
}

QList<CorpusFile> svgFiles()
{
    // The shared opening of each root tag, ending in a space so the drawing's attributes follow
    // directly; xlink is declared for the href attributes below.
    const QByteArray open = "<svg xmlns='http://www.w3.org/2000/svg' "
                            "xmlns:xlink='http://www.w3.org/1999/xlink' ";
    // The sizes cover each case of givesOwnSize and drawingSize: shapes draws at its own 40 × 30;
    // gradients has only a 64 × 48 viewBox and draws at 1024 × 768; groups_use gives percentages,
    // so its 30 × 60 viewBox draws at 512 × 1024.
    const struct {
        const char* name;
        QByteArray attributes;
        QByteArray body;
    } drawings[] = {
        { "shapes", "width='40' height='30'",
            "<rect x='2' y='2' width='16' height='12' rx='3' fill='#c83'/>"
            "<circle cx='30' cy='10' r='6' fill='none' stroke='blue' stroke-width='2'/>"
            "<ellipse cx='10' cy='24' rx='8' ry='4' fill='green' opacity='0.5'/>"
            "<line x1='0' y1='30' x2='40' y2='0' stroke='black' stroke-dasharray='3 1'/>"
            "<polyline points='20,28 25,18 30,28' fill='none' stroke='red'/>"
            "<polygon points='32,20 38,28 26,28' fill='purple' fill-rule='evenodd'/>" },
        { "paths",
            "width='3cm' height='20mm' viewBox='0 0 60 40' preserveAspectRatio='xMidYMid "
            "slice'",
            "<path d='M2 2 L20 2 H30 V10 C35 15 40 20 45 10 S55 5 58 20 Q50 30 40 35 T20 38 "
            "A10 6 30 1 0 5 30 Z m5 -5 l3 3 h2 v2 c1 1 2 2 3 1 s1 -1 2 0 q1 1 2 0 t1 1 a2 2 0 0 "
            "1 2 2 z' fill='#369' stroke='#fc0' stroke-linejoin='round' "
            "stroke-linecap='square'/>" },
        { "gradients", "viewBox='0 0 64 48'",
            "<defs><linearGradient id='a' x1='0' y1='0' x2='1' y2='1' spreadMethod='reflect'>"
            "<stop offset='0' stop-color='red'/><stop offset='0.5' stop-color='yellow' "
            "stop-opacity='0.5'/><stop offset='1' stop-color='blue'/></linearGradient>"
            "<radialGradient id='b' cx='0.5' cy='0.5' r='0.5' fx='0.3' fy='0.3' "
            "gradientUnits='objectBoundingBox' gradientTransform='rotate(20)' xlink:href='#a'/>"
            "</defs><rect width='64' height='24' fill='url(#a)'/>"
            "<rect y='24' width='64' height='24' fill='url(#b)' stroke='url(#a)'/>" },
        { "groups_use", "width='100%' height='100%' viewBox='0 0 30 60'",
            "<defs><g id='leaf'><path d='M0 0 Q5 -5 10 0 Q5 5 0 0' fill='olive'/></g></defs>"
            "<g transform='translate(15 30) scale(1.5)' fill-opacity='0.8'>"
            "<use xlink:href='#leaf' transform='rotate(45)'/>"
            "<use xlink:href='#leaf' transform='matrix(0 1 -1 0 0 0) skewX(10)'/>"
            "<use xlink:href='#leaf' x='-10' y='5'/></g>" },
        { "text_style", "width='50' height='20'",
            "<style type='text/css'><![CDATA[ .big { font-size: 12px; fill: navy } "
            "#t2 { font-weight: bold } ]]></style>"
            "<text x='2' y='12' class='big' font-family='DejaVu Sans'>Ab<tspan id='t2' "
            "dy='3' fill='red'>c</tspan></text>"
            "<text x='48' y='19' text-anchor='end' font-size='6' font-style='italic'>é</text>" },
        { "image_switch", "width='16' height='16'",
            QByteArray("<image x='0' y='0' width='8' height='8' xlink:href='data:image/png;base64,")
                + pngBytes({ 8, PNG_COLOR_TYPE_RGB, false, false, {} }).toBase64()
                + "'/><switch><rect requiredFeatures='x' width='4' height='4'/>"
                  "<circle cx='12' cy='12' r='4' fill='teal'/></switch>"
                  "<a xlink:href='#x'><rect x='8' width='8' height='8' fill='gold' "
                  "visibility='visible' display='inline'/></a>" },
        { "animated", "width='20' height='20'",
            "<rect width='20' height='20' fill='white'>"
            "<animate attributeName='fill' from='white' to='black' dur='10s'/></rect>"
            "<circle cx='10' cy='10' r='5'><animateTransform attributeName='transform' "
            "type='rotate' from='0' to='360' dur='5s' repeatCount='indefinite'/></circle>" },
    };
    // Each drawing gets an XML declaration, the shared opening, its attributes, the closing of the
    // tag, its body and the end tag.
    QList<CorpusFile> files;
    for (const auto& drawing : drawings)
        files.append({ QLatin1String(drawing.name), QStringLiteral(".svg"),
            "<?xml version='1.0' encoding='UTF-8'?>\n" + open + drawing.attributes + ">"
                + drawing.body + "</svg>\n" });
    // An internal DTD subset defines the entity used as the rect's fill, and a comment sits inside
    // the drawing; the root element still comes first after the prolog.
    files.append({ QStringLiteral("doctype"), QStringLiteral(".svg"),
        "<?xml version='1.0'?><!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' "
        "'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd' [<!ENTITY c 'coral'>]>"
            + open
            + "width='8' height='8'><!-- a comment --><rect width='8' height='8' "
              "fill='&c;'/></svg>" });
    return files;
}
