// The picture commands: the rotate, mirror and grey kernels, the save format table and its safe
// write, and the five commands as the menu runs them.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

#include "commands/pixel_kernels.h"
#include "commands/save_format.h"
#include "picture/parallel_work.h"
#include "tests/support/test_support.h"
#include "viewer/image_area.h"
#include "viewer/zoom_math.h"

namespace {

// A 3 x 2 picture whose six pixels all differ.
QImage sixColours()
{
    // RGB32 has no alpha, so every pixel is opaque and a compare of pixel() values checks colour
    // only.
    QImage picture(3, 2, QImage::Format_RGB32);
    // Indexed [y][x]: the top row is red, green, blue and the bottom row yellow, cyan, magenta, so
    // each of the six places is told apart after a turn or a mirror.
    const QRgb colours[2][3] = { { qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255) },
        { qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(255, 0, 255) } };
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            picture.setPixel(x, y, colours[y][x]);
    }
    return picture;
}

// The path comes back whether or not the write worked, so a call can be nested in an open. A
// failed write only warns; the later open or comparison then fails.
QString savePng(const QImage& picture, const QString& path)
{
    if (!picture.save(path, "png"))
        qWarning("could not write %s", qPrintable(path));
    return path;
}

// A file that is missing or cannot be opened gives an empty array, which differs from the
// non-empty contents these tests compare against.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries(const QString& folder)
{
    // The names directly in `folder`, hidden ones and sub-folders included, without "." and "..",
    // in QDir's default name order. Comparing this list shows a save left no stray temporary file
    // beside its target.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The files in `folder` and its sub-folders, as paths relative to it, sorted.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    // The iterator's order is not fixed, so the list is sorted; relative paths let nested names
    // such as "v1.2/picture" compare directly with the table's names.
    QDirIterator it(
        folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// The format a save writes for each kind of file name, for the table's own test and for the save
// command: `name` (in a folder of the test's choosing) and the format (empty: none, and the save
// fails).
void saveFormatRows()
{
    // saveFormatTable and saveByExtension share these two columns; they read an empty format as a
    // save that must fail.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");

    QTest::newRow("bmp") << "a.bmp" << QByteArray("bmp");
    QTest::newRow("png") << "a.png" << QByteArray("png");
    // Case does not matter: "PNG" and "JpE" choose the same format as their lower-case forms.
    QTest::newRow("PNG upper case") << "A.PNG" << QByteArray("png");
    QTest::newRow("jpeg") << "a.jpeg" << QByteArray("jpeg");
    // jpg, jpe and jfif all choose "jpeg", the name QImageReader::format reports for such a file.
    QTest::newRow("jpg") << "a.jpg" << QByteArray("jpeg");
    QTest::newRow("jpe") << "a.jpe" << QByteArray("jpeg");
    QTest::newRow("jpe mixed case") << "a.JpE" << QByteArray("jpeg");
    QTest::newRow("jfif") << "a.jfif" << QByteArray("jpeg");
    QTest::newRow("tif") << "a.tif" << QByteArray("tiff");
    QTest::newRow("tiff") << "a.tiff" << QByteArray("tiff");
    QTest::newRow("xpm") << "a.xpm" << QByteArray("xpm");
    QTest::newRow("pbm") << "a.pbm" << QByteArray("pbm");
    QTest::newRow("pgm") << "a.pgm" << QByteArray("pgm");
    QTest::newRow("ppm") << "a.ppm" << QByteArray("ppm");
    // Only the text after the last dot counts, so "png.jpg" is written as JPEG.
    QTest::newRow("last dot counts") << "archive.png.jpg" << QByteArray("jpeg");
    // A name with no extension, with a trailing dot, or with a dot only in its folder is written
    // as BMP.
    QTest::newRow("no extension") << "picture" << QByteArray("bmp");
    QTest::newRow("dot in folder only") << "v1.2/picture" << QByteArray("bmp");
    QTest::newRow("trailing dot") << "picture." << QByteArray("bmp");
    // Extensions missing from the table give no format, and the save then fails.
    QTest::newRow("gif") << "a.gif" << QByteArray();
    QTest::newRow("ico") << "a.ico" << QByteArray();
    QTest::newRow("cur") << "a.cur" << QByteArray();
    QTest::newRow("icns") << "a.icns" << QByteArray();
    QTest::newRow("txt") << "a.txt" << QByteArray();
    QTest::newRow("webp") << "a.webp" << QByteArray();
    // The dot in the folder name lends the file no extension, and "txt" has no format, so nothing
    // is chosen.
    QTest::newRow("folder dot, unknown name") << "p.png/a.txt" << QByteArray();
}

QImage rgb(const QImage& picture)
{
    // The viewer's copies may be in another pixel form, so pictures are brought to RGB32 before
    // pixels are compared.
    return picture.convertToFormat(QImage::Format_RGB32);
}

// The object names of the menu actions, passed to viewer.trigger.
constexpr const char* kRotate = "MenuItem6";
constexpr const char* kMirror = "MenuItemFlip";
constexpr const char* kGrey = "MenuItemGray";
constexpr const char* kSave = "MenuItem3";
constexpr const char* kProperties = "MenuItem4";

// What was on show at one paint of the image area: whether the busy cursor was showing, and the
// size of the working copy.
struct Paint {
    bool busy;
    QSize working;
};

// Records each paint of `form`'s image area into `paints` while the watcher lives.
PaintWatcher watchPaints(TForm1& form, QList<Paint>& paints)
{
    // The lambda captures `form` and `paints` by reference, so the returned watcher must be
    // destroyed before either of them. The tests declare it after `paints`, so it goes first.
    // Recording the working copy's size at each paint tells a paint of the old picture from one of
    // the new.
    return PaintWatcher(form.Image1, [&form, &paints] {
        // There is no override cursor at all when none is set, so the pointer is checked before
        // its shape.
        const QCursor* cursor = QGuiApplication::overrideCursor();
        paints.append(
            { cursor && cursor->shape() == Qt::WaitCursor, form.state().OriginalBitmap.size() });
    });
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table its namesake
// reads with QFETCH, and the namesake runs once per row.
class TestCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Kernels.
    void rotateMovesCorners();
    void rotateMatchesPixelMapping_data();
    void rotateMatchesPixelMapping();
    void fourRotatesGiveOriginal();
    void rotateStreamedRows_data();
    void rotateStreamedRows();
    void mirrorMovesColumns();
    void mirrorTwiceGivesOriginal();
    void onePixel();
    void greyLevels_data();
    void greyLevels();
    void greyKeepsAlphaOfPremultiplied();
    void greyEqualsFormulaForEveryColour();
    void greyDoesNotTouchSharedCopy();

    // Save format and write.
    void saveFormatTable_data();
    void saveFormatTable();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void saveIntoWritableFileOfLockedFolder();

    // The commands in the window.
    void commandsBeforeAnyPicture_data();
    void commandsBeforeAnyPicture();
    void onePixelPictureInWindow();
    void rotateAndMirrorInWindow();
    void greyThenWheelShowsColour();
    void greyThenRotateStaysGrey();
    void rotateAfterZoomRefits();
    void saveByExtension_data();
    void saveByExtension();
    void saveWritesDisplayedGreyPicture();
    void saveSoftTransparency_data();
    void saveSoftTransparency();
    void saveCancelledOrReplaceDeclined();
    void saveFailureKeepsViewerUsable();
    void outOfMemoryMessage_data();
    void outOfMemoryMessage();
    void saveAtQuarterZoomWritesDisplayedSize();
    void busyCursorWhileCommandRuns_data();
    void busyCursorWhileCommandRuns();
    void busyCursorGoneWhenCommandFails();
    void windowPaintsWhilePixelWorkRuns();
    void closeDuringLongCommand_data();
    void closeDuringLongCommand();
};

// A 3 x 2 picture turns into 2 x 3. With H = 2, source (0, 0) lands at (2 - 1 - 0, 0) = (1, 0).
// All six pixels are checked.
void TestCommands::rotateMovesCorners()
{
    const QImage source = sixColours();
    const QImage turned = rotatedClockwise(source);
    QCOMPARE(turned.size(), QSize(2, 3));
    // Pixel (X, Y) lands at (H - 1 - Y, X).
    QCOMPARE(turned.pixel(1, 0), source.pixel(0, 0)); // top-left -> top-right
    QCOMPARE(turned.pixel(0, 0), source.pixel(0, 1)); // bottom-left -> top-left
    QCOMPARE(turned.pixel(1, 2), source.pixel(2, 0)); // top-right -> bottom-right
    QCOMPARE(turned.pixel(0, 2), source.pixel(2, 1)); // bottom-right -> bottom-left
    QCOMPARE(turned.pixel(1, 1), source.pixel(1, 0));
    QCOMPARE(turned.pixel(0, 1), source.pixel(1, 1));
}

void TestCommands::rotateMatchesPixelMapping_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QImage::Format>("format");
    // Sizes that cut the kernel's tiles unevenly, in both pixel forms of a working copy.
    QTest::newRow("wide rgb") << QSize(150, 70) << QImage::Format_RGB32;
    QTest::newRow("tall premultiplied") << QSize(65, 193) << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("one row") << QSize(131, 1) << QImage::Format_RGB32;
}

void TestCommands::rotateMatchesPixelMapping()
{
    QFETCH(QSize, size);
    QFETCH(QImage::Format, format);
    const QImage source = drawnPicture(size, Texture::Noise, 1, format);
    const QImage turned = rotatedClockwise(source);
    // The turn keeps the pixel form it was given and swaps width and height.
    QCOMPARE(turned.format(), format);
    QCOMPARE(turned.size(), size.transposed());
    const int h = size.height();
    // Every pixel is checked against the mapping (X, Y) -> (H - 1 - Y, X). QFAIL stops at the
    // first misplaced pixel and names it, rather than reporting thousands of failures.
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (turned.pixel(h - 1 - y, x) != source.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 misplaced").arg(x).arg(y)));
        }
    }
}

void TestCommands::fourRotatesGiveOriginal()
{
    const QImage source = drawnPicture(QSize(97, 66), Texture::Noise);
    QImage picture = source;
    // Four quarter turns restore the size, 97 x 66, and every pixel. Uneven sides make an
    // off-by-one in either dimension show.
    for (int i = 0; i < 4; ++i)
        picture = rotatedClockwise(picture);
    QCOMPARE(picture, source);
}

void TestCommands::rotateStreamedRows_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("oneThread");
    QTest::newRow("small") << QSize(150, 70) << false;
    QTest::newRow("shared, ragged") << QSize(1101, 999) << false;
    QTest::newRow("one thread, whole first") << QSize(1101, 999) << true;
}

void TestCommands::rotateStreamedRows()
{
    // Rows fetched a band at a time give the picture turned as a whole.
    QFETCH(QSize, size);
    QFETCH(bool, oneThread);
    const QImage source = drawnPicture(size, Texture::Noise);
    std::atomic<int> fetches { 0 };
    // The source copies band.height() rows, starting at firstRow, into the band at 4 bytes per
    // pixel, the width of the 32-bit forms. The counter is atomic, so the count holds if bands are
    // fetched from more than one thread.
    const RowSource rows = [&source, &fetches](QImage& band, int firstRow) {
        ++fetches;
        for (int y = 0; y < band.height(); ++y)
            std::memcpy(
                band.scanLine(y), source.constScanLine(firstRow + y), size_t(source.width()) * 4);
        return true;
    };
    // Single-threaded work is switched on only around this call and switched off before any check,
    // so a failed QCOMPARE cannot leave it on for later tests.
    setSingleThreadedPixelWork(oneThread);
    const QImage turned = rotatedClockwise(size, source.format(), rows);
    setSingleThreadedPixelWork(false);
    QCOMPARE(turned, rotatedClockwise(source));
    // Shared work fetches 32-row bands: 70 rows give (70 + 31) / 32 = 3 fetches, and 999 rows give
    // 32, the last band holding 999 - 31 * 32 = 7 rows. One thread fetches the whole picture at
    // once, in 1 fetch.
    QCOMPARE(fetches.load(), oneThread ? 1 : (size.height() + 31) / 32);

    // A source that reports failure for its band makes the streamed turn throw std::runtime_error.
    const RowSource failing = [](QImage&, int) { return false; };
    QVERIFY_THROWS_EXCEPTION(
        std::runtime_error, rotatedClockwise(size, QImage::Format_RGB32, failing));
}

void TestCommands::mirrorMovesColumns()
{
    // With 101 columns, the middle one, x = 50, maps onto itself, and the premultiplied form is
    // kept.
    const QImage source
        = drawnPicture(QSize(101, 7), Texture::Noise, 1, QImage::Format_ARGB32_Premultiplied);
    QImage mirrored = source;
    mirrorHorizontally(mirrored);
    QCOMPARE(mirrored.format(), source.format());
    QCOMPARE(mirrored.size(), source.size());
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            // Column x lands at width - 1 - x in the same row.
            if (mirrored.pixel(source.width() - 1 - x, y) != source.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 misplaced").arg(x).arg(y)));
        }
    }
}

void TestCommands::mirrorTwiceGivesOriginal()
{
    const QImage source = sixColours();
    QImage picture = source;
    mirrorHorizontally(picture);
    // Two pixels are checked first, and the inequality proves the first mirror changed something.
    // A mirror that did nothing would also pass the final comparison.
    QCOMPARE(picture.pixel(2, 0), source.pixel(0, 0));
    QCOMPARE(picture.pixel(0, 1), source.pixel(2, 1));
    QVERIFY(picture != source);
    mirrorHorizontally(picture);
    QCOMPARE(picture, source);
}

void TestCommands::onePixel()
{
    QImage single(1, 1, QImage::Format_RGB32);
    single.setPixel(0, 0, qRgb(10, 200, 30));
    // One pixel is its own turn and its own mirror. Grey of (10, 200, 30) truncates 123.81 to 123.
    QCOMPARE(rotatedClockwise(single), single);
    QImage mirrored = single;
    mirrorHorizontally(mirrored);
    QCOMPARE(mirrored, single);
    QImage grey = single;
    convertToGrey(grey);
    QCOMPARE(grey.pixel(0, 0), qRgb(123, 123, 123)); // 117.4 + 2.99 + 3.42
}

void TestCommands::greyLevels_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("grey");
    // The single channels give 76, 149 and 29, and white gives 255. These levels reappear in the
    // window tests, such as blue's 29 and red's 76.
    QTest::newRow("red") << QColor(255, 0, 0) << 76;
    QTest::newRow("green") << QColor(0, 255, 0) << 149;
    QTest::newRow("blue") << QColor(0, 0, 255) << 29;
    QTest::newRow("white") << QColor(255, 255, 255) << 255;
    QTest::newRow("black") << QColor(0, 0, 0) << 0;
    // Truncation: some greys come out one level darker.
    QTest::newRow("grey 1") << QColor(1, 1, 1) << 0;
    QTest::newRow("grey 2") << QColor(2, 2, 2) << 1;
    QTest::newRow("grey 128") << QColor(128, 128, 128) << 127;
    QTest::newRow("grey 100") << QColor(100, 100, 100) << 100;
}

void TestCommands::greyLevels()
{
    QFETCH(QColor, colour);
    QFETCH(int, grey);
    // The scalar greyLevel is checked first; the kernel must then agree with it at every pixel.
    QCOMPARE(greyLevel(colour.red(), colour.green(), colour.blue()), grey);

    // The kernel, on a row long enough for any vectorised loop, in both working forms.
    for (const QImage::Format format :
        { QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied }) {
        // At 37 pixels wide, a loop over groups of pixels has a leftover tail, which is checked as
        // well.
        QImage picture(37, 3, format);
        // The fill colour is opaque, so the straight and premultiplied forms hold the same value,
        // and pixel() compares with qRgb in both.
        picture.fill(colour);
        convertToGrey(picture);
        QCOMPARE(picture.format(), format);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                QCOMPARE(picture.pixel(x, y), qRgb(grey, grey, grey));
        }
    }
}

void TestCommands::greyKeepsAlphaOfPremultiplied()
{
    // Straight red at half cover: the weights apply to the straight colour, 255.
    QImage picture(37, 1, QImage::Format_ARGB32);
    picture.fill(qRgba(255, 0, 0, 128));
    picture.setPixel(4, 0, qRgba(0, 0, 0, 0));
    // After premultiplying, red at alpha 128 is stored darkened. The kernel must apply the weights
    // to the straight red, 255, giving 76, keep alpha 128, and premultiply again.
    picture.convertTo(QImage::Format_ARGB32_Premultiplied);
    convertToGrey(picture);
    QCOMPARE(picture.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(picture.pixel(0, 0), qPremultiply(qRgba(76, 76, 76, 128)));
    // The fully transparent pixel stays all zero.
    QCOMPARE(picture.pixel(4, 0), qRgba(0, 0, 0, 0));
}

void TestCommands::greyEqualsFormulaForEveryColour()
{
    // Every colour once, each with its own alpha, through the fast kernel.
    QImage picture(4096, 4096, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const auto colour = quint32(y * 4096 + x);
            // The alpha is the low byte of colour * 7. For colour 37, 259 keeps 3. The form is
            // straight ARGB32, so the kernel must leave the alpha as it is and grey only the
            // colour bytes.
            row[x] = ((colour * 7u) << 24) | colour;
        }
    }
    convertToGrey(picture);
    for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const auto colour = quint32(y * 4096 + x);
            const auto grey = quint32(greyLevel(
                int((colour >> 16) & 0xff), int((colour >> 8) & 0xff), int(colour & 0xff)));
            // Multiplying by 0x010101 copies the grey into red, green and blue: 76 becomes
            // 0x4c4c4c, under the alpha that was kept.
            const quint32 expected = ((colour * 7u) << 24) | grey * 0x010101u;
            // The first mismatch stops the test, with the colour, the result and the expected
            // value in hex.
            if (row[x] != expected)
                QFAIL(qPrintable(QStringLiteral("colour %1 gives %2, the formula %3")
                                     .arg(colour, 6, 16, QLatin1Char('0'))
                                     .arg(row[x], 8, 16, QLatin1Char('0'))
                                     .arg(expected, 8, 16, QLatin1Char('0'))));
        }
    }
}

void TestCommands::greyDoesNotTouchSharedCopy()
{
    const QImage colour = sixColours();
    // `grey` shares `colour`'s pixels until written. The kernel must leave `colour` equal to a
    // fresh sixColours, while grey's red pixel becomes 76.
    QImage grey = colour;
    convertToGrey(grey);
    QCOMPARE(colour, sixColours());
    QCOMPARE(grey.pixel(0, 0), qRgb(76, 76, 76));
}

void TestCommands::saveFormatTable_data()
{
    saveFormatRows();
}

void TestCommands::saveFormatTable()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    // The "/p/" prefix and PathStyle::Posix make a "/" in a name read as a folder on any host.
    // value_or turns "no format" into the empty array the table uses for it.
    const std::optional<QByteArray> chosen
        = saveFormatFor(QStringLiteral("/p/") + name, PathStyle::Posix);
    QCOMPARE(chosen.value_or(QByteArray()), format);
}

void TestCommands::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("readOnlyFolder");

    // JPEG cannot hold a side over 65500 pixels: the encoder fails after the file is opened.
    QTest::newRow("encoder error") << "old.jpg" << QSize(70000, 1) << false;
    // GIF has no format in the table, so the save fails and the old file must stay.
    QTest::newRow("format not written") << "old.gif" << QSize(4, 3) << false;
    // The file is read-only too: a writable one in such a folder is written in place
    // (saveIntoWritableFileOfLockedFolder).
    QTest::newRow("folder not writable") << "old.png" << QSize(4, 3) << true;
}

void TestCommands::failedSaveKeepsOldFile()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(bool, readOnlyFolder);
    // Permission bits do not stop root, so the read-only row could not fail there.
    if (readOnlyFolder && geteuid() == 0)
        QSKIP("permission bits do not stop root; saveFailureKeepsViewerUsable covers a folder "
              "that cannot be written as root either");

    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    const QByteArray old("the previous file");
    writeBytes(path, old);
    if (readOnlyFolder) {
        // The file is read-only and the folder allows only reading and entering, so neither an
        // in-place write nor a new file beside it is allowed.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    }

    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const bool saved = savePicture(picture, path);
    // Write permission is restored before any check. A failed QVERIFY returns at once, and
    // QTemporaryDir must still be able to delete the folder.
    if (readOnlyFolder)
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QVERIFY(!saved);
    // The old bytes are unchanged and the folder holds only the one name, so no partial or
    // temporary file was left.
    QCOMPARE(fileBytes(path), old);
    QCOMPARE(entries(dir.path()), QStringList { name });
}

void TestCommands::commandsBeforeAnyPicture_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("rotate") << kRotate << QStringList();
    QTest::newRow("mirror") << kMirror << QStringList();
    QTest::newRow("grey") << kGrey << QStringList();
    // Only save and properties show a message when nothing is open. Their two texts differ by the
    // final "!", and both are matched exactly.
    QTest::newRow("save") << kSave << QStringList { QStringLiteral("Нет изображения!") };
    QTest::newRow("properties") << kProperties << QStringList { QStringLiteral("Нет изображения") };
}

void TestCommands::commandsBeforeAnyPicture()
{
    QFETCH(QString, action);
    QFETCH(QStringList, messages);
    TestViewer viewer;
    QVERIFY(viewer.show());
    // Draining the start-up log lets the final check see only what the command logged.
    viewer.newLogMessages();
    QVERIFY(viewer.trigger(qPrintable(action)));
    QCOMPARE(viewer.prompts->messages, messages);
    QVERIFY(viewer.prompts->saveDialogs.isEmpty());
    QVERIFY(viewer.newLogMessages().isEmpty());
    // Triggering any command with nothing open must leave the image area and the working copy
    // empty.
    QVERIFY(!viewer.form->Image1->hasPicture());
    QVERIFY(viewer.form->state().OriginalBitmap.isNull());
}

void TestCommands::onePixelPictureInWindow()
{
    QTemporaryDir dir;
    TestViewer viewer;
    // A 1 x 1 blue picture goes through all four commands in a row.
    QVERIFY(viewer.showAndOpen(writePicture(dir.filePath("dot.png"), QSize(1, 1), Qt::blue)));
    TForm1& form = *viewer.form;

    QVERIFY(viewer.trigger(kRotate));
    QVERIFY(viewer.trigger(kMirror));
    // After the turn and the mirror, the picture is still one blue pixel.
    QCOMPARE(form.state().OriginalBitmap.size(), QSize(1, 1));
    QCOMPARE(form.state().OriginalBitmap.pixel(0, 0), qRgb(0, 0, 255));
    QVERIFY(viewer.trigger(kGrey));
    // Blue alone greys to 29, the level in greyLevels.
    QCOMPARE(form.Image1->displayedPicture().pixel(0, 0), qRgb(29, 29, 29));
    QVERIFY(viewer.trigger(kProperties));
    // One message per command, in the order run; properties reports the 1x1 size.
    QCOMPARE(viewer.prompts->messages,
        QStringList(
            { QStringLiteral("✓ Повёрнуто на 90°"), QStringLiteral("✓ Развернуто по горизонтали"),
                QStringLiteral("✓ Преобразовано в ч/б"), QStringLiteral("Размер: 1x1") }));
}

void TestCommands::rotateAndMirrorInWindow()
{
    QTemporaryDir dir;
    TestViewer viewer;
    QVERIFY(viewer.show());
    const QImage source = sixColours();
    // The picture is opened after show, from a PNG written here, so the source pixels are known
    // exactly.
    viewer.open(savePng(source, dir.filePath("six.png")));
    TForm1& form = *viewer.form;

    QVERIFY(viewer.trigger(kRotate));
    // The turn changes both the working copy and the displayed picture. rgb brings each to one
    // form before comparing.
    QCOMPARE(rgb(form.state().OriginalBitmap), rotatedClockwise(source));
    QCOMPARE(rgb(form.Image1->displayedPicture()), rotatedClockwise(source));
    // Three more turns make four, which restores the original.
    for (int i = 0; i < 3; ++i)
        QVERIFY(viewer.trigger(kRotate));
    QCOMPARE(rgb(form.state().OriginalBitmap), source);

    QVERIFY(viewer.trigger(kMirror));
    QCOMPARE(rgb(form.state().OriginalBitmap).pixel(2, 0), source.pixel(0, 0));
    QCOMPARE(rgb(form.state().OriginalBitmap).pixel(0, 1), source.pixel(2, 1));
    QVERIFY(viewer.trigger(kMirror));
    QCOMPARE(rgb(form.state().OriginalBitmap), source);
    // Each successful run shows its message once: four turns and two mirrors.
    QCOMPARE(viewer.prompts->messages.count(QStringLiteral("✓ Повёрнуто на 90°")), 4);
    QCOMPARE(viewer.prompts->messages.count(QStringLiteral("✓ Развернуто по горизонтали")), 2);
}

void TestCommands::greyThenWheelShowsColour()
{
    QTemporaryDir dir;
    TestViewer viewer;
    QVERIFY(viewer.showAndOpen(writePicture(dir.filePath("red.png"), QSize(40, 30), Qt::red)));
    TForm1& form = *viewer.form;
    // The snapshot is taken before grey, to show that grey leaves the view itself alone.
    const ViewSnapshot before = viewer.view();

    QVERIFY(viewer.trigger(kGrey));
    QCOMPARE(viewer.prompts->messages.last(), QStringLiteral("✓ Преобразовано в ч/б"));
    const QImage grey = form.Image1->displayedPicture();
    QCOMPARE(grey.size(), QSize(40, 30));
    // Red greys to 76 on the displayed picture, corner to corner.
    QCOMPARE(grey.pixel(0, 0), qRgb(76, 76, 76));
    QCOMPARE(grey.pixel(39, 29), qRgb(76, 76, 76));
    // Only the view's pixels changed.
    QCOMPARE(form.state().OriginalBitmap.pixel(0, 0), qRgb(255, 0, 0));
    QCOMPARE(viewer.view(), before);
    QVERIFY(viewer.newLogMessages().isEmpty());

    // One wheel notch renders again from the colour working copy: 40 x 30 becomes 44 x 33, and the
    // centre is red, so the grey is gone.
    viewer.wheel(1);
    const QImage colour = form.Image1->displayedPicture();
    QCOMPARE(colour.size(), QSize(44, 33));
    QCOMPARE(colour.pixel(20, 15), qRgb(255, 0, 0));
}

void TestCommands::greyThenRotateStaysGrey()
{
    QTemporaryDir dir;
    TestViewer viewer;
    QVERIFY(viewer.showAndOpen(writePicture(dir.filePath("red.png"), QSize(40, 30), Qt::red)));
    TForm1& form = *viewer.form;
    QVERIFY(viewer.trigger(kGrey));
    // The turn works from the displayed grey picture, so the working copy becomes the grey 30 x
    // 40, and every later zoom renders grey.
    QVERIFY(viewer.trigger(kRotate));
    QCOMPARE(form.state().OriginalBitmap.size(), QSize(30, 40));
    // The notches go up by 1, up by 3 more, then down by 5, and every shown pixel is checked after
    // each step.
    for (const int notches : { 1, 3, -5 }) {
        viewer.wheel(notches);
        const QImage shown = rgb(form.Image1->displayedPicture());
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x)
                QCOMPARE(shown.pixel(x, y), qRgb(76, 76, 76));
        }
    }
}

void TestCommands::rotateAfterZoomRefits()
{
    QTemporaryDir dir;
    // The 800 x 600 window size sets the fit in this test.
    TestViewer viewer({ QStringLiteral("lumikadr") }, QSize(800, 600));
    QVERIFY(viewer.showAndOpen(
        writePicture(dir.filePath("wide.bmp"), QSize(1600, 1200), Qt::darkCyan)));
    TForm1& form = *viewer.form;
    // A 1600 x 1200 picture fits an 800 x 600 window at 0.5, both sides agreeing.
    QCOMPARE(form.state().Zoom, 0.5);
    viewer.wheel(1); // 0.55: the displayed picture is 880 x 660
    QCOMPARE(form.Image1->pictureSize(), QSize(880, 660));
    viewer.newLogMessages();

    // The turn works on the displayed 880 x 660 picture, not on the 1600 x 1200 file, so the
    // working copy becomes 660 x 880.
    QVERIFY(viewer.trigger(kRotate));
    // The turned displayed picture, 660 x 880, fits at 600 / 880.
    QCOMPARE(form.state().OriginalBitmap.size(), QSize(660, 880));
    // The fit is the smaller of 800 / 660 ≈ 1.21 and 600 / 880 ≈ 0.682. The height wins, so 660 x
    // 880 shows as 450 x 600, and the status rounds the zoom down to 68%.
    QCOMPARE(form.state().MinZoomToFit, 600.0 / 880.0);
    QCOMPARE(form.state().Zoom, form.state().MinZoomToFit);
    QCOMPARE(form.Image1->pictureSize(), QSize(450, 600));
    QCOMPARE(form.statusText(), QStringLiteral("Файл: 1/1 | Просмотрено: 1 | Масштаб: 68%"));
    // The fit and the render of the turned picture, and nothing else.
    const RegionalSettings regional;
    // Exactly two log lines, the fit and then the render, in that order.
    QCOMPARE(viewer.newLogMessages(),
        QStringList({ fitLogLine(QSize(660, 880), QSize(800, 600), 600.0 / 880.0, regional),
            renderLogLine(600.0 / 880.0, QSize(450, 600), regional) }));
    QCOMPARE(viewer.prompts->messages, QStringList { QStringLiteral("✓ Повёрнуто на 90°") });
}

void TestCommands::saveByExtension_data()
{
    saveFormatRows();
}

void TestCommands::saveByExtension()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    // An empty format in the shared table means this save must fail.
    const bool written = !format.isEmpty();
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // mkpath creates the folders in names such as "v1.2/picture" and "p.png/a.txt" before the
    // save.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    TestViewer viewer;
    // The source is a BMP in the same folder, so it takes part in the file list compared at the
    // end.
    const QString source = writePicture(dir.filePath("source.bmp"), QSize(40, 30), Qt::yellow);
    QVERIFY(viewer.showAndOpen(source));
    const ViewSnapshot before = viewer.view();
    // The queued path is the answer the save dialog gives.
    viewer.prompts->saveAnswers.push_back(path);

    QVERIFY(viewer.trigger(kSave));
    QCOMPARE(viewer.prompts->saveDialogs.size(), 1);
    QCOMPARE(viewer.prompts->saveDialogs.first().Title, QStringLiteral("Сохранить"));
    QCOMPARE(viewer.prompts->messages,
        QStringList {
            written ? QStringLiteral("✓ Сохранено") : QStringLiteral("✗ Ошибка сохранения") });
    QImageReader reader(path);
    // The reader recognises the written file's format, including the BMP written under a name
    // without an extension; it reports none when nothing was written.
    QCOMPARE(reader.format(), format);
    QCOMPARE(reader.read().size(), written ? QSize(40, 30) : QSize(0, 0)); // 0 × 0: none read
    // Nothing else appeared, and the saved file did not become the current one.
    QStringList expected = written ? QStringList { QStringLiteral("source.bmp"), name }
                                   : QStringList { QStringLiteral("source.bmp") };
    expected.sort();
    // filesUnder lists nested files too, so a file saved into a sub-folder counts as
    // "v1.2/picture".
    QCOMPARE(filesUnder(dir.path()), expected);
    QCOMPARE(viewer.view(), before);
}

void TestCommands::saveWritesDisplayedGreyPicture()
{
    QTemporaryDir dir;
    TestViewer viewer;
    QVERIFY(viewer.showAndOpen(
        savePng(drawnPicture(QSize(30, 20), Texture::Noise), dir.filePath("noise.png"))));
    QVERIFY(viewer.trigger(kGrey));
    // The displayed grey picture is captured before the save, to compare with what was written.
    const QImage shown = rgb(viewer.form->Image1->displayedPicture());
    viewer.prompts->saveAnswers.push_back(dir.filePath("grey.png"));
    QVERIFY(viewer.trigger(kSave));
    QCOMPARE(viewer.prompts->messages.last(), QStringLiteral("✓ Сохранено"));
    const QImage written = rgb(QImage(dir.filePath("grey.png")));
    // The written file holds the displayed grey pixels, with the three channels equal.
    QCOMPARE(written, shown);
    QCOMPARE(written.pixel(0, 0),
        qRgb(qRed(shown.pixel(0, 0)), qRed(shown.pixel(0, 0)), qRed(shown.pixel(0, 0))));
}

void TestCommands::saveSoftTransparency_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("tolerance"); // per channel; -1: the alpha is kept
    QTest::newRow("bmp") << "soft.bmp" << 0;
    QTest::newRow("ppm") << "soft.ppm" << 0;
    QTest::newRow("jpeg") << "soft.jpg" << 12;
    QTest::newRow("png keeps alpha") << "soft.png" << -1;
}

void TestCommands::saveSoftTransparency()
{
    // A picture whose alpha fades from transparent to opaque: a format without alpha gets it as
    // the image area shows it, painted on the area's background.
    QFETCH(QString, name);
    QFETCH(int, tolerance);
    QImage soft(64, 48, QImage::Format_ARGB32);
    for (int y = 0; y < soft.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(soft.scanLine(y));
        for (int x = 0; x < soft.width(); ++x)
            row[x] = qRgba(40 + 3 * y, 250 - 2 * x, 90, x * 255 / (soft.width() - 1));
    }
    QTemporaryDir dir;
    TestViewer viewer;
    QVERIFY(viewer.showAndOpen(savePng(soft, dir.filePath("source.png"))));
    ImageArea& area = *viewer.form->Image1;
    const QImage displayed = area.displayedPicture();
    // The picture's rectangle is grabbed from the image area as painted over its background, which
    // is what a format without alpha must hold.
    const QImage shown
        = rgb(area.grab().toImage()).copy(QRect(area.pictureOffset(), displayed.size()));
    viewer.prompts->saveAnswers.push_back(dir.filePath(name));
    QVERIFY(viewer.trigger(kSave));
    QCOMPARE(viewer.prompts->messages.last(), QStringLiteral("✓ Сохранено"));
    const QImage written(dir.filePath(name));
    // Every format is written at the displayed size.
    QCOMPARE(written.size(), displayed.size());

    // PNG keeps the alpha. Comparing in premultiplied form ignores the straight colour carried by
    // fully transparent pixels.
    if (tolerance < 0) {
        const auto premultiplied = QImage::Format_ARGB32_Premultiplied;
        QCOMPARE(written.convertToFormat(premultiplied), displayed.convertToFormat(premultiplied));
        return;
    }
    const QImage opaque = rgb(written);
    int worst = 0;
    for (int y = 0; y < opaque.height(); ++y) {
        for (int x = 0; x < opaque.width(); ++x) {
            const QRgb got = opaque.pixel(x, y);
            const QRgb want = shown.pixel(x, y);
            // This is the worst single-channel difference over all pixels: 0 for BMP and PPM, and
            // up to 12 for JPEG's lossy coding.
            worst = std::max({ worst, std::abs(qRed(got) - qRed(want)),
                std::abs(qGreen(got) - qGreen(want)), std::abs(qBlue(got) - qBlue(want)) });
        }
    }
    QVERIFY2(worst <= tolerance, qPrintable(QStringLiteral("a channel differs by %1").arg(worst)));
    // The transparent column is the background itself.
    QVERIFY(qAbs(qRed(opaque.pixel(0, 20)) - area.backgroundColor().red()) <= tolerance);
}

void TestCommands::saveIntoWritableFileOfLockedFolder()
{
    // No temporary file can be made in the folder, but the file itself may be written: the save
    // writes into it. Run as an ordinary user, so that the folder's permissions count.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkdir(folder));
    const QString png = writeBytes(folder + QStringLiteral("/old.png"), "the previous file");
    const QString jpeg = writeBytes(folder + QStringLiteral("/old.jpg"), "another file");
    // The two files are writable by anyone, while the folder can only be read and entered, so no
    // new entry can be made in it.
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther;
    const auto enter = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(png, all));
    QVERIFY(QFile::setPermissions(jpeg, all));
    QVERIFY(QFile::setPermissions(folder, enter));
    // The parent keeps owner write permission for its own cleanup.
    QVERIFY(QFile::setPermissions(dir.path(), enter | QFile::WriteOwner));

    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::green);
    // JPEG cannot hold a side over 65500 pixels: its encoder fails.
    QImage wide(70000, 1, QImage::Format_RGB32);
    wide.fill(Qt::red);
    // Each result is stored in a bool and the folder's permissions are restored before any check.
    // A failed QVERIFY returns at once, and the temporary folder must stay removable.
    const bool folderLocked = asOrdinaryUser([&] { return !QFileInfo(folder).isWritable(); });
    const bool saved = asOrdinaryUser([&] { return savePicture(picture, png); });
    const bool encoderFailed = !asOrdinaryUser([&] { return savePicture(wide, jpeg); });
    const bool notWritten = !asOrdinaryUser(
        [&] { return savePicture(picture, folder + QStringLiteral("/old.gif")); });
    QFile::setPermissions(folder, enter | QFile::WriteOwner);

    // folderLocked proves the setup. In a writable folder the save could go through a new file,
    // and the test would prove nothing.
    QVERIFY(folderLocked);
    QVERIFY(saved);
    const QImage written(png, "png");
    QCOMPARE(written.size(), QSize(4, 3));
    QCOMPARE(written.pixel(3, 2), QColor(Qt::green).rgb());
    // A failing save there leaves the file as it was: the picture is encoded before the file
    // is touched.
    QVERIFY(encoderFailed);
    // The JPEG file keeps its old bytes, although its encoder failed on the 70000-pixel side.
    QCOMPARE(fileBytes(jpeg), QByteArray("another file"));
    QVERIFY(notWritten);
    // Only the two old names remain: old.gif was never created, and no temporary file is left.
    QCOMPARE(
        entries(folder), QStringList({ QStringLiteral("old.jpg"), QStringLiteral("old.png") }));
}

void TestCommands::saveCancelledOrReplaceDeclined()
{
    // The dialog asks before replacing an existing file; declining answers like cancelling.
    QTemporaryDir dir;
    TestViewer viewer;
    QVERIFY(viewer.showAndOpen(writePicture(dir.filePath("source.png"), QSize(40, 30), Qt::red)));
    const QString existing = writeBytes(dir.filePath("keep.png"), "full-resolution original");

    // With no answer queued the dialog returns none. This counts as cancelling: no message, no log
    // line, and the existing file is untouched.
    QVERIFY(viewer.trigger(kSave)); // no answer queued: cancelled or declined
    QCOMPARE(viewer.prompts->saveDialogs.size(), 1);
    QVERIFY(viewer.prompts->messages.isEmpty());
    QCOMPARE(fileBytes(existing), QByteArray("full-resolution original"));
    QCOMPARE(entries(dir.path()),
        QStringList({ QStringLiteral("keep.png"), QStringLiteral("source.png") }));
    QVERIFY(viewer.newLogMessages().isEmpty());

    // Confirmed: the file is replaced.
    viewer.prompts->saveAnswers.push_back(existing);
    QVERIFY(viewer.trigger(kSave));
    QCOMPARE(viewer.prompts->messages, QStringList { QStringLiteral("✓ Сохранено") });
    QCOMPARE(QImage(existing).size(), QSize(40, 30));
}

void TestCommands::saveFailureKeepsViewerUsable()
{
    // A folder that cannot exist, since a path component is a regular file: fails as root too.
    QTemporaryDir dir;
    TestViewer viewer;
    QVERIFY(viewer.show());
    const QString source = writePicture(dir.filePath("source.png"), QSize(40, 30), Qt::red);
    viewer.open(source);
    const QByteArray sourceBytes = fileBytes(source);
    viewer.newLogMessages();

    // The source is a regular file, so "source.png/inside.png" cannot be created whatever the
    // permissions.
    viewer.prompts->saveAnswers.push_back(source + QStringLiteral("/inside.png"));
    QVERIFY(viewer.trigger(kSave));
    QCOMPARE(viewer.prompts->messages, QStringList { QStringLiteral("✗ Ошибка сохранения") });
    QCOMPARE(fileBytes(source), sourceBytes);
    QCOMPARE(entries(dir.path()), QStringList { QStringLiteral("source.png") });
    // A failed save logs nothing; only its message shows.
    QVERIFY(viewer.newLogMessages().isEmpty());

    QVERIFY(viewer.trigger(kRotate));
    QVERIFY(viewer.trigger(kProperties));
    // mid(1) skips the save error. The turn and the 30x40 size that follow show the viewer still
    // works.
    QCOMPARE(viewer.prompts->messages.mid(1),
        QStringList({ QStringLiteral("✓ Повёрнуто на 90°"), QStringLiteral("Размер: 30x40") }));
}

void TestCommands::outOfMemoryMessage_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("rotate") << kRotate;
    QTest::newRow("mirror") << kMirror;
    QTest::newRow("grey") << kGrey;
}

void TestCommands::outOfMemoryMessage()
{
    // A displayed picture larger than the machine's memory: the command cannot have its pixels.
    QFETCH(QString, action);
    QTemporaryDir dir;
    TestViewer viewer;
    QVERIFY(viewer.showAndOpen(writePicture(dir.filePath("source.png"), QSize(40, 30), Qt::red)));
    // Showing the picture at 200000 x 200000 makes 4 x 10^10 pixels, 160 GB at 4 bytes each, for
    // the command to copy.
    viewer.form->Image1->showZoomed(viewer.form->state().OriginalBitmap, QSize(200000, 200000));
    // trigger takes a char pointer, so the name from the table is converted to Latin-1.
    QVERIFY(viewer.trigger(action.toLatin1().constData()));
    QCOMPARE(viewer.prompts->messages,
        QStringList { QStringLiteral("Ошибка: недостаточно памяти для изображения") });
    // The viewer goes on.
    viewer.open(dir.filePath("source.png"));
    QVERIFY(viewer.trigger(kProperties));
    QCOMPARE(viewer.prompts->messages.last(), QStringLiteral("Размер: 40x30"));
}

void TestCommands::saveAtQuarterZoomWritesDisplayedSize()
{
    QTemporaryDir dir;
    TestViewer viewer({ QStringLiteral("lumikadr") }, QSize(1000, 750));
    QVERIFY(viewer.showAndOpen(
        writePicture(dir.filePath("big.bmp"), QSize(4000, 3000), Qt::darkGreen)));
    // A 4000 x 3000 picture fits a 1000 x 750 window at 0.25.
    QCOMPARE(viewer.form->state().Zoom, 0.25);

    QVERIFY(viewer.trigger(kProperties));
    // Properties reports the displayed size, not the file's 4000 x 3000.
    QCOMPARE(viewer.prompts->messages.last(), QStringLiteral("Размер: 1000x750"));
    viewer.prompts->saveAnswers.push_back(dir.filePath("quarter.png"));
    QVERIFY(viewer.trigger(kSave));
    QCOMPARE(viewer.prompts->messages.last(), QStringLiteral("✓ Сохранено"));
    // QImageReader::size reads the size from the file's header, without decoding the pixels.
    QCOMPARE(QImageReader(dir.filePath("quarter.png")).size(), QSize(1000, 750));

    // 4000 x 0.275 = 1100 and 3000 x 0.275 = 825.
    viewer.wheel(1); // 0.275
    viewer.prompts->saveAnswers.push_back(dir.filePath("wheel.bmp"));
    QVERIFY(viewer.trigger(kSave));
    const QImage written(dir.filePath("wheel.bmp"));
    QCOMPARE(written.size(), QSize(1100, 825));
    // This pixel lies inside the 1100 x 825 picture and keeps the fill colour.
    QCOMPARE(written.pixel(550, 400), QColor(Qt::darkGreen).rgb());
}

void TestCommands::busyCursorWhileCommandRuns_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("repaints"); // shows a new picture, first painted under the busy cursor
    QTest::newRow("rotate") << kRotate << QStringLiteral("✓ Повёрнуто на 90°") << true;
    QTest::newRow("mirror") << kMirror << QStringLiteral("✓ Развернуто по горизонтали") << true;
    QTest::newRow("grey") << kGrey << QStringLiteral("✓ Преобразовано в ч/б") << true;
    // Save shows no new picture, so no paint under the busy cursor is expected from it.
    QTest::newRow("save") << kSave << QStringLiteral("✓ Сохранено") << false;
}

void TestCommands::busyCursorWhileCommandRuns()
{
    // The busy cursor shows while the command works (the picture it shows at the end is painted
    // under it) and is gone before its message.
    QFETCH(QString, action);
    QFETCH(QString, message);
    QFETCH(bool, repaints);
    QTemporaryDir dir;
    TestViewer viewer;
    QVERIFY(viewer.showAndOpen(writePicture(dir.filePath("red.png"), QSize(40, 30), Qt::red)));
    viewer.prompts->saveAnswers.push_back(dir.filePath("saved.png"));
    // No override cursor is active before the command starts.
    QVERIFY(!QGuiApplication::overrideCursor());
    QList<Paint> paints;
    // The watcher starts after the open, so the first recorded paint is one the command caused.
    const PaintWatcher watcher = watchPaints(*viewer.form, paints);

    QVERIFY(viewer.trigger(qPrintable(action)));
    QCOMPARE(viewer.prompts->messages, QStringList { message });
    // One message, shown with the busy cursor already gone.
    QCOMPARE(viewer.prompts->busyCursorAtMessage, QList<bool> { false });
    QVERIFY(!QGuiApplication::overrideCursor());
    // For the picture-changing commands, the first paint must come under the busy cursor; for save
    // there is either no paint or one without it.
    QCOMPARE(!paints.isEmpty() && paints.first().busy, repaints);
}

void TestCommands::busyCursorGoneWhenCommandFails()
{
    QTemporaryDir dir;
    TestViewer viewer;
    QVERIFY(viewer.showAndOpen(writePicture(dir.filePath("red.png"), QSize(40, 30), Qt::red)));
    TForm1& form = *viewer.form;
    // A displayed picture larger than the machine's memory: the commands cannot have its pixels.
    form.Image1->showZoomed(form.state().OriginalBitmap, QSize(200000, 200000));
    for (const char* action : { kRotate, kMirror, kGrey }) {
        QVERIFY(viewer.trigger(action));
        QVERIFY(!QGuiApplication::overrideCursor());
    }
    viewer.prompts->saveAnswers.push_back(dir.filePath("saved.png"));
    QVERIFY(viewer.trigger(kSave));
    QVERIFY(!QGuiApplication::overrideCursor());
    // There are three memory-error messages, one per pixel command, and then the save error.
    QCOMPARE(viewer.prompts->messages.size(), 4);
    QCOMPARE(viewer.prompts->messages.last(), QStringLiteral("✗ Ошибка сохранения"));
    // Every message was shown with the busy cursor already gone.
    QCOMPARE(viewer.prompts->busyCursorAtMessage, QList<bool>({ false, false, false, false }));
    // The working copy is still 40 x 30.
    QCOMPARE(form.state().OriginalBitmap.size(), QSize(40, 30)); // nothing changed

    // The viewer goes on as before.
    viewer.wheel(1);
    QVERIFY(viewer.trigger(kRotate));
    QCOMPARE(viewer.prompts->messages.last(), QStringLiteral("✓ Повёрнуто на 90°"));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestCommands::windowPaintsWhilePixelWorkRuns()
{
    // A paint that is due when a long command starts is served while its pixel work runs on the
    // worker threads: the window shows the picture as it was, under the busy cursor.
    QTemporaryDir dir;
    // A 1300 x 1000 window shows the 1200 x 900 picture at full size.
    TestViewer viewer({ QStringLiteral("lumikadr") }, QSize(1300, 1000));
    QVERIFY(viewer.showAndOpen(
        savePng(drawnPicture(QSize(1200, 900), Texture::Noise), dir.filePath("big.png"))));
    TForm1& form = *viewer.form;
    // The displayed picture is 1,080,000 pixels.
    QCOMPARE(form.Image1->pictureSize(), QSize(1200, 900)); // over a megapixel: shared work
    QList<Paint> paints;
    const PaintWatcher watcher = watchPaints(form, paints);
    // update() queues a paint before the command starts.
    form.Image1->update();

    QVERIFY(viewer.trigger(kRotate));
    QCOMPARE(form.state().OriginalBitmap.size(), QSize(900, 1200));
    // One busy paint showed the old 1200 x 900 copy while the work ran, and another showed the
    // turned 900 x 1200 copy at the end.
    QVERIFY(std::any_of(paints.begin(), paints.end(),
        [](const Paint& paint) { return paint.busy && paint.working == QSize(1200, 900); }));
    QVERIFY(std::any_of(paints.begin(), paints.end(),
        [](const Paint& paint) { return paint.busy && paint.working == QSize(900, 1200); }));
    QCOMPARE(viewer.prompts->busyCursorAtMessage, QList<bool> { false });
}

void TestCommands::closeDuringLongCommand_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("notches"); // of the wheel, from the fit (100 %) up
    QTest::addColumn<QSize>("working"); // the working copy once the command ended, if known
    // The turn at 500 % is long and stops at its next band: the picture stays as it was.
    QTest::newRow("rotate at 500 %") << kRotate << 17 << QSize(1200, 900);
    // An invalid QSize skips the working-copy check for these rows.
    QTest::newRow("mirror") << kMirror << 0 << QSize();
    QTest::newRow("grey") << kGrey << 0 << QSize();
    QTest::newRow("save") << kSave << 0 << QSize();
}

void TestCommands::closeDuringLongCommand()
{
    // The window is closed (as the window manager asks it to) while a command's pixel work runs
    // on the worker threads: the command ends without its message, the window closes and the
    // program ends; the exit line is the log's last.
    QFETCH(QString, action);
    QFETCH(int, notches);
    QFETCH(QSize, working);
    QTemporaryDir dir;
    TestViewer viewer({ QStringLiteral("lumikadr") }, QSize(1300, 1000));
    QVERIFY(viewer.showAndOpen(
        savePng(drawnPicture(QSize(1200, 900), Texture::Noise), dir.filePath("big.png"))));
    TForm1& form = *viewer.form;
    viewer.wheel(notches);
    viewer.prompts->saveAnswers.push_back(dir.filePath("saved.png"));

    // runUntilQuit returns the program's exit status, expected to be 0.
    const int status = runUntilQuit([&] {
        // Served by the command's wait for its worker threads.
        QMetaObject::invokeMethod(
            &form, [&form] { form.windowHandle()->close(); }, Qt::QueuedConnection);
        QVERIFY(viewer.trigger(qPrintable(action)));
    });
    QCOMPARE(status, 0);
    // The window is hidden, no message was shown, and no override cursor is left.
    QVERIFY(!form.isVisible());
    QCOMPARE(viewer.prompts->messages, QStringList());
    QVERIFY(!QGuiApplication::overrideCursor());
    if (working.isValid())
        QCOMPARE(form.state().OriginalBitmap.size(), working);
    // With no notches the zoom stays at the 1.0 fit.
    QCOMPARE(form.state().Zoom, notches ? 5.0 : 1.0);
    // The form is destroyed first, so the exit line is logged before the last log line is read.
    viewer.form.reset();
    QCOMPARE(viewer.home.logMessages().last(), QStringLiteral("=== ВЫХОД ==="));
}

// QTEST_MAIN creates the application object and runs the test slots. The moc include is needed
// because the Q_OBJECT class is in this .cpp file.
QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
