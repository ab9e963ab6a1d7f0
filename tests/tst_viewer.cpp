// The viewer's rules without a window: path parts, the folder list, zoom arithmetic, the
// status and log texts and the window title.
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include <sys/stat.h>

#include "folder/folder_list.h"
#include "folder/path_parts.h"
#include "tests/support/test_support.h"
#include "viewer/window_title.h"
#include "viewer/zoom_math.h"

// Registers PathStyle with Qt's meta-type system so that QTest::addColumn<PathStyle> and QFETCH
// can carry it in data rows.
Q_DECLARE_METATYPE(PathStyle)

class TestViewerLogic : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs each slot ending in _data first to build a table of named rows, then runs the
    // matching slot once per row. Slots without a _data partner, such as listFolder, run once.
    void pathParts_data();
    void pathParts();
    void joinFolderEntry_data();
    void joinFolderEntry();
    void listedNames_data();
    void listedNames();
    void sortOrder_data();
    void sortOrder();
    void listFolder();
    void listFolderThatCannotBeRead();
    void listCurrentFolder();
    void listOnlyWhatOpensAsFiles();
    void listSortedByCollationSetting_data();
    void listSortedByCollationSetting();
    void fitZoom_data();
    void fitZoom();
    void zoomedSize_data();
    void zoomedSize();
    void centreOrClamp_data();
    void centreOrClamp();
    void wheelStepBounds();
    void wheelSteps_data();
    void wheelSteps();
    void statusLine_data();
    void statusLine();
    void logLines_data();
    void logLines();
    void title_data();
    void title();
};

// The rows fix how a path splits. The folder keeps its trailing separator only at a root ("C:\\",
// "\\\\server\\share" without one, "/"), and is empty for a bare name. The name is everything
// after the last separator. The extension runs from the last dot of the name, dot included, and is
// empty when that dot opens the name. Dots in the folder never count.
void TestViewerLogic::pathParts_data()
{
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");

    // Every column is built with QString::fromUtf8, so the Cyrillic row compares as Unicode text
    // rather than as bytes.
    const auto row = [](const char* tag, PathStyle style, const char* path, const char* folder,
                         const char* name, const char* extension) {
        QTest::newRow(tag) << style << QString::fromUtf8(path) << QString::fromUtf8(folder)
                           << QString::fromUtf8(name) << QString::fromUtf8(extension);
    };
    constexpr PathStyle win = PathStyle::Windows;
    constexpr PathStyle posix = PathStyle::Posix;
    row("win folder", win, "C:\\Pics\\a.jpg", "C:\\Pics", "a.jpg", ".jpg");
    row("win drive root", win, "C:\\a.jpg", "C:\\", "a.jpg", ".jpg");
    row("win bare", win, "a.jpg", "", "a.jpg", ".jpg");
    row("win dot only", win, ".png", "", ".png", "");
    row("win two dots", win, "archive.tar.png", "", "archive.tar.png", ".png");
    row("win dot file in folder", win, "C:\\Pics\\.png", "C:\\Pics", ".png", "");
    // Windows style accepts '/' as a separator as well as '\\', and returns the folder text with
    // whichever separator it found.
    row("win forward slash", win, "C:/Pics/a.jpg", "C:/Pics", "a.jpg", ".jpg");
    // On Windows a drive colon also ends the folder, so "C:" is the folder of a drive-relative
    // path. The Posix row "12:30.png" shows that the colon is an ordinary character there.
    row("win drive relative", win, "C:a.jpg", "C:", "a.jpg", ".jpg");
    row("win dot in folder only", win, "C:\\my.pics\\readme", "C:\\my.pics", "readme", "");
    row("win relative folder", win, "pics\\a.jpg", "pics", "a.jpg", ".jpg");
    // A UNC path keeps both leading backslashes in its folder text.
    row("win unc", win, "\\\\server\\share\\a.jpg", "\\\\server\\share", "a.jpg", ".jpg");
    row("posix folder", posix, "/pics/a.jpg", "/pics", "a.jpg", ".jpg");
    row("posix root", posix, "/a.jpg", "/", "a.jpg", ".jpg");
    row("posix bare", posix, "a.jpg", "", "a.jpg", ".jpg");
    row("posix colon is a character", posix, "12:30.png", "", "12:30.png", ".png");
    row("posix backslash is a character", posix, "back\\slash.png", "", "back\\slash.png", ".png");
    // Posix style splits only on '/', so the name is "a.b\\c". Its last dot gives ".b\\c",
    // backslash included.
    row("posix backslash in folder", posix, "/p\\q/a.b\\c", "/p\\q", "a.b\\c", ".b\\c");
    row("posix dot only", posix, "/pics/.png", "/pics", ".png", "");
    row("posix two dots", posix, "/pics/archive.tar.png", "/pics", "archive.tar.png", ".png");
    row("posix dot in folder only", posix, "/my.pics/readme", "/my.pics", "readme", "");
    row("posix relative folder", posix, "pics/a.jpg", "pics", "a.jpg", ".jpg");
    // The extension keeps its case: ".JPG" stays upper case.
    row("posix cyrillic", posix, "/Мои фото/Кот на окне.JPG", "/Мои фото", "Кот на окне.JPG",
        ".JPG");
}

// Each row checks all three splitting functions against the same path and style.
void TestViewerLogic::pathParts()
{
    QFETCH(PathStyle, style);
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QCOMPARE(folderText(path, style), folder);
    QCOMPARE(fileNamePart(path, style), name);
    QCOMPARE(extensionPart(path, style), extension);
}

// Joining puts in exactly one separator of the style: backslash for Windows, '/' for Posix.
// Nothing is added when the folder is empty or already ends in that style's separator, as at a
// root.
void TestViewerLogic::joinFolderEntry_data()
{
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("joined");

    QTest::newRow("win folder") << PathStyle::Windows << QStringLiteral("C:\\Pics")
                                << QStringLiteral("a.jpg") << QStringLiteral("C:\\Pics\\a.jpg");
    QTest::newRow("win drive root") << PathStyle::Windows << QStringLiteral("C:\\")
                                    << QStringLiteral("a.jpg") << QStringLiteral("C:\\a.jpg");
    QTest::newRow("win empty") << PathStyle::Windows << QString() << QStringLiteral("a.jpg")
                               << QStringLiteral("a.jpg");
    QTest::newRow("posix folder") << PathStyle::Posix << QStringLiteral("/pics")
                                  << QStringLiteral("a.jpg") << QStringLiteral("/pics/a.jpg");
    QTest::newRow("posix root") << PathStyle::Posix << QStringLiteral("/")
                                << QStringLiteral("a.jpg") << QStringLiteral("/a.jpg");
    QTest::newRow("posix empty") << PathStyle::Posix << QString() << QStringLiteral("a.jpg")
                                 << QStringLiteral("a.jpg");
    QTest::newRow("posix colon name")
        << PathStyle::Posix << QStringLiteral("/pics") << QStringLiteral("12:30.png")
        << QStringLiteral("/pics/12:30.png");
    // A backslash is not a Posix separator, so "/pics\\" still gets a '/' before the name.
    // Splitting the result then yields the folder "/pics\\" unchanged.
    QTest::newRow("posix folder ending in backslash")
        << PathStyle::Posix << QStringLiteral("/pics\\") << QStringLiteral("back\\slash.png")
        << QStringLiteral("/pics\\/back\\slash.png");
}

void TestViewerLogic::joinFolderEntry()
{
    QFETCH(PathStyle, style);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, joined);
    // The leading :: picks the free function. Unqualified, the name would find this member slot,
    // which takes no arguments.
    QCOMPARE(::joinFolderEntry(folder, name, style), joined);
    // The joined entry splits back into the folder and the name.
    QCOMPARE(folderText(joined, style), folder);
    QCOMPARE(fileNamePart(joined, style), name);
}

// Only the extensions bmp, jpg, jpeg, gif and png are listed, matched without regard to ASCII
// case. The last extension decides, so "a.jpg.txt" is out. A name that is only ".png" has no
// extension by the pathParts rules, while ".hidden.gif" has one and is listed.
void TestViewerLogic::listedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("listed");
    const auto row = [](const char* name, bool listed) {
        // The file name itself serves as the row tag, so a failing row reports the name it was
        // testing.
        QTest::newRow(name) << QString::fromUtf8(name) << listed;
    };
    row("a.bmp", true);
    row("a.jpg", true);
    row("a.jpeg", true);
    row("a.gif", true);
    row("a.png", true);
    row("photo.JpG", true);
    row("A.JPEG", true);
    row("archive.tar.png", true);
    row(".hidden.gif", true);
    row("12:30.png", true);
    row(".png", false);
    row("a.tif", false);
    row("a.tiff", false);
    row("a.jpe", false);
    row("a.pngx", false);
    row("notes.txt", false);
    row("jpg", false);
    row("a.", false);
    row("a.jpg.txt", false);
    row("a.ＪＰＧ", false); // full-width letters are not ASCII
}

void TestViewerLogic::listedNames()
{
    QFETCH(QString, name);
    QFETCH(bool, listed);
    QCOMPARE(isListedPictureName(name), listed);
}

// Under each of the four locales the expected order ignores letter case (a, B, c, D) and compares
// digits one character at a time, so img10 and img100 come before img2. IMG1 comes first because
// the letters tie and '1' is lower than '2'.
void TestViewerLogic::sortOrder_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QStringList>("sorted");

    const QStringList mixedCase = { QStringLiteral("/p/c.bmp"), QStringLiteral("/p/B.png"),
        QStringLiteral("/p/a.jpg"), QStringLiteral("/p/D.gif") };
    const QStringList mixedCaseSorted = { QStringLiteral("/p/a.jpg"), QStringLiteral("/p/B.png"),
        QStringLiteral("/p/c.bmp"), QStringLiteral("/p/D.gif") };
    const QStringList digits = { QStringLiteral("img2.jpg"), QStringLiteral("img10.jpg"),
        QStringLiteral("IMG1.jpg"), QStringLiteral("img100.jpg") };
    const QStringList digitsSorted = { QStringLiteral("IMG1.jpg"), QStringLiteral("img10.jpg"),
        QStringLiteral("img100.jpg"), QStringLiteral("img2.jpg") };

    // QTest::addRow takes a printf-style format, which gives tags such as "de_DE digits". The same
    // two expectations apply in every locale of the loop.
    for (const char* locale : { "C", "en_US", "ru_RU", "de_DE" }) {
        QTest::addRow("%s case", locale)
            << QString::fromLatin1(locale) << mixedCase << mixedCaseSorted;
        QTest::addRow("%s digits", locale) << QString::fromLatin1(locale) << digits << digitsSorted;
    }
    const QStringList cyrillic = { QStringLiteral("яблоко.jpg"), QStringLiteral("ёж.jpg"),
        QStringLiteral("Жук.jpg"), QStringLiteral("арбуз.jpg") };
    // Russian collation puts ё with е, before ж; code-point order puts it after я.
    QTest::newRow("ru_RU cyrillic")
        << QStringLiteral("ru_RU") << cyrillic
        << QStringList { QStringLiteral("арбуз.jpg"), QStringLiteral("ёж.jpg"),
               QStringLiteral("Жук.jpg"), QStringLiteral("яблоко.jpg") };
    // Case is folded even in code-point order. Ж is U+0416 and а is U+0430, so raw order would put
    // Жук first, but the expectation puts it after арбуз.
    QTest::newRow("C cyrillic") << QStringLiteral("C") << cyrillic
                                << QStringList { QStringLiteral("арбуз.jpg"),
                                       QStringLiteral("Жук.jpg"), QStringLiteral("яблоко.jpg"),
                                       QStringLiteral("ёж.jpg") };
    // German collation puts ä with a; code-point order puts it after z.
    const QStringList umlaut
        = { QStringLiteral("zebra.png"), QStringLiteral("Äpfel.png"), QStringLiteral("Birne.png") };
    QTest::newRow("de_DE umlaut") << QStringLiteral("de_DE") << umlaut
                                  << QStringList { QStringLiteral("Äpfel.png"),
                                         QStringLiteral("Birne.png"), QStringLiteral("zebra.png") };
    // An empty list sorts to an empty list without error.
    QTest::newRow("empty") << QStringLiteral("C") << QStringList() << QStringList();
}

// The sort runs under the row's locale set as the QLocale default. The earlier default is put back
// before QCOMPARE, because a failing QCOMPARE returns from the slot and would otherwise leave the
// changed locale for later tests.
void TestViewerLogic::sortOrder()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, input);
    QFETCH(QStringList, sorted);
    const QLocale saved;
    QLocale::setDefault(QLocale(locale));
    QStringList paths = input;
    sortFolderList(paths);
    QLocale::setDefault(saved);
    QCOMPARE(paths, sorted);
}

// A temporary folder holds pictures mixed with other entries. Only regular files with a listed
// extension are expected, each joined to the folder with '/' and sorted as in sortOrder.
void TestViewerLogic::listFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path();
    for (const char* name : { "b.PNG", "A.jpg", "c.bmp", "notes.txt", ".png", ".hidden.gif",
             "photo.JpG", "archive.tar.png", "scan.tif", "Кот на окне.jpeg" })
        writeBytes(folder + QLatin1Char('/') + QString::fromUtf8(name), "x");
    // A directory named like a picture is left out.
    QVERIFY(QDir(folder).mkdir(QStringLiteral("d.jpg")));
    QVERIFY(QDir(folder).mkdir(QStringLiteral("sub")));
    // sub/e.jpg is missing from the expectation, so the listing does not go down into subfolders.
    writeBytes(folder + QStringLiteral("/sub/e.jpg"), "x");

    const QStringList names = { QStringLiteral(".hidden.gif"), QStringLiteral("A.jpg"),
        QStringLiteral("archive.tar.png"), QStringLiteral("b.PNG"), QStringLiteral("c.bmp"),
        QStringLiteral("photo.JpG"), QStringLiteral("Кот на окне.jpeg") };
    QStringList expected;
    for (const QString& name : names)
        expected.append(folder + QLatin1Char('/') + name);
    QCOMPARE(listPictureFolder(folder, PathStyle::Posix), expected);
}

// A path that names a regular file, and a path that does not exist, both give an empty list rather
// than an error.
void TestViewerLogic::listFolderThatCannotBeRead()
{
    QTemporaryDir dir;
    // writeBytes returns the path it wrote, which is then passed where a folder is expected.
    const QString file = writeBytes(dir.path() + QStringLiteral("/a.jpg"), "x");
    QCOMPARE(listPictureFolder(file, PathStyle::Posix), QStringList());
    QCOMPARE(listPictureFolder(dir.path() + QStringLiteral("/missing"), PathStyle::Posix),
        QStringList());
}

void TestViewerLogic::listCurrentFolder()
{
    // An empty folder text lists the current folder, with bare names.
    QTemporaryDir dir;
    writeBytes(dir.path() + QStringLiteral("/b.png"), "x");
    writeBytes(dir.path() + QStringLiteral("/a.gif"), "x");
    writeBytes(dir.path() + QStringLiteral("/c.txt"), "x");
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // The current directory is process-wide, so it is restored before the comparison, for the same
    // reason as the locale in sortOrder. The expected bare names also show c.txt filtered out and
    // a.gif sorted before b.png.
    const QStringList listed = listPictureFolder(QString(), PathStyle::Posix);
    QDir::setCurrent(saved);
    QCOMPARE(listed, QStringList({ QStringLiteral("a.gif"), QStringLiteral("b.png") }));
}

// Each entry tests one kind of thing behind a picture name. A link to a regular file (b.png) is
// expected. A dangling link (c.png), a link to itself (d.png), a two-link loop (e1/e2), a link to
// a directory (f.jpg), a FIFO (g.gif) and a name that is not valid UTF-8 are all left out.
void TestViewerLogic::listOnlyWhatOpensAsFiles()
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    // mkfifo takes a char* path, so the folder is converted to its local 8-bit file-name bytes
    // with QFile::encodeName.
    const QByteArray raw = QFile::encodeName(folder);
    writeBytes(folder + QStringLiteral("/a.png"), "x");
    writeBytes(folder + QStringLiteral("/target.txt"), "x");
    // QFile::link takes the existing target first and the new link name second.
    QVERIFY(QFile::link(folder + QStringLiteral("/target.txt"), folder + QStringLiteral("/b.png")));
    // gone.txt is never created, so c.png points at nothing.
    QVERIFY(QFile::link(folder + QStringLiteral("/gone.txt"), folder + QStringLiteral("/c.png")));
    QVERIFY(QFile::link(folder + QStringLiteral("/d.png"), folder + QStringLiteral("/d.png")));
    QVERIFY(QFile::link(folder + QStringLiteral("/e1.png"), folder + QStringLiteral("/e2.png")));
    QVERIFY(QFile::link(folder + QStringLiteral("/e2.png"), folder + QStringLiteral("/e1.png")));
    QVERIFY(QDir(folder).mkdir(QStringLiteral("sub")));
    QVERIFY(QFile::link(folder + QStringLiteral("/sub"), folder + QStringLiteral("/f.jpg")));
    // raw + "/g.gif" appends bytes to the encoded folder. Mode 0644 gives owner read/write and
    // read for others.
    QVERIFY(::mkfifo(raw + "/g.gif", 0644) == 0);
    // A name that is not UTF-8 (Latin-1 "é"), and one that holds U+FFFD itself.
    const RawNamedFile latin1(folder, "h\xe9.jpg");
    QVERIFY(latin1.exists());
    writeBytes(folder + QStringLiteral("/i\uFFFD.jpg"), "x");
    writeBytes(folder + QStringLiteral("/j.bmp"), "x");

    QStringList expected;
    for (const QString& name : { QStringLiteral("a.png"), QStringLiteral("b.png"),
             QStringLiteral("i\uFFFD.jpg"), QStringLiteral("j.bmp") })
        expected.append(folder + QLatin1Char('/') + name);
    QCOMPARE(listPictureFolder(folder, PathStyle::Posix), expected);
    // With Windows style the entries would be joined with a backslash, as joinFolderEntry_data
    // shows. So only the count is compared: it must be the same four entries.
    QCOMPARE(listPictureFolder(folder, PathStyle::Windows).size(), expected.size());
}

// Each row sets the three variables; an empty value means the variable is removed. The rows encode
// the precedence LC_ALL over LC_COLLATE over LANG. A de_DE setting that wins gives the German
// order; a winning C setting gives code-point order.
void TestViewerLogic::listSortedByCollationSetting_data()
{
    QTest::addColumn<QByteArray>("lcAll");
    QTest::addColumn<QByteArray>("lcCollate");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QStringList>("sorted");
    // German collation puts Ä with A; code-point order (C) puts it after z.
    const QStringList german
        = { QStringLiteral("Äpfel.png"), QStringLiteral("Birne.png"), QStringLiteral("zebra.png") };
    // Birne sorts before zebra here too, so case folding holds in code-point order.
    const QStringList codePoints
        = { QStringLiteral("Birne.png"), QStringLiteral("zebra.png"), QStringLiteral("Äpfel.png") };
    QTest::newRow("LC_COLLATE") << QByteArray() << QByteArray("de_DE.UTF-8")
                                << QByteArray("C.UTF-8") << german;
    QTest::newRow("LC_COLLATE over LANG")
        << QByteArray() << QByteArray("C.UTF-8") << QByteArray("de_DE.UTF-8") << codePoints;
    QTest::newRow("LC_ALL over LC_COLLATE")
        << QByteArray("de_DE.UTF-8") << QByteArray("C") << QByteArray() << german;
    QTest::newRow("LANG alone") << QByteArray() << QByteArray() << QByteArray("de_DE.UTF-8")
                                << german;
}

// The three variables are set to the row's values, the folder is listed, and each variable is
// restored before QCOMPARE, so a failure does not leak settings into later tests. wasSet is kept
// apart from saved because qgetenv returns an empty array both for an unset variable and for one
// set to empty.
void TestViewerLogic::listSortedByCollationSetting()
{
    QFETCH(QByteArray, lcAll);
    QFETCH(QByteArray, lcCollate);
    QFETCH(QByteArray, lang);
    QFETCH(QStringList, sorted);
    QTemporaryDir dir;
    for (const QString& name : sorted)
        writeBytes(dir.path() + QLatin1Char('/') + name, "x");

    const char* variables[] = { "LC_ALL", "LC_COLLATE", "LANG" };
    const QByteArray values[] = { lcAll, lcCollate, lang };
    QByteArray saved[3];
    bool wasSet[3];
    for (int i = 0; i < 3; ++i) {
        wasSet[i] = qEnvironmentVariableIsSet(variables[i]);
        saved[i] = qgetenv(variables[i]);
        if (values[i].isEmpty())
            qunsetenv(variables[i]);
        else
            qputenv(variables[i], values[i]);
    }
    // The listing runs while the variables hold the row's values, and the rows expect its order to
    // follow them.
    const QStringList listed = listPictureFolder(dir.path(), PathStyle::Posix);
    for (int i = 0; i < 3; ++i) {
        if (wasSet[i])
            qputenv(variables[i], saved[i]);
        else
            qunsetenv(variables[i]);
    }
    QStringList expected;
    for (const QString& name : sorted)
        expected.append(dir.path() + QLatin1Char('/') + name);
    QCOMPARE(listed, expected);
}

// The fit is the smaller of area/picture over the two sides, capped at 1.0. Worked example for
// "wide": 1000/2000 = 0.5 and 800/1000 = 0.8, so the fit is 0.5. For "tall": 1.0 and 800/2000 =
// 0.4, so 0.4. A zero side of the area gives no value at all.
void TestViewerLogic::fitZoom_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<double>("fit"); // -1: no fit

    QTest::newRow("wide") << QSize(2000, 1000) << QSize(1000, 800) << 0.5;
    QTest::newRow("tall") << QSize(1000, 2000) << QSize(1000, 800) << 0.4;
    QTest::newRow("small never enlarged") << QSize(40, 30) << QSize(800, 600) << 1.0;
    QTest::newRow("exact size") << QSize(800, 600) << QSize(800, 600) << 1.0;
    QTest::newRow("one side larger") << QSize(900, 100) << QSize(800, 600) << 800.0 / 900.0;
    QTest::newRow("huge") << QSize(60000, 40000) << QSize(800, 600) << 800.0 / 60000.0;
    QTest::newRow("no width") << QSize(2000, 1000) << QSize(0, 800) << -1.0;
    QTest::newRow("no height") << QSize(2000, 1000) << QSize(800, 0) << -1.0;
}

void TestViewerLogic::fitZoom()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, area);
    QFETCH(double, fit);
    // value_or(-1.0) turns an empty optional into -1, so one double column covers both outcomes.
    // QCOMPARE compares doubles fuzzily, so 800.0/900.0 need not match bit for bit.
    QCOMPARE(::fitZoom(picture, area).value_or(-1.0), fit);
}

// Each side is rounded to the nearest integer, with halves going to the even one, and never drops
// below 1. Traces: 5×0.5 = 2.5 gives 2, while 7×0.5 = 3.5 gives 4. 3×0.1 = 0.3 would round to 0
// but becomes 1. 1920×0.473 = 908.16 gives 908. 19×0.1 = 1.9 gives 2.
void TestViewerLogic::zoomedSize_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QSize>("size");

    QTest::newRow("halves to even") << QSize(5, 7) << 0.5 << QSize(2, 4);
    QTest::newRow("odd halves") << QSize(3, 9) << 0.5 << QSize(2, 4);
    QTest::newRow("at least one") << QSize(3, 1000) << 0.1 << QSize(1, 100);
    QTest::newRow("fit") << QSize(2000, 1000) << 0.5 << QSize(1000, 500);
    QTest::newRow("nearest not truncated") << QSize(1920, 1440) << 0.473 << QSize(908, 681);
    QTest::newRow("rounds up") << QSize(19, 17) << 0.1 << QSize(2, 2);
    QTest::newRow("500 %") << QSize(6000, 4000) << 5.0 << QSize(30000, 20000);
}

void TestViewerLogic::zoomedSize()
{
    QFETCH(QSize, picture);
    QFETCH(double, zoom);
    QFETCH(QSize, size);
    QCOMPARE(::zoomedSize(picture, zoom), size);
}

// Each axis is handled on its own. When the displayed side fits, the offset is half the spare
// room, truncated. Otherwise the wanted offset is clamped to the range from area minus displayed
// up to 0. Traces against 200×100: 61 wide gives 139/2 = 69. A 300×150 picture allows x in [-100,
// 0] and y in [-50, 0], so (-101, -900) becomes (-100, -50).
void TestViewerLogic::centreOrClamp_data()
{
    QTest::addColumn<QSize>("displayed");
    QTest::addColumn<QPoint>("wanted");
    QTest::addColumn<QPoint>("offset");

    // The area is 200 × 100. Where the picture fits, the wanted offset does not count.
    QTest::newRow("fits, centred") << QSize(60, 40) << QPoint(-500, 500) << QPoint(70, 30);
    QTest::newRow("fits, odd difference rounds toward zero")
        << QSize(61, 41) << QPoint(0, 0) << QPoint(69, 29);
    QTest::newRow("fits exactly") << QSize(200, 100) << QPoint(-3, 3) << QPoint(0, 0);
    QTest::newRow("larger, inside the range kept")
        << QSize(300, 150) << QPoint(-37, -11) << QPoint(-37, -11);
    QTest::newRow("larger, centring offset kept")
        << QSize(301, 151) << QPoint(-50, -25) << QPoint(-50, -25);
    QTest::newRow("larger, past the left and top edges")
        << QSize(300, 150) << QPoint(25, 1) << QPoint(0, 0);
    QTest::newRow("larger, past the right and bottom edges")
        << QSize(300, 150) << QPoint(-101, -900) << QPoint(-100, -50);
    // x range is [-200, 0], so -250 becomes -200; the height fits, so y is (100-50)/2 = 25.
    QTest::newRow("wider only: x clamped, y centred")
        << QSize(400, 50) << QPoint(-250, -60) << QPoint(-200, 25);
    QTest::newRow("taller only: x centred, y moves")
        << QSize(50, 400) << QPoint(90, -120) << QPoint(75, -120);
    // One pixel too large allows only [-1, 0] on each axis: x keeps -1 and y's 5 is clamped to 0.
    QTest::newRow("one pixel larger") << QSize(201, 101) << QPoint(-1, 5) << QPoint(-1, 0);
}

void TestViewerLogic::centreOrClamp()
{
    QFETCH(QSize, displayed);
    QFETCH(QPoint, wanted);
    QFETCH(QPoint, offset);
    QCOMPARE(::centreOrClamp(QSize(200, 100), displayed, wanted), offset);
}

// A step multiplies or divides the zoom by 1.1, bounded to [0.1, 5.0]. 1.1^16 ≈ 4.595, and the
// next step, about 5.05, is cut to 5.0. Going out, 1.1^-24 ≈ 0.1015, and the next step, about
// 0.092, is raised to 0.1.
void TestViewerLogic::wheelStepBounds()
{
    // The bound applies to the stepped value: 17 steps in from 1.0 reach exactly 5.0.
    double zoom = 1.0;
    for (int i = 0; i < 16; ++i)
        zoom = wheelStep(zoom, true);
    QVERIFY(zoom > 4.59 && zoom < 4.6);
    zoom = wheelStep(zoom, true);
    QCOMPARE(zoom, 5.0);
    QCOMPARE(wheelStep(5.0, true), 5.0);
    // Leaving the top bound is a plain division, so the result is exactly 5.0/1.1.
    QCOMPARE(wheelStep(5.0, false), 5.0 / 1.1);

    zoom = 1.0;
    for (int i = 0; i < 24; ++i)
        zoom = wheelStep(zoom, false);
    QVERIFY(zoom > 0.1);
    zoom = wheelStep(zoom, false);
    QCOMPARE(zoom, 0.1);
    QCOMPARE(wheelStep(0.1, false), 0.1);
    QCOMPARE(wheelStep(0.1, true), 0.1 * 1.1);

    // A fit below 10 %: a step out enlarges to exactly 0.1, a step in multiplies as usual.
    QCOMPARE(wheelStep(0.05, false), 0.1);
    // 0.05×1.1 = 0.055 stays below 0.1, so the lower bound does not lift a step in.
    QCOMPARE(wheelStep(0.05, true), 0.05 * 1.1);
}

// add() takes one wheel delta and returns -1, 0 or 1 steps, where 120 units make one step.
void TestViewerLogic::wheelSteps_data()
{
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<QList<int>>("steps");

    QTest::newRow("notch in") << QList<int> { 120 } << QList<int> { 1 };
    QTest::newRow("notch out") << QList<int> { -120 } << QList<int> { -1 };
    // A single delta of at least 120 in size is one step however large it is: 360 and -480 give 1
    // and -1.
    QTest::newRow("big classic is one step") << QList<int> { 360, -480 } << QList<int> { 1, -1 };
    // Trace: 60 gives 0, then 60+60 = 120 gives 1 and leaves nothing, and a further 60 gives 0
    // again.
    QTest::newRow("halves add up") << QList<int> { 60, 60, 60 } << QList<int> { 0, 1, 0 };
    QTest::newRow("small fractions")
        << QList<int> { 40, 40, 40, 40, 40, 40 } << QList<int> { 0, 0, 1, 0, 0, 1 };
    QTest::newRow("fractions out") << QList<int> { -50, -50, -50 } << QList<int> { 0, 0, -1 };
    // 100 is held, then -60 reverses direction and discards it. -60-60 = -120 then makes one step
    // out.
    QTest::newRow("turning back starts again")
        << QList<int> { 100, -60, -60 } << QList<int> { 0, 0, -1 };
    // Trace: 90 gives 0, and 90+90 = 180 makes a step with 60 left over. Adding 60 reaches 120
    // again, so a second step follows.
    QTest::newRow("remainder carries") << QList<int> { 90, 90, 60 } << QList<int> { 0, 1, 1 };
    // A full notch of 120 clears the 100 already held. If it had been kept, 100+120 = 220 would
    // leave 100, and the final 20 would give a step; instead it gives 0.
    QTest::newRow("notch drops a remainder")
        << QList<int> { 100, 120, 20 } << QList<int> { 0, 1, 0 };
}

// A fresh WheelSteps per row keeps remainders from crossing rows. The deltas are fed in order and
// each result is collected.
void TestViewerLogic::wheelSteps()
{
    QFETCH(QList<int>, deltas);
    QFETCH(QList<int>, steps);
    WheelSteps wheel;
    QList<int> result;
    for (int delta : deltas)
        result.append(wheel.add(delta));
    QCOMPARE(result, steps);
}

// The file position is index+1 over count, so -1 with count 0 shows 0/0. The zoom is shown as a
// whole percent rounded half to even: 12.5 gives 12, 37.5 gives 38, 47.3 gives 47.
void TestViewerLogic::statusLine_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("viewed");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QString>("text");

    QTest::newRow("fit") << 2 << 12 << 3 << 0.5
                         << QStringLiteral("Файл: 3/12 | Просмотрено: 3 | Масштаб: 50%");
    QTest::newRow("not listed") << -1 << 0 << 1 << 1.0
                                << QStringLiteral("Файл: 0/0 | Просмотрено: 1 | Масштаб: 100%");
    QTest::newRow("half down to even")
        << 0 << 1 << 1 << 0.125 << QStringLiteral("Файл: 1/1 | Просмотрено: 1 | Масштаб: 12%");
    QTest::newRow("half up to even")
        << 0 << 1 << 1 << 0.375 << QStringLiteral("Файл: 1/1 | Просмотрено: 1 | Масштаб: 38%");
    QTest::newRow("nearest") << 0 << 1 << 1 << 0.473
                             << QStringLiteral("Файл: 1/1 | Просмотрено: 1 | Масштаб: 47%");
    QTest::newRow("upper bound") << 4 << 5 << 20 << 5.0
                                 << QStringLiteral("Файл: 5/5 | Просмотрено: 20 | Масштаб: 500%");
}

void TestViewerLogic::statusLine()
{
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(int, viewed);
    QFETCH(double, zoom);
    QFETCH(QString, text);
    QCOMPARE(::statusLine(index, count, viewed, zoom), text);
}

// The fit line prints the zoom as a fraction with two decimals. The render line prints it as a
// percent with one decimal. Both use the row's decimal separator. Examples: 0.135 gives "0,14" and
// "13,5"; 0.0123 gives "0.01" and "1.2". The sizes in both lines are passed in and do not depend
// on the zoom.
void TestViewerLogic::logLines_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QString>("fitLine");
    QTest::addColumn<QString>("renderLine");

    QTest::newRow("point half") << QStringLiteral(".") << 0.5
                                << QStringLiteral("CalculateFitZoom: Image=2000x1000, "
                                                  "Available=1000x800, MinZoom=0.50")
                                << QStringLiteral("DisplayZoomedImage: Zoom=50.0%, Size=908x681");
    QTest::newRow("comma half") << QStringLiteral(",") << 0.5
                                << QStringLiteral("CalculateFitZoom: Image=2000x1000, "
                                                  "Available=1000x800, MinZoom=0,50")
                                << QStringLiteral("DisplayZoomedImage: Zoom=50,0%, Size=908x681");
    QTest::newRow("point 0.473") << QStringLiteral(".") << 0.473
                                 << QStringLiteral("CalculateFitZoom: Image=2000x1000, "
                                                   "Available=1000x800, MinZoom=0.47")
                                 << QStringLiteral("DisplayZoomedImage: Zoom=47.3%, Size=908x681");
    QTest::newRow("comma 0.135") << QStringLiteral(",") << 0.135
                                 << QStringLiteral("CalculateFitZoom: Image=2000x1000, "
                                                   "Available=1000x800, MinZoom=0,14")
                                 << QStringLiteral("DisplayZoomedImage: Zoom=13,5%, Size=908x681");
    QTest::newRow("point small") << QStringLiteral(".") << 0.0123
                                 << QStringLiteral("CalculateFitZoom: Image=2000x1000, "
                                                   "Available=1000x800, MinZoom=0.01")
                                 << QStringLiteral("DisplayZoomedImage: Zoom=1.2%, Size=908x681");
    QTest::newRow("point top") << QStringLiteral(".") << 5.0
                               << QStringLiteral("CalculateFitZoom: Image=2000x1000, "
                                                 "Available=1000x800, MinZoom=5.00")
                               << QStringLiteral("DisplayZoomedImage: Zoom=500.0%, Size=908x681");
}

void TestViewerLogic::logLines()
{
    QFETCH(QString, separator);
    QFETCH(double, zoom);
    QFETCH(QString, fitLine);
    QFETCH(QString, renderLine);
    // Only decimalSeparator is set; any other RegionalSettings fields keep their defaults.
    RegionalSettings regional;
    regional.decimalSeparator = separator;
    QCOMPARE(fitLogLine(QSize(2000, 1000), QSize(1000, 800), zoom, regional), fitLine);
    QCOMPARE(renderLogLine(zoom, QSize(908, 681), regional), renderLine);
}

// The title is the caption, then space, U+2014, space, then the file's name part. "
// (index+1/count)" follows only when the file is in a list. It is left out for index -1, count 0
// or count -1.
void TestViewerLogic::title_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("title");

    const QString caption = QStringLiteral("Лумикадр 1.6");
    QTest::newRow("position") << QStringLiteral("/pics/cat.jpg") << 2 << 12
                              << caption + QStringLiteral(" \u2014 cat.jpg (3/12)");
    QTest::newRow("first") << QStringLiteral("/pics/a.jpg") << 0 << 5
                           << caption + QStringLiteral(" \u2014 a.jpg (1/5)");
    QTest::newRow("last") << QStringLiteral("/pics/e.jpg") << 4 << 5
                          << caption + QStringLiteral(" \u2014 e.jpg (5/5)");
    QTest::newRow("not listed") << QStringLiteral("/pics/scan.tif") << -1 << 5
                                << caption + QStringLiteral(" \u2014 scan.tif");
    QTest::newRow("empty list") << QStringLiteral("/pics/scan.tif") << 0 << 0
                                << caption + QStringLiteral(" \u2014 scan.tif");
    QTest::newRow("no list") << QStringLiteral("/pics/scan.tif") << 0 << -1
                             << caption + QStringLiteral(" \u2014 scan.tif");
    QTest::newRow("root") << QStringLiteral("/a.jpg") << 0 << 1
                          << caption + QStringLiteral(" \u2014 a.jpg (1/1)");
    QTest::newRow("bare") << QStringLiteral("a.jpg") << -1 << 0
                          << caption + QStringLiteral(" \u2014 a.jpg");
    QTest::newRow("cyrillic and spaces")
        << QStringLiteral("/Мои фото/Кот на окне.png") << 0 << 2
        << caption + QStringLiteral(" \u2014 Кот на окне.png (1/2)");
    // With no file the title is the caption alone, with no dash.
    QTest::newRow("no file") << QString() << -1 << 0 << caption;
}

void TestViewerLogic::title()
{
    QFETCH(QString, file);
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(QString, title);
    const QString composed = composeTitle(QStringLiteral("Лумикадр 1.6"), file, index, count);
    QCOMPARE(composed, title);
    // The dash is a space, U+2014 and a space: five bytes of UTF-8, there whenever a file is.
    QCOMPARE(composed.toUtf8().contains("\x20\xE2\x80\x94\x20"), !file.isEmpty());
}

QTEST_GUILESS_MAIN(TestViewerLogic)
#include "tst_viewer.moc"
