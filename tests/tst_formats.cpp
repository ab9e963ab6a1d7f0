// The formats the picture layer decodes itself: HEIC/HEIF and AVIF, JPEG XL, SVG/SVGZ and camera
// RAW (DNG). Their pixels, orientation, alpha, size and colour space; which decoder the content
// and the name choose; damaged, cut and hostile files; a stopped decode; and a HEIC neighbour
// decoded ahead.
#include <QBuffer>
#include <QColorSpace>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include <zlib.h>

#include "picture/heif_decoder.h"
#include "picture/heif_items.h"
#include "picture/jxl_decoder.h"
#include "picture/picture_cache.h"
#include "picture/picture_loader.h"
#include "tests/support/encoded_fixtures.h"
#include "tests/support/test_support.h"
#include "viewer/image_area.h"

namespace {

using Corners = QList<QColor>; // the colours at the middle of the top-left, top-right,
                               // bottom-left and bottom-right quarters

const QColor kHalfGreen(0, 255, 0, 128);

// 64 × 48: top-left quarter red, top-right green, bottom-left blue, bottom-right yellow; with
// `alpha`, top-left fully transparent and top-right half transparent.
QImage quadrants(bool alpha = false)
{
    QImage image(64, 48, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(0, 0, 32, 24, alpha ? QColor(Qt::transparent) : QColor(Qt::red));
    painter.fillRect(32, 0, 32, 24, alpha ? kHalfGreen : QColor(Qt::green));
    painter.fillRect(0, 24, 32, 24, Qt::blue);
    painter.fillRect(32, 24, 32, 24, Qt::yellow);
    return image;
}

const Corners kUpright = { Qt::red, Qt::green, Qt::blue, Qt::yellow };

// An SVG drawing of quadrants() with the root's size attributes `size`.
QByteArray quadrantsSvg(const QByteArray& size = "width=\"64\" height=\"48\"")
{
    return "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" " + size
        + ">\n<rect x=\"0\" y=\"0\" width=\"32\" height=\"24\" fill=\"#ff0000\"/>"
          "<rect x=\"32\" y=\"0\" width=\"32\" height=\"24\" fill=\"#00ff00\"/>"
          "<rect x=\"0\" y=\"24\" width=\"32\" height=\"24\" fill=\"#0000ff\"/>"
          "<rect x=\"32\" y=\"24\" width=\"32\" height=\"24\" fill=\"#ffff00\"/>\n</svg>\n";
}

HeifSettings heif(HeifCodec codec, int bitDepth = 8, int orientation = 1)
{
    HeifSettings settings;
    settings.codec = codec;
    settings.bitDepth = bitDepth;
    settings.orientation = orientation;
    return settings;
}

JxlSettings jxl(bool lossless, int orientation = 1)
{
    JxlSettings settings;
    settings.lossless = lossless;
    settings.orientation = orientation;
    return settings;
}

DngSettings dng(int orientation, std::optional<QImage> preview)
{
    DngSettings settings;
    settings.orientation = orientation;
    settings.preview = std::move(preview);
    return settings;
}

// A grey scene for a camera's sensor: what shows the picture came from the preview, not from it.
QImage greyScene()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    return image;
}

// `bytes` of a HEIF file with the size in every ispe box (the picture's, and its tiles' when it is
// a grid) replaced by `width` × `height`.
QByteArray heifDeclaring(QByteArray bytes, quint32 width, quint32 height)
{
    for (qsizetype box = bytes.indexOf("ispe"); box > 0 && box + 16 <= bytes.size();
         box = bytes.indexOf("ispe", box + 4)) {
        qToBigEndian(width, bytes.data() + box + 8);
        qToBigEndian(height, bytes.data() + box + 12);
    }
    return bytes;
}

// `bytes` of a TIFF-based RAW file (little-endian) with every width and height field that says
// `width` × `height` made to say `newWidth` × `newHeight`.
QByteArray tiffDeclaring(
    QByteArray bytes, quint32 width, quint32 height, quint32 newWidth, quint32 newHeight)
{
    const auto field = [](quint16 tag, quint32 value) {
        QByteArray entry(12, '\0');
        qToLittleEndian(tag, entry.data());
        qToLittleEndian(quint16(4), entry.data() + 2); // LONG
        qToLittleEndian(quint32(1), entry.data() + 4);
        qToLittleEndian(value, entry.data() + 8);
        return entry;
    };
    bytes.replace(field(256, width), field(256, newWidth));
    bytes.replace(field(257, height), field(257, newHeight));
    return bytes;
}

// The start of a JPEG XL codestream that declares `side` × `side` pixels: the signature, the size
// header and default image metadata, and no pixels.
QByteArray jxlDeclaring(quint32 side)
{
    QByteArray bytes("\xff\x0a", 2);
    quint64 bits = 0;
    int count = 0;
    const auto put = [&](quint64 value, int width) {
        bits |= value << count;
        count += width;
    };
    put(0, 1); // not small
    put(2, 2); // height - 1 in 18 bits
    put(side - 1, 18);
    put(0, 3); // no fixed ratio
    put(2, 2); // width - 1 in 18 bits
    put(side - 1, 18);
    put(1, 1); // all metadata default
    for (int i = 0; i < (count + 7) / 8; ++i)
        bytes += char((bits >> (8 * i)) & 0xff);
    return bytes + QByteArray(64, '\0');
}

// A gzip file of an SVG drawing padded with `spaces` spaces, compressed a piece at a time.
QByteArray paddedSvgz(qint64 spaces)
{
    z_stream stream {};
    if (deflateInit2(&stream, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out;
    char buffer[1 << 16];
    const auto feed = [&](const QByteArray& piece, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
        stream.avail_in = uInt(piece.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    };
    feed("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">", Z_NO_FLUSH);
    const QByteArray blank(1 << 20, ' ');
    for (qint64 done = 0; done < spaces; done += blank.size())
        feed(blank, Z_NO_FLUSH);
    feed("</svg>", Z_FINISH);
    deflateEnd(&stream);
    return out;
}

// Where the colours at the quarters' middles of `image` differ from `expected` by more than
// `tolerance` in a channel (premultiplied values compared); empty when none does.
QString cornersDiffer(const QImage& image, const Corners& expected, int tolerance)
{
    const QPoint middles[4] = { { image.width() / 4, image.height() / 4 },
        { image.width() * 3 / 4, image.height() / 4 },
        { image.width() / 4, image.height() * 3 / 4 },
        { image.width() * 3 / 4, image.height() * 3 / 4 } };
    QString report;
    for (int i = 0; i < 4; ++i) {
        const QRgb actual = image.pixel(middles[i]);
        const QRgb wanted = qPremultiply(expected[i].rgba());
        const int difference = std::max({ std::abs(qRed(actual) - qRed(wanted)),
            std::abs(qGreen(actual) - qGreen(wanted)), std::abs(qBlue(actual) - qBlue(wanted)),
            std::abs(qAlpha(actual) - qAlpha(wanted)) });
        if (difference > tolerance)
            report += QStringLiteral("(%1,%2) is #%3, expected #%4; ")
                          .arg(middles[i].x())
                          .arg(middles[i].y())
                          .arg(actual, 8, 16, QLatin1Char('0'))
                          .arg(wanted, 8, 16, QLatin1Char('0'));
    }
    return report;
}

} // namespace

class TestFormats : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decodes_data();
    void decodes();
    void orientation_data();
    void orientation();
    void alphaKept_data();
    void alphaKept();
    void drawingSize_data();
    void drawingSize();
    void colourSpaceAttached_data();
    void colourSpaceAttached();
    void lossyJxlDecodedIntoSrgb();
    void badFile_data();
    void badFile();
    void hostileFile_data();
    void hostileFile();
    void heifGridHeldToItsSize_data();
    void heifGridHeldToItsSize();
    void heifGridOfTilesDecodes();
    void cancelledDecodeStops_data();
    void cancelledDecodeStops();
    void preloadedHeicNeighbourShownInOneStep();

private:
    QString write(const QString& name, const QByteArray& bytes)
    {
        return writeBytes(m_dir.filePath(name), bytes);
    }

    QTemporaryDir m_dir;
};

void TestFormats::decodes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("tolerance"); // in any channel, at the quarters' middles
    QTest::addColumn<bool>("drawing"); // on transparent: premultiplied ARGB32, not RGB32

    const QImage picture = quadrants();
    const QByteArray heic = heifBytes(picture, heif(HeifCodec::Hevc));
    const QByteArray avif = heifBytes(picture, heif(HeifCodec::Av1));
    const QByteArray losslessJxl = jxlBytes(picture, jxl(true));
    // Lossy codecs: a flat colour comes back within a few levels (JPEG XL at distance 1, which
    // moves saturated yellow most, within 16).
    QTest::newRow("HEIC") << "photo.heic" << heic << 6 << false;
    QTest::newRow("HEIC 10-bit") << "deep.heic" << heifBytes(picture, heif(HeifCodec::Hevc, 10))
                                 << 6 << false;
    QTest::newRow("AVIF") << "web.avif" << avif << 6 << false;
    QTest::newRow("AVIF 10-bit") << "deep.avif" << heifBytes(picture, heif(HeifCodec::Av1, 10)) << 6
                                 << false;
    QTest::newRow("AVIF 12-bit") << "deeper.avif" << heifBytes(picture, heif(HeifCodec::Av1, 12))
                                 << 6 << false;
    QTest::newRow("JPEG XL lossless") << "exact.jxl" << losslessJxl << 0 << false;
    QTest::newRow("JPEG XL lossy") << "small.jxl" << jxlBytes(picture, jxl(false)) << 16 << false;
    QTest::newRow("SVG") << "drawing.svg" << quadrantsSvg() << 0 << true;
    QTest::newRow("SVGZ") << "drawing.svgz" << gzipBytes(quadrantsSvg()) << 0 << true;
    QTest::newRow("DNG with its preview")
        << "camera.dng" << dngBytes(greyScene(), dng(1, picture)) << 8 << false;
    // The content chooses over the name, and names the format where nothing else would.
    QTest::newRow("HEIC named .jpg") << "renamed.jpg" << heic << 6 << false;
    QTest::newRow("AVIF without extension") << "download" << avif << 6 << false;
    QTest::newRow("JPEG XL named .png") << "renamed.png" << losslessJxl << 0 << false;
    QTest::newRow("SVG named .txt") << "drawing.txt" << quadrantsSvg() << 0 << true;
    QTest::newRow("SVGZ without extension") << "drawing" << gzipBytes(quadrantsSvg()) << 0 << true;
    QTest::newRow("DNG named .tif")
        << "camera.tif" << dngBytes(greyScene(), dng(1, picture)) << 8 << false;
}

void TestFormats::decodes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, tolerance);
    QFETCH(bool, drawing);
    QVERIFY(!bytes.isEmpty());
    const LoadedPicture loaded = loadPicture(write(name, bytes));
    QCOMPARE(loaded.error, QString());
    QCOMPARE(loaded.image.size(), QSize(64, 48));
    QCOMPARE(loaded.image.format(),
        drawing ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    const QString differences = cornersDiffer(loaded.image, kUpright, tolerance);
    QVERIFY2(differences.isEmpty(), qPrintable(differences));
}

void TestFormats::orientation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Corners>("corners");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<bool>("quarterTurn"); // shown 48 × 64

    const QImage picture = quadrants();
    const Corners turnedRight = { Qt::blue, Qt::red, Qt::yellow, Qt::green };
    const Corners turnedLeft = { Qt::green, Qt::yellow, Qt::red, Qt::blue };
    const Corners mirrored = { Qt::green, Qt::red, Qt::yellow, Qt::blue };
    const Corners transposed = { Qt::red, Qt::blue, Qt::green, Qt::yellow };
    const Corners halfTurned = { Qt::yellow, Qt::blue, Qt::green, Qt::red };
    // HEIF's irot and imir boxes, written by libheif's encoder from the EXIF numbering.
    QTest::newRow("HEIC turned right")
        << "right.heic" << heifBytes(picture, heif(HeifCodec::Hevc, 8, 6)) << turnedRight << 6
        << true;
    QTest::newRow("HEIC mirrored")
        << "mirror.heic" << heifBytes(picture, heif(HeifCodec::Hevc, 8, 2)) << mirrored << 6
        << false;
    QTest::newRow("AVIF turned left")
        << "left.avif" << heifBytes(picture, heif(HeifCodec::Av1, 8, 8)) << turnedLeft << 6 << true;
    QTest::newRow("JPEG XL turned right")
        << "right.jxl" << jxlBytes(picture, jxl(true, 6)) << turnedRight << 0 << true;
    QTest::newRow("JPEG XL transposed")
        << "transposed.jxl" << jxlBytes(picture, jxl(true, 5)) << transposed << 0 << true;
    QTest::newRow("DNG preview turned right")
        << "right.dng" << dngBytes(greyScene(), dng(6, picture)) << turnedRight << 8 << true;
    QTest::newRow("DNG preview turned left")
        << "left.dng" << dngBytes(greyScene(), dng(8, picture)) << turnedLeft << 8 << true;
    // Without a preview the sensor data is demosaiced: colours only roughly the scene's.
    QTest::newRow("DNG demosaiced, half turned")
        << "sensor.dng" << dngBytes(picture, dng(3, std::nullopt)) << halfTurned << 60 << false;
    QTest::newRow("DNG with a small preview, demosaiced and turned right")
        << "thumb.dng" << dngBytes(picture, dng(6, greyScene().scaled(16, 12))) << turnedRight << 60
        << true;
}

void TestFormats::orientation()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(Corners, corners);
    QFETCH(int, tolerance);
    QFETCH(bool, quarterTurn);
    QVERIFY(!bytes.isEmpty());
    const LoadedPicture loaded = loadPicture(write(name, bytes));
    QCOMPARE(loaded.error, QString());
    QCOMPARE(loaded.image.size(), quarterTurn ? QSize(48, 64) : QSize(64, 48));
    const QString differences = cornersDiffer(loaded.image, corners, tolerance);
    QVERIFY2(differences.isEmpty(), qPrintable(differences));
}

void TestFormats::alphaKept_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("tolerance");

    const QImage picture = quadrants(true);
    HeifSettings heic = heif(HeifCodec::Hevc);
    heic.alpha = true;
    HeifSettings avif = heif(HeifCodec::Av1, 12);
    avif.alpha = true;
    JxlSettings jxlAlpha = jxl(true);
    jxlAlpha.alpha = true;
    QTest::newRow("HEIC") << "alpha.heic" << heifBytes(picture, heic) << 6;
    QTest::newRow("AVIF 12-bit") << "alpha.avif" << heifBytes(picture, avif) << 6;
    QTest::newRow("JPEG XL") << "alpha.jxl" << jxlBytes(picture, jxlAlpha) << 1;
}

void TestFormats::alphaKept()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, tolerance);
    QVERIFY(!bytes.isEmpty());
    const LoadedPicture loaded = loadPicture(write(name, bytes));
    QCOMPARE(loaded.error, QString());
    QCOMPARE(loaded.image.format(), QImage::Format_ARGB32_Premultiplied);
    const Corners corners = { Qt::transparent, kHalfGreen, Qt::blue, Qt::yellow };
    const QString differences = cornersDiffer(loaded.image, corners, tolerance);
    QVERIFY2(differences.isEmpty(), qPrintable(differences));
}

void TestFormats::drawingSize_data()
{
    QTest::addColumn<QByteArray>("size"); // the root element's size attributes
    QTest::addColumn<QSize>("drawn");

    QTest::newRow("width and height") << QByteArray("width=\"64\" height=\"48\"") << QSize(64, 48);
    QTest::newRow("width and height in pixels, with a viewBox")
        << QByteArray("width=\"128px\" height=\"96px\" viewBox=\"0 0 64 48\"") << QSize(128, 96);
    QTest::newRow("only a viewBox, wide")
        << QByteArray("viewBox=\"0 0 64 48\"") << QSize(1024, 768);
    QTest::newRow("only a viewBox, tall")
        << QByteArray("viewBox=\"0 0 30 60\"") << QSize(512, 1024);
    QTest::newRow("a size in percent") << QByteArray("width=\"100%\" height=\"100%\" "
                                                     "viewBox=\"0 0 64 48\"")
                                       << QSize(1024, 768);
}

void TestFormats::drawingSize()
{
    QFETCH(QByteArray, size);
    QFETCH(QSize, drawn);
    const QString path = write(QStringLiteral("drawing.svg"), quadrantsSvg(size));
    const LoadedPicture loaded = loadPicture(path);
    QCOMPARE(loaded.error, QString());
    QCOMPARE(loaded.image.size(), drawn);
    QCOMPARE(declaredPictureSize(path), drawn);
    // Drawn on transparent, whatever the drawing covers.
    QCOMPARE(loaded.image.format(), QImage::Format_ARGB32_Premultiplied);
}

void TestFormats::colourSpaceAttached_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QColorSpace>("space");

    const QImage picture = quadrants();
    const QColorSpace adobe(QColorSpace::AdobeRgb);
    const QColorSpace p3(QColorSpace::DisplayP3);
    HeifSettings heicWithProfile = heif(HeifCodec::Hevc);
    heicWithProfile.iccProfile = p3.iccProfile();
    JxlSettings jxlWithProfile = jxl(true);
    jxlWithProfile.iccProfile = adobe.iccProfile();
    HeifSettings avifP3 = heif(HeifCodec::Av1);
    avifP3.nclxPrimaries = 12; // SMPTE EG 432-1, Display P3
    QTest::newRow("HEIC without a colour box")
        << "plain.heic" << heifBytes(picture, heif(HeifCodec::Hevc)) << QColorSpace();
    QTest::newRow("AVIF with nclx Display P3") << "p3.avif" << heifBytes(picture, avifP3) << p3;
    QTest::newRow("HEIC with an ICC profile")
        << "p3.heic" << heifBytes(picture, heicWithProfile) << p3;
    QTest::newRow("JPEG XL sRGB") << "plain.jxl" << jxlBytes(picture, jxl(true))
                                  << QColorSpace(QColorSpace::SRgb);
    QTest::newRow("JPEG XL lossless with an ICC profile")
        << "adobe.jxl" << jxlBytes(picture, jxlWithProfile) << adobe;
}

void TestFormats::colourSpaceAttached()
{
    // What the file says its colours are is attached to the picture by its decoder (the loader
    // then converts it to sRGB); the pixels stay as stored.
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QColorSpace, space);
    QVERIFY(!bytes.isEmpty());
    const QString path = write(name, bytes);
    const LoadedPicture loaded = name.endsWith(QLatin1String(".jxl"))
        ? decodeJxlFile(path, nullptr, false)
        : decodeHeifFile(path, nullptr, false);
    QCOMPARE(loaded.error, QString());
    QCOMPARE(loaded.image.colorSpace(), space);
    const QString differences = cornersDiffer(loaded.image, kUpright, 6);
    QVERIFY2(differences.isEmpty(), qPrintable(differences));
}

void TestFormats::lossyJxlDecodedIntoSrgb()
{
    // A lossy JPEG XL holds absolute colours: an Adobe RGB picture comes out in sRGB, said so.
    const QColorSpace adobe(QColorSpace::AdobeRgb);
    const QColor stored(150, 90, 60);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(stored);
    JxlSettings settings = jxl(false);
    settings.iccProfile = adobe.iccProfile();
    settings.distance = 0.3f;
    const QByteArray bytes = jxlBytes(picture, settings);
    QVERIFY(!bytes.isEmpty());
    const LoadedPicture loaded = loadPicture(write(QStringLiteral("adobe-lossy.jxl"), bytes));
    QCOMPARE(loaded.error, QString());
    QCOMPARE(loaded.image.colorSpace(), QColorSpace(QColorSpace::SRgb));
    const QColor expected = adobe.transformationToColorSpace(QColorSpace::SRgb).map(stored);
    QVERIFY(expected.red() - stored.red() > 10); // a conversion that shows
    const QString differences
        = cornersDiffer(loaded.image, { expected, expected, expected, expected }, 4);
    QVERIFY2(differences.isEmpty(), qPrintable(differences));
}

void TestFormats::badFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    const QString damaged = QStringLiteral("файл повреждён");
    const QImage picture = quadrants();
    const QByteArray heic = heifBytes(picture, heif(HeifCodec::Hevc));
    const QByteArray avif = heifBytes(picture, heif(HeifCodec::Av1));
    const QByteArray exact = jxlBytes(drawnPicture(QSize(64, 48), Texture::Noise), jxl(true));
    const QByteArray svgz = gzipBytes(quadrantsSvg());
    const QByteArray sensor = dngBytes(picture, dng(1, std::nullopt));
    const QByteArray noise = noiseBytes(4096);
    QTest::newRow("HEIC cut in half") << "cut.heic" << heic.left(heic.size() / 2) << damaged;
    QTest::newRow("HEIC cut after its file type") << "cut.heic" << heic.left(40) << damaged;
    QTest::newRow("AVIF cut in half") << "cut.avif" << avif.left(avif.size() / 2) << damaged;
    // Its frame is coded at 256 x 192: libheif would decode that much for 64 x 48 pixels.
    QTest::newRow("HEIC declaring less than its frame holds")
        << "small.heic"
        << heifDeclaring(heifBytes(picture.scaled(256, 192), heif(HeifCodec::Hevc)), 64, 48)
        << damaged;
    QTest::newRow("AVIF declaring less than its frame holds")
        << "small.avif"
        << heifDeclaring(heifBytes(picture.scaled(256, 192), heif(HeifCodec::Av1)), 64, 48)
        << damaged;
    QTest::newRow("JPEG XL cut in half") << "cut.jxl" << exact.left(exact.size() / 2) << damaged;
    QTest::newRow("JPEG XL cut in its header") << "cut.jxl" << exact.left(6) << damaged;
    QTest::newRow("SVG cut in half")
        << "cut.svg" << quadrantsSvg().left(quadrantsSvg().size() / 2) << damaged;
    QTest::newRow("SVGZ cut in half") << "cut.svgz" << svgz.left(svgz.size() / 2) << damaged;
    QTest::newRow("DNG cut in its sensor data")
        << "cut.dng" << sensor.left(sensor.size() / 2) << damaged;
    QTest::newRow("DNG cut in its header") << "cut.dng" << sensor.left(100) << damaged;
    QTest::newRow("random bytes named .heic") << "noise.heic" << noise << damaged;
    QTest::newRow("random bytes named .jxl") << "noise.jxl" << noise << damaged;
    QTest::newRow("random bytes named .svg") << "noise.svg" << noise << damaged;
    // libraw tells a RAW file it cannot read from content that is no camera's at all.
    QTest::newRow("random bytes named .nef")
        << "noise.nef" << noise << QStringLiteral("неподдерживаемый формат");
}

void TestFormats::badFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const LoadedPicture loaded = loadPicture(write(name, bytes));
    QVERIFY(loaded.image.isNull());
    QCOMPARE(loaded.error, reason);
}

void TestFormats::hostileFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    const QImage picture = quadrants();
    // 20000 × 20000 is within libheif's own bounds and four times ours.
    QTest::newRow("HEIC declaring 20000 x 20000")
        << "huge.heic" << heifDeclaring(heifBytes(picture, heif(HeifCodec::Hevc)), 20000, 20000);
    QTest::newRow("AVIF declaring 20000 x 20000")
        << "huge.avif" << heifDeclaring(heifBytes(picture, heif(HeifCodec::Av1)), 20000, 20000);
    QTest::newRow("JPEG XL declaring 30000 x 30000") << "huge.jxl" << jxlDeclaring(30000);
    QTest::newRow("SVG declaring 100000 x 100000")
        << "huge.svg" << quadrantsSvg("width=\"100000\" height=\"100000\"");
    QTest::newRow("SVGZ inflating to 200 MB") << "huge.svgz" << paddedSvgz(qint64(200) << 20);
    QTest::newRow("DNG declaring a sensor of 30000 x 30000")
        << "huge.dng"
        << tiffDeclaring(dngBytes(picture, dng(1, std::nullopt)), 64, 48, 30000, 30000);
    QTest::newRow("DNG declaring a preview of 30000 x 30000")
        << "huge-preview.dng"
        << tiffDeclaring(dngBytes(greyScene(), dng(1, picture)), 64, 48, 30000, 30000);
}

void TestFormats::hostileFile()
{
    // Refused with its reason before the decoder allocates for what the file only claims.
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QVERIFY(!bytes.isEmpty());
    const QString path = write(name, bytes);
    const PeakMemory peak;
    const LoadedPicture loaded = loadPicture(path);
    QVERIFY(loaded.image.isNull());
    QCOMPARE(loaded.error, QStringLiteral("изображение слишком большое"));
    if (const std::optional<double> growth = peak.growthMb())
        QVERIFY2(*growth < 100, qPrintable(QStringLiteral("peak grew by %1 MB").arg(*growth)));
}

namespace {

// `value` in `bytes` bytes, big-endian.
QByteArray bigEndian(quint32 value, int bytes)
{
    QByteArray data(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        data[bytes - 1 - i] = char(value >> (8 * i) & 0xff);
    return data;
}

QByteArray box(const char* type, const QByteArray& contents)
{
    return bigEndian(quint32(8 + contents.size()), 4) + type + contents;
}

// The boxes of a HEIF file whose primary picture is a grid (its tiles left out) of `canvas`,
// declaring `declared` in its "ispe" box; the grid's description in the "idat" box, said to be
// `overrun` bytes longer than it is.
QByteArray heifGrid(QSize canvas, QSize declared, int overrun)
{
    const QByteArray full(4, '\0'); // version 0, no flags
    const QByteArray grid = QByteArray::fromHex("00000000") + bigEndian(canvas.width(), 2)
        + bigEndian(canvas.height(), 2);
    // Version 1, offsets and lengths of 4 bytes; one item: its id, its data in the "idat" box
    // (method 1), data reference 0, no base offset, one extent: its offset and length.
    const QByteArray location = QByteArray::fromHex("010000004400") + bigEndian(1, 2)
        + bigEndian(1, 2) + bigEndian(1, 2) + bigEndian(0, 2) + bigEndian(1, 2) + bigEndian(0, 4)
        + bigEndian(quint32(grid.size() + overrun), 4);
    const QByteArray properties
        = box("ipco",
              box("ispe", full + bigEndian(declared.width(), 4) + bigEndian(declared.height(), 4)))
        + box("ipma", full + bigEndian(1, 4) + bigEndian(1, 2) + QByteArray::fromHex("0181"));
    const QByteArray meta = full + box("pitm", full + bigEndian(1, 2))
        + box("iinf",
            full + bigEndian(1, 2)
                + box("infe",
                    QByteArray::fromHex("02000000") + bigEndian(1, 2) + bigEndian(0, 2) + "grid"))
        + box("iloc", location) + box("idat", grid) + box("iprp", properties);
    return box("ftyp", QByteArray("heic") + bigEndian(0, 4) + "mif1heic") + box("meta", meta);
}

// A HEIC file whose primary picture is a grid of `canvas` (declared as such) made of one row of
// the pictures of `tiles`, each a HEIC file libheif wrote: their "hvcC" boxes and coded data.
QByteArray heicGridOfTiles(QSize canvas, const QList<QByteArray>& tiles)
{
    const QByteArray full(4, '\0'); // version 0, no flags
    const quint16 gridItem = quint16(tiles.size() + 1);
    QByteArray properties;
    QByteArray associations;
    QByteArray types;
    QByteArray tileData;
    QList<QSize> tileSizes;
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        const QByteArray& tile = tiles[i];
        const qsizetype hvcC = tile.indexOf("hvcC") - 4;
        const qsizetype ispe = tile.indexOf("ispe") - 4;
        const qsizetype mdat = tile.indexOf("mdat") - 4;
        properties += tile.mid(hvcC, qFromBigEndian<quint32>(tile.constData() + hvcC))
            + tile.mid(ispe, 20);
        // The item, two properties: its hvcC (essential) and its ispe.
        associations += bigEndian(quint32(i + 1), 2) + bigEndian(2, 1)
            + bigEndian(quint32(0x80 | (2 * i + 1)), 1) + bigEndian(quint32(2 * i + 2), 1);
        types += box("infe",
            QByteArray::fromHex("02000000") + bigEndian(quint32(i + 1), 2) + bigEndian(0, 2)
                + "hvc1");
        tileData += tile.mid(mdat + 8, qFromBigEndian<quint32>(tile.constData() + mdat) - 8);
        tileSizes.append(QSize(qFromBigEndian<quint32>(tile.constData() + ispe + 12),
            qFromBigEndian<quint32>(tile.constData() + ispe + 16)));
    }
    properties += box("ispe", full + bigEndian(canvas.width(), 4) + bigEndian(canvas.height(), 4));
    associations
        += bigEndian(gridItem, 2) + bigEndian(1, 1) + bigEndian(quint32(2 * tiles.size() + 1), 1);
    types += box("infe",
        QByteArray::fromHex("02000000") + bigEndian(gridItem, 2) + bigEndian(0, 2) + "grid");
    // One row of tiles; 16-bit sides.
    const QByteArray grid = QByteArray::fromHex("0000") + bigEndian(0, 1)
        + bigEndian(quint32(tiles.size() - 1), 1) + bigEndian(canvas.width(), 2)
        + bigEndian(canvas.height(), 2);
    QByteArray references = bigEndian(gridItem, 2) + bigEndian(quint32(tiles.size()), 2);
    for (qsizetype i = 0; i < tiles.size(); ++i)
        references += bigEndian(quint32(i + 1), 2);

    const auto fileWith = [&](quint32 dataStart) {
        // Version 1, offsets and lengths of 4 bytes: each tile in the file, the grid in "idat".
        QByteArray location = QByteArray::fromHex("010000004400") + bigEndian(gridItem, 2);
        quint32 offset = dataStart;
        for (qsizetype i = 0; i < tiles.size(); ++i) {
            const quint32 length = quint32(tileData.size() / tiles.size());
            location += bigEndian(quint32(i + 1), 2) + bigEndian(0, 2) + bigEndian(0, 2)
                + bigEndian(1, 2) + bigEndian(offset, 4) + bigEndian(length, 4);
            offset += length;
        }
        location += bigEndian(gridItem, 2) + bigEndian(1, 2) + bigEndian(0, 2) + bigEndian(1, 2)
            + bigEndian(0, 4) + bigEndian(quint32(grid.size()), 4);
        const QByteArray meta = full
            + box("hdlr", full + QByteArray(4, '\0') + "pict" + QByteArray(13, '\0'))
            + box("pitm", full + bigEndian(gridItem, 2))
            + box("iinf", full + bigEndian(quint32(tiles.size() + 1), 2) + types)
            + box("iloc", location) + box("iref", full + box("dimg", references))
            + box("idat", grid)
            + box("iprp",
                box("ipco", properties)
                    + box("ipma", full + bigEndian(quint32(tiles.size() + 1), 4) + associations));
        return box("ftyp", QByteArray("heic") + bigEndian(0, 4) + "mif1heic") + box("meta", meta);
    };
    const qsizetype headerSize = fileWith(0).size();
    return fileWith(quint32(headerSize + 8)) + box("mdat", tileData);
}

} // namespace

void TestFormats::heifGridHeldToItsSize_data()
{
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<QSize>("declared");
    QTest::addColumn<int>("overrun");
    QTest::addColumn<bool>("kept");

    QTest::newRow("the size it declares") << QSize(4032, 3024) << QSize(4032, 3024) << 0 << true;
    QTest::newRow("smaller") << QSize(16, 24) << QSize(64, 48) << 0 << true;
    QTest::newRow("within its last coding block") << QSize(64, 64) << QSize(60, 40) << 0 << true;
    // libheif would fill and turn 6144 x 4096 pixels for a file of 16 x 24.
    QTest::newRow("larger") << QSize(6144, 4096) << QSize(16, 24) << 0 << false;
    QTest::newRow("over the size limit")
        << QSize(60000, 60000) << QSize(60000, 60000) << 0 << false;
    // libheif would read its last byte from the box after the "idat" box.
    QTest::newRow("its description past its box") << QSize(64, 48) << QSize(64, 48) << 1 << false;
}

void TestFormats::heifGridHeldToItsSize()
{
    QFETCH(QSize, canvas);
    QFETCH(QSize, declared);
    QFETCH(int, overrun);
    QFETCH(bool, kept);
    QByteArray bytes = heifGrid(canvas, declared, overrun);
    QBuffer file(&bytes);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(heifItemsKeepToTheirSizes(file), kept);
}

void TestFormats::heifGridOfTilesDecodes()
{
    // As a phone writes its photos: tiles side by side, the last one cut by the canvas.
    QImage red(64, 64, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue(64, 64, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const QList<QByteArray> tiles
        = { heifBytes(red, heif(HeifCodec::Hevc)), heifBytes(blue, heif(HeifCodec::Hevc)) };
    QByteArray bytes = heicGridOfTiles(QSize(120, 64), tiles);
    QBuffer file(&bytes);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(heifItemsKeepToTheirSizes(file));
    const LoadedPicture loaded = loadPicture(write("grid.heic", bytes));
    QCOMPARE(loaded.error, QString());
    QCOMPARE(loaded.image.size(), QSize(120, 64));
    const QString differences
        = cornersDiffer(loaded.image, { Qt::red, Qt::blue, Qt::red, Qt::blue }, 16);
    QVERIFY2(differences.isEmpty(), qPrintable(differences));
}

void TestFormats::cancelledDecodeStops_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    const QImage picture = quadrants();
    QTest::newRow("HEIC") << "a.heic" << heifBytes(picture, heif(HeifCodec::Hevc));
    QTest::newRow("JPEG XL") << "a.jxl" << jxlBytes(picture, jxl(true));
    QTest::newRow("SVG") << "a.svg" << quadrantsSvg();
    QTest::newRow("DNG with its preview") << "a.dng" << dngBytes(picture, dng(1, picture));
    QTest::newRow("DNG demosaiced") << "b.dng" << dngBytes(picture, dng(1, std::nullopt));
}

void TestFormats::cancelledDecodeStops()
{
    // A preload that is no longer wanted gives no picture.
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString path = write(name, bytes);
    QVERIFY(loadPicture(path).error.isEmpty());
    const std::atomic<bool> cancel { true };
    const LoadedPicture loaded = loadPicture(path, &cancel);
    QVERIFY(loaded.image.isNull());
    QCOMPARE(loaded.error, QStringLiteral("не удалось открыть файл"));
}

// Stepping onto a HEIC neighbour (named .jpg, as the folder lists only the usual extensions)
// shows the picture decoded ahead, in one step.
void TestFormats::preloadedHeicNeighbourShownInOneStep()
{
    QTemporaryDir dir;
    const QString first = writePictureIn(dir.path(), QStringLiteral("a.png"), QSize(64, 48));
    const QString neighbour
        = writeBytes(dir.filePath(QStringLiteral("b.jpg")), heifBytes(quadrants()));
    // A time of whole seconds, which setFileTime can give back exactly.
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(1700000000);
    {
        QFile file(neighbour);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    TestViewer viewer;
    QVERIFY(viewer.showAndOpen(first));
    viewer.settle(); // the neighbour is decoded by now

    // The same byte count, device, inode and time with other content: what shows now can only
    // come from the decode made ahead.
    {
        QFile file(neighbour);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.write(noiseBytes(file.size())) == file.size());
        file.close();
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    QTest::keyClick(viewer.form->windowHandle(), Qt::Key_Right);
    QCOMPARE(viewer.prompts->messages, QStringList());
    QCOMPARE(viewer.view().currentFile, neighbour);
    const QString differences = cornersDiffer(viewer.form->Image1->displayedPicture(), kUpright, 6);
    QVERIFY2(differences.isEmpty(), qPrintable(differences));
}

QTEST_MAIN(TestFormats)
#include "tst_formats.moc"
