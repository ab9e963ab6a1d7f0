// Reading picture files: bad inputs and their reasons, mislabelled pictures, EXIF orientation,
// animated GIF, the size limit and the format of the result.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <unistd.h>

#include "tests/support/test_support.h"
#include "viewer/picture_loader.h"

namespace {

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    return bigEndian32(quint32(data.size())) + type + data + bigEndian32(crc32(type + data));
}

// A PNG that declares `width` × `height` RGB pixels in a valid header and carries only a few
// bytes of pixel data.
QByteArray pngWithoutPixels(quint32 width, quint32 height)
{
    QByteArray header = bigEndian32(width) + bigEndian32(height);
    header
        += QByteArray("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter, no interlace
    return QByteArrayLiteral("\x89PNG\r\n\x1a\n") + pngChunk("IHDR", header)
        + pngChunk("IDAT", qCompress(QByteArray(100, '\0')).mid(4)) + pngChunk("IEND", {});
}

// A GIF whose screen and only frame are `side` × `side` pixels, with one pixel of data.
QByteArray gifWithoutPixels(quint16 side)
{
    QByteArray size(4, '\0');
    qToLittleEndian(side, size.data());
    qToLittleEndian(side, size.data() + 2);
    return QByteArray("GIF89a", 6) + size + QByteArray("\x80\x00\x00\xff\x00\x00\x00\x00\xff", 9)
        + QByteArray("\x2c\x00\x00\x00\x00", 5) + size + QByteArray("\x00\x02\x02\x4c\x01\x00;", 7);
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(95);
    writer.write(image);
    return bytes;
}

// 40 × 20: top-left quarter red, top-right green, bottom-left blue, bottom-right yellow.
QImage quadrants()
{
    QImage image(40, 20, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 20, 10, Qt::red);
    painter.fillRect(20, 0, 20, 10, Qt::green);
    painter.fillRect(0, 10, 20, 10, Qt::blue);
    painter.fillRect(20, 10, 20, 10, Qt::yellow);
    return image;
}

// `jpeg` with an APP1 Exif segment right after its start marker that holds only the
// orientation tag.
QByteArray withExifOrientation(const QByteArray& jpeg, quint16 orientation)
{
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8); // big-endian, first IFD at 8
    tiff += QByteArray("\x00\x01", 2); // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8); // orientation, SHORT, 1 value
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xff);
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0'); // no next IFD
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    segment += char((payload.size() + 2) >> 8);
    segment += char((payload.size() + 2) & 0xff);
    segment += payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// LZW data for `count` pixels of colour `index` with a 2-bit minimum code size: a clear code
// before every pixel keeps the codes 3 bits wide.
QByteArray lzwPixels(int count, int index)
{
    QList<int> codes;
    for (int i = 0; i < count; ++i)
        codes << 4 << index;
    codes << 5;
    QByteArray data;
    quint32 bits = 0;
    int used = 0;
    for (const int code : codes) {
        bits |= quint32(code) << used;
        used += 3;
        while (used >= 8) {
            data += char(bits & 0xff);
            bits >>= 8;
            used -= 8;
        }
    }
    if (used > 0)
        data += char(bits & 0xff);
    return QByteArray(1, '\x02') + char(data.size()) + data + QByteArray(1, '\0');
}

// A looping 4 × 4 GIF of two frames: red, then blue.
QByteArray animatedGif()
{
    QByteArray gif("GIF89a\x04\x00\x04\x00\x80\x00\x00", 13);
    gif += QByteArray("\xff\x00\x00\x00\x00\xff", 6); // palette: red, blue
    gif += QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int frame = 0; frame < 2; ++frame) {
        gif += QByteArray("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);
        gif += QByteArray("\x2c\x00\x00\x00\x00\x04\x00\x04\x00\x00", 10);
        gif += lzwPixels(16, frame);
    }
    gif += ';';
    return gif;
}

bool near(QRgb actual, QColor expected, int tolerance = 40)
{
    return std::abs(qRed(actual) - expected.red()) <= tolerance
        && std::abs(qGreen(actual) - expected.green()) <= tolerance
        && std::abs(qBlue(actual) - expected.blue()) <= tolerance;
}

} // namespace

class TestLoader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void badInput_data();
    void badInput();
    void folderCannotBeOpened();
    void unreadableFile();
    void mislabelled_data();
    void mislabelled();
    void truncatedJpegShowsDecodedPart();
    void exifOrientation_data();
    void exifOrientation();
    void animatedGifFirstFrame();
    void resultFormat_data();
    void resultFormat();
    void largeBufferIsOwnAndWritable();

private:
    QTemporaryDir m_dir;
};

void TestLoader::badInput_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    const QByteArray jpeg = encoded(quadrants(), "jpeg");

    QTest::newRow("empty file") << "empty.jpg" << QByteArray() << "файл пуст";
    QTest::newRow("random bytes named .jpg") << "noise.jpg" << noise << "файл повреждён";
    QTest::newRow("random bytes named .png") << "noise.png" << noise << "файл повреждён";
    QTest::newRow("random bytes, unknown extension")
        << "noise.xyz" << noise << "неподдерживаемый формат";
    QTest::newRow("text without extension")
        << "notes" << QByteArray("hello\n") << "неподдерживаемый формат";
    QTest::newRow("JPEG cut inside its header") << "cut.jpg" << jpeg.left(40) << "файл повреждён";
    QTest::newRow("PNG of 20000 x 20000")
        << "huge.png" << pngWithoutPixels(20000, 20000) << "изображение слишком большое";
    QTest::newRow("GIF of 65535 x 65535")
        << "huge.gif" << gifWithoutPixels(65535) << "изображение слишком большое";
    // 100 megapixels are within the limit: this one fails only for its missing pixels.
    QTest::newRow("PNG of 10000 x 10000 without pixels")
        << "big.png" << pngWithoutPixels(10000, 10000) << "файл повреждён";
}

void TestLoader::badInput()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const LoadedPicture loaded = loadPicture(writeBytes(m_dir.filePath(name), bytes));
    QVERIFY(loaded.image.isNull());
    QCOMPARE(loaded.error, reason);
}

void TestLoader::folderCannotBeOpened()
{
    const QString folder = m_dir.filePath(QStringLiteral("folder.jpg"));
    QVERIFY(QDir().mkpath(folder));
    const LoadedPicture loaded = loadPicture(folder);
    QVERIFY(loaded.image.isNull());
    QCOMPARE(loaded.error, QStringLiteral("не удалось открыть файл"));
    QCOMPARE(loadPicture(m_dir.filePath(QStringLiteral("missing.jpg"))).error,
        QStringLiteral("не удалось открыть файл"));
}

void TestLoader::unreadableFile()
{
    if (geteuid() == 0)
        QSKIP("root reads files without read permission");
    const QString path = writePicture(m_dir.filePath(QStringLiteral("locked.png")));
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    const LoadedPicture loaded = loadPicture(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(loaded.image.isNull());
    QCOMPARE(loaded.error, QStringLiteral("не удалось открыть файл"));
}

void TestLoader::mislabelled_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");

    QTest::newRow("PNG named .jpg") << "png-named.jpg" << QByteArray("png");
    QTest::newRow("JPEG named .png") << "jpeg-named.png" << QByteArray("jpeg");
    QTest::newRow("BMP named .gif") << "bmp-named.gif" << QByteArray("bmp");
    QTest::newRow("PNG without extension") << "png-no-extension" << QByteArray("png");
}

void TestLoader::mislabelled()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    const QString path = writeBytes(m_dir.filePath(name), encoded(quadrants(), format.constData()));
    const LoadedPicture loaded = loadPicture(path);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QCOMPARE(loaded.image.size(), QSize(40, 20));
    QVERIFY(near(loaded.image.pixel(5, 5), Qt::red));
    QVERIFY(near(loaded.image.pixel(35, 15), Qt::yellow));
}

void TestLoader::truncatedJpegShowsDecodedPart()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = 0; y < 64; ++y) { // detail, so that the data is long enough to cut
        for (int x = 0; x < 64; x += 2)
            image.setPixel(x, y, qRgb(255, (x * y) & 255, (x + y) & 255));
    }
    const QByteArray jpeg = encoded(image, "jpeg");
    const QString path = writeBytes(
        m_dir.filePath(QStringLiteral("truncated.jpg")), jpeg.left(jpeg.size() * 2 / 3));
    const LoadedPicture loaded = loadPicture(path);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QCOMPARE(loaded.image.size(), QSize(64, 64));
    QVERIFY(qRed(loaded.image.pixel(1, 1)) > 200); // the top rows were decoded
}

void TestLoader::exifOrientation_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("size");
    // Colours of the upright picture's quarters: top-left, top-right, bottom-left, bottom-right.
    QTest::addColumn<QList<QColor>>("corners");

    const QColor r = Qt::red, g = Qt::green, b = Qt::blue, y = Qt::yellow;
    QTest::newRow("1 as stored") << 1 << QSize(40, 20) << QList<QColor> { r, g, b, y };
    QTest::newRow("2 mirrored") << 2 << QSize(40, 20) << QList<QColor> { g, r, y, b };
    QTest::newRow("3 turned half") << 3 << QSize(40, 20) << QList<QColor> { y, b, g, r };
    QTest::newRow("4 flipped") << 4 << QSize(40, 20) << QList<QColor> { b, y, r, g };
    QTest::newRow("5 transposed") << 5 << QSize(20, 40) << QList<QColor> { r, b, g, y };
    QTest::newRow("6 turned right") << 6 << QSize(20, 40) << QList<QColor> { b, r, y, g };
    QTest::newRow("7 transversed") << 7 << QSize(20, 40) << QList<QColor> { y, g, b, r };
    QTest::newRow("8 turned left") << 8 << QSize(20, 40) << QList<QColor> { g, y, r, b };
}

void TestLoader::exifOrientation()
{
    QFETCH(int, orientation);
    QFETCH(QSize, size);
    QFETCH(QList<QColor>, corners);
    const QString path = writeBytes(m_dir.filePath(QStringLiteral("orient%1.jpg").arg(orientation)),
        withExifOrientation(encoded(quadrants(), "jpeg"), quint16(orientation)));
    const LoadedPicture loaded = loadPicture(path);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QCOMPARE(loaded.image.size(), size);
    const int w = size.width();
    const int h = size.height();
    QVERIFY(near(loaded.image.pixel(w / 4, h / 4), corners[0]));
    QVERIFY(near(loaded.image.pixel(w * 3 / 4, h / 4), corners[1]));
    QVERIFY(near(loaded.image.pixel(w / 4, h * 3 / 4), corners[2]));
    QVERIFY(near(loaded.image.pixel(w * 3 / 4, h * 3 / 4), corners[3]));
}

void TestLoader::animatedGifFirstFrame()
{
    const QString path = writeBytes(m_dir.filePath(QStringLiteral("anim.gif")), animatedGif());
    QImageReader reader(path);
    QCOMPARE(reader.imageCount(), 2); // the fixture really is animated: red, then blue
    QCOMPARE(reader.read().pixel(1, 1), qRgb(255, 0, 0));
    QCOMPARE(reader.read().pixel(1, 1), qRgb(0, 0, 255));

    const LoadedPicture loaded = loadPicture(path);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QCOMPARE(loaded.image.size(), QSize(4, 4));
    QCOMPARE(loaded.image.pixel(1, 1), qRgb(255, 0, 0));
}

void TestLoader::resultFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<QRgb>("pixel"); // of the loaded picture at (0, 0), premultiplied

    QImage rgb(8, 8, QImage::Format_RGB32);
    rgb.fill(qRgb(10, 200, 30));
    QImage alpha(8, 8, QImage::Format_ARGB32);
    alpha.fill(qRgba(200, 100, 0, 128));
    QImage grey(8, 8, QImage::Format_Grayscale8);
    grey.fill(qRgb(90, 90, 90));

    QTest::newRow("opaque PNG") << "rgb.png" << rgb << QImage::Format_RGB32 << qRgb(10, 200, 30);
    QTest::newRow("PNG with alpha") << "alpha.png" << alpha << QImage::Format_ARGB32_Premultiplied
                                    << qPremultiply(qRgba(200, 100, 0, 128));
    QTest::newRow("grey PNG") << "grey.png" << grey << QImage::Format_RGB32 << qRgb(90, 90, 90);
    QTest::newRow("BMP") << "rgb.bmp" << rgb << QImage::Format_RGB32 << qRgb(10, 200, 30);
}

void TestLoader::resultFormat()
{
    QFETCH(QString, name);
    QFETCH(QImage, picture);
    QFETCH(QImage::Format, format);
    QFETCH(QRgb, pixel);
    const QString path = m_dir.filePath(name);
    QVERIFY(picture.save(path));
    const LoadedPicture loaded = loadPicture(path);
    QVERIFY2(loaded.error.isEmpty(), qPrintable(loaded.error));
    QCOMPARE(loaded.image.format(), format);
    QCOMPARE(loaded.image.size(), picture.size());
    const QRgb actual = reinterpret_cast<const QRgb*>(loaded.image.constScanLine(0))[0];
    QCOMPARE(qAlpha(actual), qAlpha(pixel));
    QVERIFY(std::abs(qRed(actual) - qRed(pixel)) <= 1);
    QVERIFY(std::abs(qGreen(actual) - qGreen(pixel)) <= 1);
    QVERIFY(std::abs(qBlue(actual) - qBlue(pixel)) <= 1);
}

void TestLoader::largeBufferIsOwnAndWritable()
{
    // A picture of several megabytes goes to a buffer of its own; it behaves like any image,
    // and a released buffer serves the next picture of the same size.
    const QSize size(1500, 1000);
    QImage first = allocatePicture(size, QImage::Format_RGB32);
    QCOMPARE(first.size(), size);
    QCOMPARE(first.format(), QImage::Format_RGB32);
    first.fill(Qt::green);
    const QImage shared = first;
    QCOMPARE(shared.constBits(), first.constBits());
    first.setPixel(0, 0, qRgb(1, 2, 3)); // detaches: the shared one keeps its pixels
    QCOMPARE(shared.pixel(0, 0), qRgb(0, 255, 0));
    QCOMPARE(first.pixel(0, 0), qRgb(1, 2, 3));

    QVERIFY(allocatePicture(QSize(), QImage::Format_RGB32).isNull());
    QVERIFY(allocatePicture(QSize(200000, 200000), QImage::Format_RGB32).isNull());
    QVERIFY(allocatePicture(QSize(INT_MAX, 2), QImage::Format_RGB32).isNull());
}

QTEST_MAIN(TestLoader)
#include "tst_loader.moc"
