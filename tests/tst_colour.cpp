// Colour management: pictures that carry a colour profile come out of every decode path in sRGB,
// pictures without one or with sRGB's own come out untouched, CMYK and YCCK JPEGs show their true
// colours, and a saved picture holds what was shown and no foreign profile.
#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <lcms2.h>

#include "commands/save_format.h"
#include "picture/colour_conversion.h"
#include "picture/picture_cache.h"
#include "picture/picture_loader.h"
#include "picture/scan_lines.h"
#include "tests/support/test_support.h"

namespace {

// sRGB's own white point and primaries (CIE xy).
const QPointF kWhite(0.3127, 0.3290);
const QPointF kRed(0.64, 0.33);
const QPointF kGreen(0.30, 0.60);
const QPointF kBlue(0.15, 0.06);

// sRGB with the red and green primaries trading places: a pixel's red value stands for sRGB's
// green and its green for red. Applied, the profile swaps them back; ignored, it shows.
QColorSpace swappedRedGreen()
{
    return QColorSpace(kWhite, kGreen, kRed, kBlue, QColorSpace::TransferFunction::SRgb);
}

QRgb swapped(QRgb colour)
{
    return qRgb(qGreen(colour), qRed(colour), qBlue(colour));
}

// Colours stored in the test pictures, each in a flat block.
const QList<QRgb> kStored = { qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(200, 50, 30),
    qRgb(40, 170, 220), qRgb(128, 128, 128), qRgb(255, 255, 255), qRgb(10, 10, 10) };
constexpr int kBlock = 32;

// The stored colours side by side, in blocks of kBlock × kBlock; `size` wide and high, repeated.
QImage blocks(QSize size = QSize(int(kStored.size()) * kBlock, kBlock))
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = kStored[(x / kBlock) % kStored.size()];
    }
    return image;
}

// The middle of the block of stored colour `index` in the first row of blocks.
QPoint blockCentre(int index)
{
    return QPoint(index * kBlock + kBlock / 2, kBlock / 2);
}

bool near(QRgb actual, QRgb expected, int tolerance)
{
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance
        && std::abs(qGreen(actual) - qGreen(expected)) <= tolerance
        && std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

QString hex(QRgb colour)
{
    return QString::number(colour & 0xffffff, 16).rightJustified(6, QLatin1Char('0'));
}

// Empty when the pixel at each block centre of `picture` is within `tolerance` of `expected`
// applied to the stored colour, otherwise the first that is not.
QString blockColoursDiffer(
    const QImage& picture, const std::function<QRgb(QRgb)>& expected, int tolerance)
{
    for (int i = 0; i < kStored.size(); ++i) {
        const QRgb actual = picture.pixel(blockCentre(i));
        if (!near(actual, expected(kStored[i]), tolerance))
            return QStringLiteral("block %1: %2 instead of %3")
                .arg(i)
                .arg(hex(actual), hex(expected(kStored[i])));
    }
    return {};
}

// `image` tagged with `colours`, encoded as `format` ("jpeg" at quality 100, "png").
QByteArray tagged(QImage image, const QColorSpace& colours, const char* format)
{
    image.setColorSpace(colours);
    return encodedBytes(image, format, 100);
}

// The ICC profile `profile` as bytes.
QByteArray profileBytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray icc(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, icc.data(), &size);
    return icc;
}

// A profile that Qt does not take for sRGB but that describes sRGB: sRGB's primaries and its
// curve given as a table of 1024 samples, as some cameras write it.
QByteArray srgbByContent()
{
    float samples[1024];
    for (int i = 0; i < 1024; ++i) {
        const double v = i / 1023.0;
        samples[i] = float(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    cmsToneCurve* curve = cmsBuildTabulatedToneCurveFloat(nullptr, 1024, samples);
    cmsToneCurve* curves[3] = { curve, curve, curve };
    const cmsCIExyY white = { kWhite.x(), kWhite.y(), 1.0 };
    const cmsCIExyYTRIPLE primaries = { { kRed.x(), kRed.y(), 1.0 },
        { kGreen.x(), kGreen.y(), 1.0 }, { kBlue.x(), kBlue.y(), 1.0 } };
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    const QByteArray icc = profileBytes(profile);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    return icc;
}

// `png` (as Qt writes it, without colour chunks) with `chunks` right after its header.
QByteArray withPngChunks(const QByteArray& png, const QByteArray& chunks)
{
    constexpr int kHeaderEnd = 8 + 25; // signature, IHDR
    return png.left(kHeaderEnd) + chunks + png.mid(kHeaderEnd);
}

// A gAMA chunk for the gamma 1 / `gamma`.
QByteArray gammaChunk(double gamma)
{
    QByteArray value(4, '\0');
    qToBigEndian(quint32(std::lround(100000 / gamma)), value.data());
    return pngChunk("gAMA", value);
}

// A cHRM chunk for white point `white` and primaries `red`, `green`, `blue`.
QByteArray chromaticitiesChunk(QPointF white, QPointF red, QPointF green, QPointF blue)
{
    QByteArray values;
    for (const QPointF point : { white, red, green, blue }) {
        for (const double coordinate : { point.x(), point.y() }) {
            QByteArray value(4, '\0');
            qToBigEndian(quint32(std::lround(coordinate * 100000)), value.data());
            values += value;
        }
    }
    return pngChunk("cHRM", values);
}

// A profile built on a table of colours (not curves and a matrix), which Qt cannot read: RGB
// values give the sRGB colours with red and green swapped, like swappedRedGreen().
QByteArray swappedRedGreenTable()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(
        srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 2.1); // a version 4 perceptual table would lift black
    cmsSetDeviceClass(profile, cmsSigDisplayClass);
    cmsSetColorSpace(profile, cmsSigRgbData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 17, 3, 3, nullptr);
    const auto sample = [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
        const double colour[3] = { in[1] / 65535.0, in[0] / 65535.0, in[2] / 65535.0 };
        cmsCIELab encoded;
        cmsDoTransform(cargo, colour, &encoded, 1);
        cmsFloat2LabEncodedV2(out, &encoded);
        return cmsInt32Number(1);
    };
    cmsStageSampleCLut16bit(table, sample, toLab, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, table);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    const QByteArray icc = profileBytes(profile);
    cmsPipelineFree(pipeline);
    cmsCloseProfile(profile);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return icc;
}

// A grey profile with a plain curve of `gamma` (sRGB's white).
QByteArray greyProfile(double gamma)
{
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    const cmsCIExyY white = { kWhite.x(), kWhite.y(), 1.0 };
    cmsHPROFILE profile = cmsCreateGrayProfile(&white, curve);
    const QByteArray icc = profileBytes(profile);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    return icc;
}

// An iCCP chunk holding `icc`.
QByteArray iccChunk(const QByteArray& icc)
{
    return pngChunk("iCCP", QByteArray("profile\0\0", 9) + qCompress(icc).mid(4));
}

// sRGB's value for linear light `linear`, 0 to 1, in 8 bits.
int srgbValue(double linear)
{
    const double value
        = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return int(std::lround(value * 255));
}

// What Qt's formula makes of CMYK inks (0 = none, 255 = full).
QRgb cmykFormula(int c, int m, int y, int k)
{
    return qRgb(
        (255 - k) * (255 - c) / 255, (255 - k) * (255 - m) / 255, (255 - k) * (255 - y) / 255);
}

// A CMYK profile made in the test: inks give the colours of Qt's formula with red and green
// swapped, so that a picture shows whether its profile was used.
QByteArray cmykProfile()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(
        srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    const auto sample = [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
        const QRgb rgb = cmykFormula(
            in[0] * 255 / 65535, in[1] * 255 / 65535, in[2] * 255 / 65535, in[3] * 255 / 65535);
        const double colour[3] = { qGreen(rgb) / 255.0, qRed(rgb) / 255.0, qBlue(rgb) / 255.0 };
        cmsCIELab encoded;
        cmsDoTransform(cargo, colour, &encoded, 1);
        cmsFloat2LabEncoded(out, &encoded);
        return cmsInt32Number(1);
    };
    cmsStageSampleCLut16bit(table, sample, toLab, 0);
    // Curves around the table (identities), as the tag's form needs them.
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(pipeline, cmsAT_END, table);
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    const QByteArray icc = profileBytes(profile);
    cmsPipelineFree(pipeline);
    cmsCloseProfile(profile);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return icc;
}

// Inks of the CMYK test picture's blocks: cyan, magenta, yellow, black, none, a mix, half black.
struct Inks {
    int c, m, y, k;
};
const QList<Inks> kInks = { { 255, 0, 0, 0 }, { 0, 255, 0, 0 }, { 0, 0, 255, 0 }, { 0, 0, 0, 255 },
    { 0, 0, 0, 0 }, { 255, 255, 0, 0 }, { 0, 0, 0, 128 } };

enum class CmykForm {
    Plain, // inks as they are, no Adobe marker
    AdobeInverted, // 255 - ink, with Adobe's marker (as Photoshop writes)
    AdobeYcck, // the inverted inks coded as YCCK, with Adobe's marker
};

// A CMYK JPEG of kInks blocks written by libjpeg, with `icc` embedded when not empty.
QByteArray cmykJpegBytes(CmykForm form, const QByteArray& icc = {})
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* output = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &output, &length);
    info.image_width = JDIMENSION(kInks.size() * kBlock);
    info.image_height = kBlock;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_set_colorspace(&info, form == CmykForm::AdobeYcck ? JCS_YCCK : JCS_CMYK);
    info.write_Adobe_marker = form != CmykForm::Plain;
    jpeg_start_compress(&info, TRUE);
    if (!icc.isEmpty())
        jpeg_write_icc_profile(
            &info, reinterpret_cast<const JOCTET*>(icc.constData()), unsigned(icc.size()));
    const int flip = form == CmykForm::Plain ? 0 : 255;
    QByteArray row(int(info.image_width) * 4, '\0');
    for (int x = 0; x < int(info.image_width); ++x) {
        const Inks& inks = kInks[x / kBlock];
        row[4 * x] = char(inks.c ^ flip);
        row[4 * x + 1] = char(inks.m ^ flip);
        row[4 * x + 2] = char(inks.y ^ flip);
        row[4 * x + 3] = char(inks.k ^ flip);
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = { reinterpret_cast<JSAMPLE*>(row.data()) };
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char*>(output), qsizetype(length));
    std::free(output);
    return bytes;
}

// What Qt's reader makes of the file at `path`, as the loader's format.
QImage qtRead(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    return image.convertToFormat(
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

} // namespace

class TestColour : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void profiledPictureConverted_data();
    void profiledPictureConverted();
    void untouchedPictures_data();
    void untouchedPictures();
    void greyProfileApplied();
    void halvedCopyFromConvertedRows();
    void everyCachePathConverts_data();
    void everyCachePathConverts();
    void cmykJpeg_data();
    void cmykJpeg();
    void savedFileHoldsShownColours_data();
    void savedFileHoldsShownColours();

private:
    QTemporaryDir m_dir;
};

void TestColour::profiledPictureConverted_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("gamma"); // of the file's curve; 0 for sRGB's
    QTest::addColumn<int>("tolerance");
    const QImage picture = blocks();
    QTest::newRow("JPEG, ICC profile in APP2")
        << tagged(picture, swappedRedGreen(), "jpeg") << 0.0 << 6;
    QTest::newRow("PNG, ICC profile in iCCP")
        << tagged(picture, swappedRedGreen(), "png") << 0.0 << 1;
    QImage transparent = picture.convertToFormat(QImage::Format_ARGB32);
    transparent.setPixel(0, 0, qRgba(255, 0, 0, 0));
    QTest::newRow("PNG with transparency")
        << tagged(transparent, swappedRedGreen(), "png") << 0.0 << 1;
    // Through Qt's format plugins (lossless).
    QTest::newRow("TIFF") << tagged(picture, swappedRedGreen(), "tiff") << 0.0 << 1;
    QTest::newRow("WebP") << tagged(picture, swappedRedGreen(), "webp") << 0.0 << 1;
    // Little CMS's own transform, for a profile Qt cannot read. (Qt's PNG reader drops such a
    // profile; its JPEG reader keeps it.)
    QTest::newRow("JPEG, ICC profile of tables")
        << withIccProfile(encodedBytes(picture, "jpeg", 100), swappedRedGreenTable()) << 0.0 << 6;
    QTest::newRow("PNG, cHRM and gAMA") << withPngChunks(encodedBytes(picture, "png"),
        gammaChunk(2.4) + chromaticitiesChunk(kWhite, kGreen, kRed, kBlue))
                                        << 2.4 << 1;
}

// Red and green stored in a space where each stands for the other come out swapped back.
void TestColour::profiledPictureConverted()
{
    QFETCH(QByteArray, bytes);
    QFETCH(double, gamma);
    QFETCH(int, tolerance);
    const QString path = writeBytes(m_dir.filePath(QStringLiteral("profiled")), bytes);
    const QColorSpace carried = QImageReader(path).read().colorSpace();
    QVERIFY(!carried.iccProfile().isEmpty() && carried != QColorSpace::SRgb); // the file says so
    const LoadedPicture loaded = loadPicture(path);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    // sRGB's value for the value `v` of a curve of `gamma`.
    const auto encoded = [gamma](int v) {
        if (gamma == 0)
            return v;
        const double linear = std::pow(v / 255.0, gamma);
        const double value
            = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
        return int(std::lround(value * 255));
    };
    const auto expected = [&encoded](QRgb stored) {
        return qRgb(encoded(qGreen(stored)), encoded(qRed(stored)), encoded(qBlue(stored)));
    };
    const QString difference = blockColoursDiffer(loaded.image, expected, tolerance);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QVERIFY(!loaded.image.colorSpace().isValid());
    QVERIFY(loaded.image.colorSpace().iccProfile().isEmpty());
    if (loaded.image.hasAlphaChannel())
        QCOMPARE(qAlpha(loaded.image.pixel(0, 0)), 0);
}

void TestColour::untouchedPictures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QImage photo = drawnPicture(QSize(256, 96), Texture::Detail, 7);
    QTest::newRow("JPEG without a profile") << encodedBytes(photo, "jpeg", 90);
    QTest::newRow("JPEG with sRGB's profile") << tagged(photo, QColorSpace::SRgb, "jpeg");
    const QColorSpace byContent = QColorSpace::fromIccProfile(srgbByContent());
    QVERIFY(byContent.isValid());
    QVERIFY(byContent != QColorSpace::SRgb); // not sRGB by name: judged by what it does
    QTest::newRow("JPEG with an sRGB profile of tables") << tagged(photo, byContent, "jpeg");
    QTest::newRow("PNG without a profile") << encodedBytes(photo, "png");
    QTest::newRow("PNG marked sRGB") << tagged(photo, QColorSpace::SRgb, "png");
    QTest::newRow("PNG with an sRGB profile of tables") << tagged(photo, byContent, "png");
    // PNG's stand-in for sRGB, for decoders that do not know its sRGB chunk.
    QTest::newRow("PNG with gAMA 45455")
        << withPngChunks(encodedBytes(photo, "png"), gammaChunk(2.2));
    QTest::newRow("PNG with gAMA 45455 and sRGB's cHRM")
        << withPngChunks(encodedBytes(photo, "png"),
               gammaChunk(2.2) + chromaticitiesChunk(kWhite, kRed, kGreen, kBlue));
    QTest::newRow("grey JPEG") << encodedBytes(
        photo.convertToFormat(QImage::Format_Grayscale8), "jpeg", 90);
}

// Pictures in sRGB already keep every bit of every pixel and their colour space, as before.
void TestColour::untouchedPictures()
{
    QFETCH(QByteArray, bytes);
    const QString path = writeBytes(m_dir.filePath(QStringLiteral("plain")), bytes);
    const QImage expected = qtRead(path);
    const LoadedPicture loaded = loadPicture(path);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QCOMPARE(loaded.image, expected);
    QCOMPARE(loaded.image.colorSpace(), expected.colorSpace());
}

// A grey picture with a grey profile of another curve: each grey becomes sRGB's grey of the same
// light.
void TestColour::greyProfileApplied()
{
    QImage ramp(256, 4, QImage::Format_Grayscale8);
    for (int y = 0; y < ramp.height(); ++y) {
        for (int x = 0; x < 256; ++x)
            ramp.scanLine(y)[x] = uchar(x);
    }
    const QString path = writeBytes(m_dir.filePath(QStringLiteral("grey.png")),
        withPngChunks(encodedBytes(ramp, "png"), iccChunk(greyProfile(1.8))));
    const LoadedPicture loaded = loadPicture(path);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    for (int v = 0; v < 256; v += 15) {
        const int expected = srgbValue(std::pow(v / 255.0, 1.8));
        const QRgb actual = loaded.image.pixel(v, 1);
        QVERIFY2(near(actual, qRgb(expected, expected, expected), 1),
            qPrintable(
                QStringLiteral("%1: %2 instead of grey %3").arg(v).arg(hex(actual)).arg(expected)));
    }
}

// A big photo's halved copy, made while it decodes, is made again from the converted rows.
void TestColour::halvedCopyFromConvertedRows()
{
    const QSize size(2051, 2047); // two threads; odd sides leave a row and a column unpaired
    const QString path = writeBytes(m_dir.filePath(QStringLiteral("big.jpg")),
        tagged(drawnPicture(size, Texture::Photo, 5), swappedRedGreen(), "jpeg"));
    const LoadedPicture loaded = loadPicture(path);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QCOMPARE(loaded.half.size(), QSize(1025, 1023));
    QImage expected(loaded.half.size(), QImage::Format_RGB32);
    for (int y = 0; y < expected.height(); ++y)
        halveScanLines(reinterpret_cast<const quint32*>(loaded.image.constScanLine(2 * y)),
            reinterpret_cast<const quint32*>(loaded.image.constScanLine(2 * y + 1)),
            reinterpret_cast<quint32*>(expected.scanLine(y)), expected.width());
    QCOMPARE(loaded.half, expected);

    // The same pixels as Qt's reader gives, converted by Qt (within rounding).
    QImage byQt = qtRead(path);
    byQt.convertToColorSpace(QColorSpace::SRgb);
    int largest = 0;
    for (int y = 0; y < size.height(); y += 7) {
        for (int x = 0; x < size.width(); x += 5) {
            const QRgb a = loaded.image.pixel(x, y);
            const QRgb b = byQt.pixel(x, y);
            largest = std::max({ largest, std::abs(qRed(a) - qRed(b)),
                std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)) });
        }
    }
    QVERIFY2(largest <= 1, qPrintable(QStringLiteral("largest difference %1").arg(largest)));
}

void TestColour::everyCachePathConverts_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("prefetched"); // named on the command line
    QTest::addColumn<bool>("preview"); // shown first from a reduced decode
    QTest::newRow("opened, with a preview") << QSize(2400, 1800) << false << true;
    QTest::newRow("prefetched, with a preview") << QSize(2400, 1800) << true << true;
    QTest::newRow("prefetched, small") << QSize(600, 400) << true << false;
    QTest::newRow("opened, small") << QSize(600, 400) << false << false;
}

// Each way the cache gets a photo (the startup decode, the reduced first view and the rest of
// it, the loader) gives the loader's converted pixels; a preview is converted too.
void TestColour::everyCachePathConverts()
{
    QFETCH(QSize, size);
    QFETCH(bool, prefetched);
    QFETCH(bool, preview);
    const QString path = writeBytes(m_dir.filePath(QStringLiteral("cached.jpg")),
        tagged(blocks(size), swappedRedGreen(), "jpeg"));
    const LoadedPicture expected = loadPicture(path);
    QVERIFY(blockColoursDiffer(expected.image, swapped, 6).isEmpty());

    PictureCache cache;
    if (prefetched)
        cache.prefetch(path);
    cache.setViewBound(QSize(800, 600));
    const LoadedPicture opened = cache.open(path);
    QVERIFY2(opened.error.isEmpty(), qPrintable(opened.error));
    QCOMPARE(!opened.preview.isNull(), preview);
    if (preview) {
        QVERIFY(!opened.preview.colorSpace().isValid());
        // Blocks of 32 are blocks of 16 in the half-size preview.
        const QImage shown = opened.preview.scaled(opened.preview.size() * 2);
        const QString difference = blockColoursDiffer(shown, swapped, 8);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
    cache.complete(opened.image);
    QVERIFY(cache.isComplete(opened.image));
    QCOMPARE(opened.image, expected.image);
    QVERIFY(!opened.image.colorSpace().isValid());
}

void TestColour::cmykJpeg_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("profiled");
    QTest::newRow("inverted, Adobe's marker") << cmykJpegBytes(CmykForm::AdobeInverted) << false;
    QTest::newRow("plain, no marker") << cmykJpegBytes(CmykForm::Plain) << false;
    QTest::newRow("YCCK, Adobe's marker") << cmykJpegBytes(CmykForm::AdobeYcck) << false;
    const QByteArray profile = cmykProfile();
    QTest::newRow("inverted, with a profile")
        << cmykJpegBytes(CmykForm::AdobeInverted, profile) << true;
    QTest::newRow("plain, with a profile") << cmykJpegBytes(CmykForm::Plain, profile) << true;
    QTest::newRow("YCCK, with a profile") << cmykJpegBytes(CmykForm::AdobeYcck, profile) << true;
}

// The inks come out as their colours: through the profile where there is one (which swaps red
// and green here), through the usual formula otherwise.
void TestColour::cmykJpeg()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, profiled);
    const QString path = writeBytes(m_dir.filePath(QStringLiteral("cmyk.jpg")), bytes);
    const LoadedPicture loaded = loadPicture(path);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QCOMPARE(loaded.image.format(), QImage::Format_RGB32);
    QVERIFY(!loaded.image.colorSpace().isValid());
    for (int i = 0; i < kInks.size(); ++i) {
        const Inks& inks = kInks[i];
        const QRgb formula = cmykFormula(inks.c, inks.m, inks.y, inks.k);
        const QRgb expected = profiled ? swapped(formula) : formula;
        const QRgb actual = loaded.image.pixel(blockCentre(i));
        QVERIFY2(near(actual, expected, 6),
            qPrintable(QStringLiteral("block %1: %2 instead of %3")
                           .arg(i)
                           .arg(hex(actual), hex(expected))));
    }
}

void TestColour::savedFileHoldsShownColours_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("tolerance");
    QTest::newRow("PNG") << QStringLiteral("saved.png") << 0;
    QTest::newRow("JPEG") << QStringLiteral("saved.jpg") << 8;
}

// Saved, a converted picture holds the colours it showed and no profile; another decoder reads
// them so.
void TestColour::savedFileHoldsShownColours()
{
    QFETCH(QString, name);
    QFETCH(int, tolerance);
    const QString source = writeBytes(
        m_dir.filePath(QStringLiteral("source.png")), tagged(blocks(), swappedRedGreen(), "png"));
    const LoadedPicture loaded = loadPicture(source);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    const QString saved = m_dir.filePath(name);
    QVERIFY(savePicture(loaded.image, saved));

    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(!bytes.contains("ICC_PROFILE"));
    QVERIFY(!bytes.contains("iCCP"));
    QVERIFY(!QImageReader(saved).read().colorSpace().isValid());

    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty())
        QSKIP("ImageMagick's convert is not installed (scripts/install-deps --test)");
    // ImageMagick's text form: one line a pixel, "x,y: (r,g,b...)".
    QProcess magick;
    magick.start(
        convert, { saved, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("txt:-") });
    QVERIFY(magick.waitForFinished(30000));
    QCOMPARE(magick.exitCode(), 0);
    const QList<QByteArray> lines = magick.readAllStandardOutput().split('\n');
    QImage read(loaded.image.size(), QImage::Format_RGB32);
    read.fill(Qt::black);
    for (const QByteArray& line : lines) {
        int x = 0;
        int y = 0;
        int r = 0;
        int g = 0;
        int b = 0;
        if (std::sscanf(line.constData(), "%d,%d: (%d,%d,%d", &x, &y, &r, &g, &b) == 5
            && read.rect().contains(x, y))
            read.setPixel(x, y, qRgb(r, g, b));
    }
    const QString difference = blockColoursDiffer(read, swapped, tolerance);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

QTEST_MAIN(TestColour)
#include "tst_colour.moc"
