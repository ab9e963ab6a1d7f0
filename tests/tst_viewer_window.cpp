// Viewing through the window: opening pictures, the folder list, fit, wheel zoom, the status
// line, the title, stepping with the arrow keys, and bad input.
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "app/splitter_bar.h"
#include "app/startup.h"
#include "commands/pixel_kernels.h"
#include "picture/picture_cache.h"
#include "picture/picture_loader.h"
#include "tests/support/hostile_files.h"
#include "tests/support/test_support.h"
#include "viewer/image_area.h"
#include "viewer/zoomed_picture.h"

namespace {

// Window title when no picture is open. Every title for a shown picture starts with this, then
// kDash, then the file name, and the list position when there is one.
const QString kCaption = QStringLiteral("Лумикадр 1.6");
// Separator between the caption and the file name: an em dash with a space on each side.
const QString kDash = QStringLiteral(" \u2014 ");

// The viewer's own log lines, without those of the gallery that follow each load.
QStringList viewerLines(const QStringList& lines)
{
    // Lines starting with either gallery prefix are dropped, so the comparisons count only the
    // five lines a load writes: load, fit, title request, new caption and render.
    QStringList kept;
    for (const QString& line : lines) {
        if (!line.startsWith(QLatin1String("BuildThumbnailGallery"))
            && !line.startsWith(QStringLiteral("✓ Галерея")))
            kept.append(line);
    }
    return kept;
}

// The log line the window writes once it has set a new title, with the title in double quotes.
QString titleLines(const QString& title)
{
    return QStringLiteral("Новый Caption: \"") + title + QLatin1Char('"');
}

// The log line written when a title update is asked for. It quotes the bare caption it starts
// from, so it is the same for every picture.
const QString kTitleRequest = QStringLiteral("UpdateFormCaption вызвана. OriginalCaption=\"")
    + QStringLiteral("Лумикадр 1.6") + QLatin1Char('"');

// A key pressed on the keyboard: delivered to whatever holds the focus in the window.
void press(TestViewer& viewer, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The key goes to the window's handle, not to a chosen widget. Qt then routes it through the
    // focus the way a real key would, so the tests also check which widget takes the arrows.
    QTest::keyClick(viewer.form->windowHandle(), key, modifiers);
}

// Restores the current folder on leaving a test.
class CurrentFolder {
public:
    // The folder in use is saved before switching. The destructor then restores it even when a
    // QVERIFY or QCOMPARE returns early from the test.
    explicit CurrentFolder(const QString& path)
        : m_saved(QDir::currentPath())
    {
        QDir::setCurrent(path);
    }
    ~CurrentFolder() { QDir::setCurrent(m_saved); }

private:
    QString m_saved;
};

// A 4.3-megapixel photo opened in an 800 × 600 area: fitted at a third, so first shown from a
// half-size decode. Its full resolution is decoded by the cache's worker, or only when a command
// asks for it.
struct PreviewOpened {
    // With an 800 × 600 area, 2400 × 1800 fits at exactly 1/3 and shows 800 × 600. The half-size
    // decode is 1200 × 900.
    static constexpr QSize kSize { 2400, 1800 };
    QTemporaryDir dir;
    // Decoded by loadPicture on its own, apart from the viewer. The commands' results are compared
    // with renders of this.
    ZoomedPicture reference; // the photo as the loader gives it at full resolution
    TestViewer viewer;

    // False when the photo was not shown from its preview.
    bool open(bool worker)
    {
        // The photo is stored as JPEG. The "Photo" texture with seed 5 gives it detail that a
        // low-resolution decode would visibly lose.
        const QString path = writeBytes(dir.filePath(QStringLiteral("photo.jpg")),
            jpegBytes(drawnPicture(kSize, Texture::Photo, 5)));
        // The full-resolution bytes come from the loader directly, so the reference never depends
        // on the viewer's cache.
        reference.setSource(loadPicture(path).image);
        // When worker is false, the cache is paused, so the full resolution can only come from a
        // command asking for it on the spot.
        viewer.form->pictures().setPaused(!worker);
        if (!viewer.showAndOpen(path))
            return false;
        const ViewerState& state = viewer.form->state();
        // The state must hold the full 2400 × 1800 size. A display of 1201 × 900, one column wider
        // than the 1200 × 900 preview, must be reported as needing full resolution. Otherwise the
        // preview case the tests depend on was not reached.
        if (state.OriginalBitmap.size() != kSize
            || !viewer.form->Image1->needsFullResolution(state.OriginalBitmap, QSize(1201, 900)))
            return false;
        if (worker)
            QCoreApplication::processEvents(); // the full resolution is put in line
        return true;
    }
};

} // namespace

// Drives the main window through real key, wheel, mouse and menu events. Each case then checks the
// log lines, title, status line, state fields and shown pixels.
class TestViewerWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void openFitsAndCentres_data();
    void openFitsAndCentres();
    void noAreaKeepsPreviousFit();
    void statusLineSurvivesMenuHover();
    void openFromCommandLineAndStep();
    void firstFrameIsTheRender();
    void cancelledDialog();
    void wheel_data();
    void wheel();
    void wheelAtBounds();
    void wheelWithoutEffect();
    void keys_data();
    void keys();
    void endOfList();
    void keysAfterInteraction();
    void keysAfterMessageBox();
    void heldKeyEndsAtRelease();
    void notListedPicture();
    void missingPath_data();
    void missingPath();
    void unreadablePicture_data();
    void unreadablePicture();
    void pictureUnderAnotherExtensionOpens_data();
    void pictureUnderAnotherExtensionOpens();
    void neighbourDeleted();
    void neighbourUndecodable();
    void preloadedNeighbourShownAsWithout();
    void neighbourChangedAfterPreload_data();
    void neighbourChangedAfterPreload();
    void wheelAfterPreviewUsesFullResolution_data() { previewDecode_data(); }
    void wheelAfterPreviewUsesFullResolution();
    void rotateAfterPreviewUsesFullResolution_data() { previewDecode_data(); }
    void rotateAfterPreviewUsesFullResolution();
    void saveAfterPreviewUsesFullResolution_data() { previewDecode_data(); }
    void saveAfterPreviewUsesFullResolution();
    void quitDuringPreload();
    void quitWithPipesForNeighbours();
    void entriesThatCannotOpenAreSteppedPast();
    void bareNameAtStart();
    void bareNameAfterAnotherFolder();
    void relativePathWithFolder();
    void cyrillicNamesAndSpaces();
    void sameFileTwice();
    void dragThenWheelKeepsMiddle();
    void newPictureStartsCentred_data();
    void newPictureStartsCentred();

private:
    // Shared row set for the three tests checking that a command after a preview works from the
    // full resolution: once with the cache's worker paused and once with it running.
    static void previewDecode_data();
};

void TestViewerWindow::openFitsAndCentres_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("fitLine");
    QTest::addColumn<QString>("renderLine");
    QTest::addColumn<QString>("zoomText");
    QTest::addColumn<QSize>("shown");

    // 2000 × 1000 in 1000 × 800: the factors are 1000/2000 = 0.5 and 800/1000 = 0.8. The smaller,
    // 0.5, gives 1000 × 500.
    QTest::newRow("wide, point")
        << QSize(2000, 1000) << QStringLiteral(".")
        << QStringLiteral("CalculateFitZoom: Image=2000x1000, Available=1000x800, MinZoom=0.50")
        << QStringLiteral("DisplayZoomedImage: Zoom=50.0%, Size=1000x500") << QStringLiteral("50%")
        << QSize(1000, 500);
    // The same picture under a regional comma separator. Only the log lines change; the status
    // line's zoom is a whole percent with no separator.
    QTest::newRow("wide, comma")
        << QSize(2000, 1000) << QStringLiteral(",")
        << QStringLiteral("CalculateFitZoom: Image=2000x1000, Available=1000x800, MinZoom=0,50")
        << QStringLiteral("DisplayZoomedImage: Zoom=50,0%, Size=1000x500") << QStringLiteral("50%")
        << QSize(1000, 500);
    // 40 × 30 would fit at 25 times its size, but the fit is capped at 1.0, so small pictures keep
    // their pixel size.
    QTest::newRow("small, never enlarged")
        << QSize(40, 30) << QStringLiteral(".")
        << QStringLiteral("CalculateFitZoom: Image=40x30, Available=1000x800, MinZoom=1.00")
        << QStringLiteral("DisplayZoomedImage: Zoom=100.0%, Size=40x30") << QStringLiteral("100%")
        << QSize(40, 30);
    // 8000 × 100 at 0.125: 12.5 rounds to 12 in the size and in the status line.
    QTest::newRow("halves to even")
        << QSize(8000, 100) << QStringLiteral(",")
        << QStringLiteral("CalculateFitZoom: Image=8000x100, Available=1000x800, MinZoom=0,13")
        << QStringLiteral("DisplayZoomedImage: Zoom=12,5%, Size=1000x12") << QStringLiteral("12%")
        << QSize(1000, 12);
    // 500 × 2000: height limits, 800/2000 = 0.4 against 1000/500 = 2, giving 200 × 800 and a
    // horizontal margin of 400 on each side.
    QTest::newRow("tall") << QSize(500, 2000) << QStringLiteral(".")
                          << QStringLiteral("CalculateFitZoom: Image=500x2000, "
                                            "Available=1000x800, MinZoom=0.40")
                          << QStringLiteral("DisplayZoomedImage: Zoom=40.0%, Size=200x800")
                          << QStringLiteral("40%") << QSize(200, 800);
}

void TestViewerWindow::openFitsAndCentres()
{
    QFETCH(QSize, size);
    QFETCH(QString, separator);
    QFETCH(QString, fitLine);
    QFETCH(QString, renderLine);
    QFETCH(QString, zoomText);
    QFETCH(QSize, shown);

    QTemporaryDir dir;
    // writeThreePictures gives a, b and c. The middle one is rewritten at the row's size in blue,
    // so the list has three entries and the title reads (2/3).
    const QString path = writePicture(writeThreePictures(dir.path()).at(1), size, Qt::blue);
    RegionalSettings regional;
    regional.decimalSeparator = separator;
    // The window is created with the row's decimal separator and a 1000 × 800 picture area.
    TestViewer viewer({ QStringLiteral("lumikadr") }, QSize(1000, 800), regional);
    QVERIFY(viewer.show());
    // Clears the startup lines so the comparison below sees only what the open writes.
    viewer.newLogMessages();

    viewer.open(path);
    const QString title = kCaption + kDash + QStringLiteral("b.png (2/3)");
    // The order is fixed: load, then fit, then the title request and the new caption, and the
    // render last.
    const QStringList expected = { QStringLiteral("LoadImageFromFile: ") + path, fitLine,
        kTitleRequest, titleLines(title), renderLine };
    QCOMPARE(viewerLines(viewer.newLogMessages()), expected);
    QVERIFY(viewer.prompts->messages.isEmpty());

    TForm1& form = *viewer.form;
    QCOMPARE(form.windowTitle(), title);
    QCOMPARE(
        form.statusText(), QStringLiteral("Файл: 2/3 | Просмотрено: 1 | Масштаб: ") + zoomText);
    QCOMPARE(form.state().FileList.value(),
        QStringList({ dir.filePath(QStringLiteral("a.png")), path,
            dir.filePath(QStringLiteral("c.png")) }));
    QCOMPARE(form.state().CurrentIndex, 1);
    QCOMPARE(form.state().CurrentFile, path);
    QCOMPARE(form.state().OriginalBitmap.size(), size);
    // A freshly opened picture is shown at its fit factor.
    QCOMPARE(form.state().Zoom, form.state().MinZoomToFit);
    QCOMPARE(form.Image1->pictureSize(), shown);

    // Centred: the picture's first and last rows and columns sit half the free space in.
    const QImage screen = form.Image1->grab().toImage();
    // The wide row gives left 0 and top (800 − 500)/2 = 150. The tall row gives left (1000 −
    // 200)/2 = 400 and top 0.
    const int left = (1000 - shown.width()) / 2;
    const int top = (800 - shown.height()) / 2;
    const QRgb blue = QColor(Qt::blue).rgb();
    QCOMPARE(screen.pixel(left, top), blue);
    QCOMPARE(screen.pixel(left + shown.width() - 1, top + shown.height() - 1), blue);
    // The pixel just outside the picture is checked only where a margin exists. In the wide row,
    // left is 0, so there is no column to its left.
    if (left > 0)
        QVERIFY(screen.pixel(left - 1, top) != blue);
    if (top > 0)
        QVERIFY(screen.pixel(left, top - 1) != blue);
}

void TestViewerWindow::noAreaKeepsPreviousFit()
{
    // An image area without width or height: no fit line, and the previous fit (1.0 at
    // start) is used.
    QTemporaryDir dir;
    const QString path = writePictureIn(dir.path(), QStringLiteral("a.png"), QSize(2000, 1000));
    // A 0 × 0 area gives nothing to divide by. The fit step is skipped, with no CalculateFitZoom
    // line.
    TestViewer viewer({ QStringLiteral("lumikadr") }, QSize(0, 0));
    QVERIFY(viewer.show());
    viewer.newLogMessages();
    viewer.open(path);
    const QString title = kCaption + kDash + QStringLiteral("a.png (1/1)");
    QCOMPARE(viewerLines(viewer.newLogMessages()),
        QStringList(
            { QStringLiteral("LoadImageFromFile: ") + path, kTitleRequest, titleLines(title),
                QStringLiteral("DisplayZoomedImage: Zoom=100.0%, Size=2000x1000") }));
    // 2000 × 1000 is rendered at the full 2000 × 1000, since the zoom stayed at the starting 1.0.
    QCOMPARE(viewer.form->state().Zoom, 1.0);
    QCOMPARE(viewer.form->state().MinZoomToFit, 1.0);
    QCOMPARE(viewer.form->state().ViewedCount, 1);
}

void TestViewerWindow::statusLineSurvivesMenuHover()
{
    QTemporaryDir dir;
    const QString path = writePictureIn(dir.path(), QStringLiteral("a.png"));
    TestViewer viewer;
    QVERIFY(viewer.showAndOpen(path));
    const QString status = QStringLiteral("Файл: 1/1 | Просмотрено: 1 | Масштаб: 100%");
    QCOMPARE(viewer.form->statusText(), status);
    // Hovering a menu item sends its status tip (empty here) to the window.
    auto* label = viewer.form->StatusBar1->findChild<QLabel*>(QStringLiteral("StatusText"));
    QVERIFY(label);
    // Both a non-empty and an empty tip are sent. The label's text and visibility must stay the
    // same for each.
    for (const QString& tip : { QStringLiteral("Открыть"), QString() }) {
        // QMainWindow turns a status tip event into a status bar message. The label checks below
        // cover that path.
        QStatusTipEvent hover(tip);
        QCoreApplication::sendEvent(viewer.form.get(), &hover);
        QCOMPARE(label->text(), status);
        QVERIFY(label->isVisible());
    }
}

void TestViewerWindow::firstFrameIsTheRender()
{
    // The window's first frame is painted into a backing store made while the picture was being
    // decoded, and its picture without a render buffer: what reaches the backing store is what a
    // later paint of the whole window (through the buffer) shows, pixel for pixel.
    QTemporaryDir dir;
    const QString path = writeBytes(dir.filePath(QStringLiteral("noise.png")),
        encodedBytes(drawnPicture(QSize(1001, 643), Texture::Noise), "png"));
    // The picture is named on the command line, so it is decoded while the window starts, before
    // the first paint.
    TestViewer viewer({ QStringLiteral("lumikadr"), path });
    QVERIFY(viewer.show());
    TForm1& form = *viewer.form;
    ImageArea& area = *form.Image1;
    QVERIFY(area.hasPicture());
    // 1001 × 643 is wider and taller than the area, so the first frame shows a scaled picture
    // rather than the file's pixels.
    QVERIFY(area.pictureSize().width() < 1001 && area.pictureSize().height() < 600);
    // Reads back what the window system holds for the window, which is what the first paint
    // produced. It is converted to RGB32 so the formats of the two grabs match.
    const auto shown = [&form](const QRect& rect) {
        return form.screen()
            ->grabWindow(form.winId(), rect.x(), rect.y(), rect.width(), rect.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const QRect window(QPoint(0, 0), form.size());
    const QRect picture(area.mapTo(&form, QPoint(0, 0)), area.size());
    const QImage firstFrame = shown(window);
    QCOMPARE(firstFrame.size(), form.size());
    const QImage rendered = area.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The picture's rectangle in that frame must equal a fresh render of the image area, pixel for
    // pixel.
    QCOMPARE(firstFrame.copy(picture), rendered);
    // A full synchronous repaint must leave the whole window unchanged, outside the picture too.
    form.repaint();
    QCOMPARE(shown(window), firstFrame);
}

void TestViewerWindow::openFromCommandLineAndStep()
{
    QTemporaryDir dir;
    const QString first = writeThreePictures(dir.path()).first();
    TestViewer viewer({ QStringLiteral("lumikadr"), first });
    QVERIFY(viewer.show());
    // Key events reach the focus only once the window is active. Without this wait, the Right
    // press could be lost.
    QVERIFY(QTest::qWaitForWindowActive(viewer.form.get()));
    QCOMPARE(viewer.form->windowTitle(), kCaption + kDash + QStringLiteral("a.png (1/3)"));
    QCOMPARE(viewer.form->state().ViewedCount, 1);

    // From a.png at index 0, Right opens b.png. The view count goes from 1 to 2.
    press(viewer, Qt::Key_Right);
    QCOMPARE(viewer.form->windowTitle(), kCaption + kDash + QStringLiteral("b.png (2/3)"));
    QCOMPARE(
        viewer.form->statusText(), QStringLiteral("Файл: 2/3 | Просмотрено: 2 | Масштаб: 100%"));
    QVERIFY(viewer.prompts->messages.isEmpty());
}

void TestViewerWindow::cancelledDialog()
{
    TestViewer viewer;
    QVERIFY(viewer.show());
    viewer.newLogMessages();
    viewer.form->MenuItem2->trigger(); // the recorder has no answer: cancelled
    QCOMPARE(viewer.prompts->openDialogs.size(), 1);
    // A cancelled dialog writes nothing to the log and opens nothing. The title stays the bare
    // caption.
    QCOMPARE(viewer.newLogMessages(), QStringList());
    QCOMPARE(viewer.form->windowTitle(), kCaption);
    QCOMPARE(viewer.form->state().ViewedCount, 0);
}

void TestViewerWindow::wheel_data()
{
    QTest::addColumn<QList<QPoint>>("turns");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QString>("zoomText");

    // 0.5 × 1.1 = 0.55: 2000 × 0.55 = 1100 and 1000 × 0.55 = 550.
    const QString in = QStringLiteral("DisplayZoomedImage: Zoom=55.0%, Size=1100x550");
    // 0.5 / 1.1 ≈ 0.4545: 909.09 becomes 909 and 454.5 becomes 455. The status line shows 45%.
    const QString out = QStringLiteral("DisplayZoomedImage: Zoom=45.5%, Size=909x455");
    const QString back = QStringLiteral("DisplayZoomedImage: Zoom=50.0%, Size=1000x500");
    // One notch is an angle delta of 120. It multiplies the zoom by 1.1 and renders once.
    QTest::newRow("notch in") << QList<QPoint> { { 0, 120 } } << QStringList { in } << 0.5 * 1.1
                              << QStringLiteral("55%");
    QTest::newRow("notch out") << QList<QPoint> { { 0, -120 } } << QStringList { out } << 0.5 / 1.1
                               << QStringLiteral("45%");
    // A delta of 360 is three notches at once, yet it still counts as a single 1.1 step.
    QTest::newRow("big classic turn is one step")
        << QList<QPoint> { { 0, 360 } } << QStringList { in } << 0.5 * 1.1 << QStringLiteral("55%");
    QTest::newRow("in and out") << QList<QPoint> { { 0, 120 }, { 0, -120 } }
                                << QStringList { in, back } << 0.5 * 1.1 / 1.1
                                << QStringLiteral("50%");
    // Three deltas of 40 add up to 120. The step comes at the third, with one render line.
    QTest::newRow("fractions add up to one step")
        << QList<QPoint> { { 0, 40 }, { 0, 40 }, { 0, 40 } } << QStringList { in } << 0.5 * 1.1
        << QStringLiteral("55%");
    // −80 in all never reaches a notch, so nothing renders and the zoom stays at the fit.
    QTest::newRow("fractions short of a notch") << QList<QPoint> { { 0, -40 }, { 0, -40 } }
                                                << QStringList() << 0.5 << QStringLiteral("50%");
    // Horizontal turns have no vertical delta and never zoom.
    QTest::newRow("horizontal") << QList<QPoint> { { 120, 0 }, { -120, 0 } } << QStringList() << 0.5
                                << QStringLiteral("50%");
}

void TestViewerWindow::wheel()
{
    QFETCH(QList<QPoint>, turns);
    QFETCH(QStringList, lines);
    QFETCH(double, zoom);
    QFETCH(QString, zoomText);

    QTemporaryDir dir;
    const QString path = writePictureIn(dir.path(), QStringLiteral("a.png"), QSize(2000, 1000));
    TestViewer viewer({ QStringLiteral("lumikadr") }, QSize(1000, 800));
    QVERIFY(viewer.showAndOpen(path));

    // Each turn is sent over the image area, where the wheel zooms.
    for (const QPoint& turn : turns)
        sendWheel(viewer.form->Image1, turn);
    QCOMPARE(viewer.newLogMessages(), lines);
    // QCOMPARE on doubles is fuzzy, so 0.5 × 1.1 / 1.1 matches the stored zoom despite rounding.
    QCOMPARE(viewer.form->state().Zoom, zoom);
    QCOMPARE(viewer.form->state().MinZoomToFit, 0.5);
    QCOMPARE(viewer.form->statusText(),
        QStringLiteral("Файл: 1/1 | Просмотрено: 1 | Масштаб: ") + zoomText);
    QVERIFY(viewer.prompts->messages.isEmpty());
}

void TestViewerWindow::wheelAtBounds()
{
    QTemporaryDir dir;
    const QString path = writePictureIn(dir.path(), QStringLiteral("a.png"), QSize(2000, 1000));
    // 12000 × 100 fits at 1/12, below the lower bound.
    const QString wide = writePictureIn(dir.path(), QStringLiteral("b.png"), QSize(12000, 100));
    TestViewer viewer({ QStringLiteral("lumikadr") }, QSize(1000, 800));
    QVERIFY(viewer.showAndOpen(path));

    // 0.5 × 1.1^40 is about 22.6, so 40 notches run into the upper bound of 5.0.
    viewer.wheel(40);
    QCOMPARE(viewer.form->state().Zoom, 5.0);
    viewer.newLogMessages();
    viewer.wheel(1); // at the bound: renders and logs all the same
    QCOMPARE(viewer.newLogMessages(),
        QStringList({ QStringLiteral("DisplayZoomedImage: Zoom=500.0%, Size=10000x5000") }));
    // Position 1/2, since b.png in the same folder is listed too.
    QCOMPARE(
        viewer.form->statusText(), QStringLiteral("Файл: 1/2 | Просмотрено: 1 | Масштаб: 500%"));
    // One step out from the bound is exactly 5.0 / 1.1. The step starts from the clamped value,
    // not from the unclamped product.
    viewer.wheel(-1);
    QCOMPARE(viewer.form->state().Zoom, 5.0 / 1.1);

    // Sixty steps out would pass far below 0.1, so the zoom stops at the lower bound: 2000 × 0.1 =
    // 200, 1000 × 0.1 = 100.
    viewer.wheel(-60);
    QCOMPARE(viewer.form->state().Zoom, 0.1);
    viewer.newLogMessages();
    // At the lower bound, a step still renders and logs, as at the upper bound.
    viewer.wheel(-1);
    QCOMPARE(viewer.newLogMessages(),
        QStringList({ QStringLiteral("DisplayZoomedImage: Zoom=10.0%, Size=200x100") }));
    QCOMPARE(
        viewer.form->statusText(), QStringLiteral("Файл: 1/2 | Просмотрено: 1 | Масштаб: 10%"));

    viewer.open(wide);
    // 12000 × 100 fits at 1000/12000 ≈ 0.083, shown as 8%. The fit may go below the wheel's 0.1
    // bound.
    QCOMPARE(viewer.form->statusText(), QStringLiteral("Файл: 2/2 | Просмотрено: 2 | Масштаб: 8%"));
    viewer.newLogMessages();
    viewer.wheel(-1); // a step out from below the bound enlarges to 10 %
    QCOMPARE(viewer.form->state().Zoom, 0.1);
    // At 0.1, 12000 × 100 renders as 1200 × 10.
    QCOMPARE(viewer.newLogMessages(),
        QStringList({ QStringLiteral("DisplayZoomedImage: Zoom=10.0%, Size=1200x10") }));
}

void TestViewerWindow::wheelWithoutEffect()
{
    TestViewer viewer({ QStringLiteral("lumikadr") }, QSize(1000, 800));
    QVERIFY(viewer.show());
    viewer.newLogMessages();

    // No picture: nothing happens.
    viewer.wheel(3);
    viewer.wheel(-3);
    QCOMPARE(viewer.newLogMessages(), QStringList());
    QCOMPARE(viewer.form->state().Zoom, 1.0);
    // Without a picture, the status line keeps its idle text and the zoom its starting 1.0.
    QCOMPARE(viewer.form->statusText(), QStringLiteral("Готово"));

    // Over the gallery and the status bar the wheel does not zoom.
    QTemporaryDir dir;
    // Thirty pictures fill the gallery column, so the wheel over it has something to scroll.
    for (int i = 0; i < 30; ++i)
        writePictureIn(dir.path(), QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')),
            QSize(2000, 1000));
    viewer.open(dir.filePath(QStringLiteral("p00.png")));
    viewer.newLogMessages();
    // Turns over the gallery's viewport and the status bar, in both directions, must leave the
    // picture's zoom at its 0.5 fit.
    sendWheel(viewer.form->ScrollBox1->viewport(), QPoint(0, -120));
    sendWheel(viewer.form->ScrollBox1->viewport(), QPoint(0, 120));
    sendWheel(viewer.form->StatusBar1, QPoint(0, 120));
    // The gallery may write its own lines, so only the viewer's lines are required to be empty.
    QCOMPARE(viewerLines(viewer.newLogMessages()), QStringList());
    QCOMPARE(viewer.form->state().Zoom, 0.5);
}

void TestViewerWindow::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QStringList>("opened"); // the picture the key opens from b.png, if any
    QTest::addColumn<int>("index"); // where the position ends

    const QStringList none;
    const QStringList a = { QStringLiteral("a.png") };
    const QStringList c = { QStringLiteral("c.png") };
    // Left and Right step from b.png at index 1, whether or not Ctrl, Shift or Alt is held.
    QTest::newRow("Right") << int(Qt::Key_Right) << Qt::KeyboardModifiers() << c << 2;
    QTest::newRow("Left") << int(Qt::Key_Left) << Qt::KeyboardModifiers() << a << 0;
    QTest::newRow("Ctrl+Right") << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                << c << 2;
    QTest::newRow("Shift+Left") << int(Qt::Key_Left) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                << a << 0;
    QTest::newRow("Alt+Right") << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::AltModifier) << c
                               << 2;
    // None of these keys steps: the position stays at 1 and nothing is loaded.
    for (const auto& [name, key] : std::initializer_list<std::pair<const char*, Qt::Key>> {
             { "Up", Qt::Key_Up }, { "Down", Qt::Key_Down }, { "PageUp", Qt::Key_PageUp },
             { "PageDown", Qt::Key_PageDown }, { "Home", Qt::Key_Home }, { "End", Qt::Key_End },
             { "Space", Qt::Key_Space }, { "Return", Qt::Key_Return } })
        QTest::newRow(name) << int(key) << Qt::KeyboardModifiers() << none << 1;
}

void TestViewerWindow::keys()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QStringList, opened);
    QFETCH(int, index);

    QTemporaryDir dir;
    const QStringList paths = writeThreePictures(dir.path());
    TestViewer viewer;
    // b.png is opened so that both Left and Right have a neighbour.
    QVERIFY(viewer.showAndOpen(paths.at(1)));

    press(viewer, Qt::Key(key), modifiers);
    QStringList loads;
    for (const QString& name : opened)
        loads.append(QStringLiteral("LoadImageFromFile: ") + dir.filePath(name));
    // The log begins with the load, or is empty when nothing opens.
    QCOMPARE(viewer.newLogMessages().mid(0, 1), loads);
    QCOMPARE(viewer.form->state().CurrentIndex, index);
    QCOMPARE(viewer.form->state().CurrentFile, paths.at(index));
    // Each picture the key opens adds one view to the count of 1 from the first open.
    QCOMPARE(viewer.form->state().ViewedCount, 1 + opened.size());
    QVERIFY(viewer.prompts->messages.isEmpty());
}

void TestViewerWindow::endOfList()
{
    QTemporaryDir dir;
    const QStringList abc = writeThreePictures(dir.path());
    const QString& first = abc.first();
    const QString& last = abc.last();
    QTemporaryDir single;
    const QString only = writePictureIn(single.path(), QStringLiteral("only.png"));

    TestViewer viewer;
    QVERIFY(viewer.showAndOpen(first));
    // Left at the first entry shows the end-of-list message. Nothing is loaded and the position
    // stays 0.
    press(viewer, Qt::Key_Left);
    QCOMPARE(viewer.prompts->messages, QStringList({ QStringLiteral("Конец списка") }));
    QCOMPARE(viewer.newLogMessages(), QStringList());
    QCOMPARE(viewer.form->state().CurrentIndex, 0);

    press(viewer, Qt::Key_Right);
    press(viewer, Qt::Key_Right);
    QCOMPARE(viewer.form->state().CurrentFile, last);
    viewer.newLogMessages();
    // Right at the last entry gives the same message, so the list is not circular.
    press(viewer, Qt::Key_Right); // no wrap to the first picture
    QCOMPARE(viewer.prompts->messages.size(), 2);
    QCOMPARE(viewer.prompts->messages.last(), QStringLiteral("Конец списка"));
    QCOMPARE(viewer.newLogMessages(), QStringList());
    QCOMPARE(viewer.form->state().CurrentIndex, 2);
    QCOMPARE(viewer.form->windowTitle(), kCaption + kDash + QStringLiteral("c.png (3/3)"));

    // With a single-entry list, both directions are at the end. The messages are cleared first, so
    // exactly two are counted.
    viewer.open(only);
    viewer.prompts->messages.clear();
    press(viewer, Qt::Key_Left);
    press(viewer, Qt::Key_Right);
    QCOMPARE(viewer.prompts->messages,
        QStringList({ QStringLiteral("Конец списка"), QStringLiteral("Конец списка") }));
    QCOMPARE(viewer.form->state().CurrentIndex, 0);
}

void TestViewerWindow::keysAfterInteraction()
{
    QTemporaryDir dir;
    QStringList paths;
    // Eight pictures leave room for the seven steps to the right below.
    for (const char* name :
        { "a.png", "b.png", "c.png", "d.png", "e.png", "f.png", "g.png", "h.png" })
        paths.append(writePictureIn(dir.path(), QString::fromLatin1(name)));
    TestViewer viewer;
    QVERIFY(viewer.show());
    QVERIFY(QTest::qWaitForWindowActive(viewer.form.get()));
    TForm1& form = *viewer.form;
    qint32 expected = 0;
    // Presses Right and reports whether the position moved on by exactly one from the last check.
    // Every interaction below is followed by one such step.
    const auto stepsRight = [&] {
        press(viewer, Qt::Key_Right);
        ++expected;
        return form.state().CurrentIndex == expected;
    };

    viewer.open(paths.first()); // from the open dialog
    QVERIFY(stepsRight());

    // After each click below, the arrow keys must still reach the window's handler, whichever
    // widget took the click.
    QTest::mouseClick(form.Image1, Qt::LeftButton);
    QVERIFY(stepsRight());

    QTest::mouseClick(form.StatusBar1, Qt::LeftButton);
    QVERIFY(stepsRight());

    QTest::mouseClick(form.Splitter1, Qt::LeftButton);
    QVERIFY(stepsRight());

    // A menu command that shows a message, answered by the test's prompt recorder.
    form.MenuItem4->trigger(); // a menu command that shows a message
    QVERIFY(stepsRight());

    // The menu is popped up and closed with Escape. QTRY_VERIFY polls until it is hidden, and only
    // then is the next key sent.
    form.MenuItem1->popup(form.mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitForWindowExposed(form.MenuItem1));
    QTest::keyClick(form.MenuItem1, Qt::Key_Escape);
    QTRY_VERIFY(!form.MenuItem1->isVisible());
    QVERIFY(stepsRight());

    // A click on the gallery column.
    QTest::mouseClick(form.ScrollBox1->viewport(), Qt::LeftButton, Qt::NoModifier,
        QPoint(
            form.ScrollBox1->viewport()->width() / 2, form.ScrollBox1->viewport()->height() - 2));
    expected = form.state().CurrentIndex;
    QVERIFY(expected >= 0);
    // Left must step one back from wherever the gallery click left the position.
    press(viewer, Qt::Key_Left);
    QCOMPARE(form.state().CurrentIndex, expected - 1);
}

void TestViewerWindow::keysAfterMessageBox()
{
    // With Qt's own message box: once it is closed, the arrow keys step again.
    QTemporaryDir dir;
    const QString a = writePictureIn(dir.path(), QStringLiteral("a.png"));
    const QString b = writePictureIn(dir.path(), QStringLiteral("b.png"));
    // A temporary home folder for this window alone, since it is built by hand instead of through
    // TestViewer.
    TempHome home;
    // Real Qt message boxes instead of the recorder, so a modal box runs its own event loop.
    auto prompts = std::make_unique<QtPrompts>();
    QtPrompts* boxes = prompts.get();
    // The window is made as the program makes it, with a as its command-line picture.
    std::unique_ptr<TForm1> form = createMainWindow(
        { QStringLiteral("lumikadr"), a }, std::move(prompts), RegionalSettings {});
    boxes->setParent(form.get());
    form->setWindowState(Qt::WindowNoState);
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // Polls until the command-line picture is the current file.
    QTRY_COMPARE(form->state().CurrentFile, a);

    QString shown;
    // The message box blocks inside keyClick. This timer, firing from the box's event loop every
    // 10 ms, records its text and presses Return to close it.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    closer.start();
    // Left at the first of two pictures raises the end-of-list box.
    QTest::keyClick(form->windowHandle(), Qt::Key_Left);
    closer.stop();
    QCOMPARE(shown, QStringLiteral("Конец списка"));

    // After the box is closed, Right must step to b, so focus has come back to the window.
    QTest::keyClick(form->windowHandle(), Qt::Key_Right);
    QCOMPARE(form->state().CurrentFile, b);
    QCOMPARE(form->state().CurrentIndex, 1);
}

void TestViewerWindow::heldKeyEndsAtRelease()
{
    // Right held for 0.6 s over pictures that take longer to open than the key repeats (each
    // decoded on the window's thread): the repeats that came while a picture opened are dropped,
    // so after the release at most one more step follows, the picture on show is as many steps
    // on as presses were taken, and every step is a whole load with all its lines.
    QTemporaryDir dir;
    constexpr int kRepeats = 60;
    constexpr int kRepeatMs = 10;
    // Only one picture is encoded: a 2000 × 1500 PNG that takes time to decode.
    const QString first = writeBytes(dir.filePath(QStringLiteral("p00.png")),
        encodedBytes(drawnPicture(QSize(2000, 1500), Texture::Photo, 3), "png"));
    QStringList paths { first };
    // kRepeats + 2 = 62 hard links give 63 list entries with the same bytes. The step count can
    // then never reach the end of the list.
    for (int i = 1; i <= kRepeats + 2; ++i) {
        paths.append(dir.filePath(QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0'))));
        QCOMPARE(::link(QFile::encodeName(first).constData(),
                     QFile::encodeName(paths.last()).constData()),
            0);
    }
    TestViewer viewer;
    // With the cache paused, no neighbour is decoded ahead. Every step decodes on the window's
    // thread.
    viewer.form->pictures().setPaused(true);
    QVERIFY(viewer.showAndOpen(first));

    const auto loads = [&viewer] {
        // Counts load lines in the raw log bytes. The count taken just before the release and the
        // final count give the steps after it.
        return viewer.home.logBytes().count(QByteArrayLiteral("] LoadImageFromFile: "));
    };
    const qsizetype loadsBefore = loads();
    // Stays −1 until the keyboard thread records the count just before the release.
    std::atomic<qsizetype> loadsAtRelease { -1 };
    std::atomic<bool> released { false };
    QInputDevice::primaryKeyboard(); // made here: the events made on the other thread name it
    // As the X server does: a press, then a repeat every kRepeatMs, each stamped with the time
    // it was made; then the release.
    std::thread keyboard([&] {
        TForm1* form = viewer.form.get();
        const auto post = [form](QEvent::Type type, bool repeat) {
            auto* event = new QKeyEvent(type, Qt::Key_Right, Qt::NoModifier, QString(), repeat);
            // Each event gets the steady clock's time in milliseconds at the moment it is made.
            // The window can then compare a repeat's time with when a load ended.
            event->setTimestamp(quint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                                            .count()));
            QCoreApplication::postEvent(form, event);
        };
        post(QEvent::KeyPress, false);
        for (int i = 0; i < kRepeats; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kRepeatMs));
            post(QEvent::KeyPress, true);
        }
        loadsAtRelease = loads();
        post(QEvent::KeyRelease, false);
        released = true;
    });
    // The main thread runs events in slices of at most 10 ms while the keyboard thread posts. The
    // loads happen here.
    while (!released)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    keyboard.join();
    // Handles whatever was posted last, the release included, before counting.
    QCoreApplication::processEvents();

    const qsizetype steps = loads() - loadsBefore;
    // At most one load may follow the release. Repeats left in the queue must not turn into
    // further steps.
    QVERIFY2(loads() - loadsAtRelease <= 1,
        qPrintable(QStringLiteral("%1 steps, %2 after the release")
                       .arg(steps)
                       .arg(loads() - loadsAtRelease)));
    QVERIFY(steps >= 1);
    // Starting from index 0, each load is one step, so the position equals the number of loads.
    QCOMPARE(viewer.form->state().CurrentIndex, steps);
    QCOMPARE(viewer.form->state().CurrentFile, paths.at(steps));
    QVERIFY(viewer.prompts->messages.isEmpty());
    const QStringList lines = viewerLines(viewer.newLogMessages());
    // Exactly five viewer lines per step, in load order. A load cut short would break the pattern.
    QCOMPARE(lines.size(), steps * 5);
    for (qsizetype step = 0; step < steps; ++step) {
        const QStringList load = lines.mid(step * 5, 5);
        // Step n opens the name at index n + 1 of the hard-linked list.
        QCOMPARE(load.at(0), QStringLiteral("LoadImageFromFile: ") + paths.at(step + 1));
        QVERIFY(load.at(1).startsWith(QLatin1String("CalculateFitZoom: Image=2000x1500")));
        QCOMPARE(load.at(2), kTitleRequest);
        QVERIFY(load.at(3).startsWith(QStringLiteral("Новый Caption: ")));
        QVERIFY(load.at(4).startsWith(QLatin1String("DisplayZoomedImage: ")));
    }
}

void TestViewerWindow::notListedPicture()
{
    QTemporaryDir gallery;
    writePictureIn(gallery.path(), QStringLiteral("a.png"));
    const QString b = writePictureIn(gallery.path(), QStringLiteral("b.png"));
    // The .tif extension is not listed, though the file sits in the gallery's folder. The list
    // stays a and b.
    const QString inGallery = writePictureIn(gallery.path(), QStringLiteral("scan.tif"));
    QTemporaryDir other;
    const QString c = writePictureIn(other.path(), QStringLiteral("c.png"));
    const QString elsewhere = writePictureIn(other.path(), QStringLiteral("scan.tiff"));
    QTemporaryDir lonely;
    const QString alone = writePictureIn(lonely.path(), QStringLiteral("only.tif"));

    TestViewer viewer;
    QVERIFY(viewer.showAndOpen(b));
    TForm1& form = *viewer.form;

    // In the gallery's folder: shown, and the previous position stays.
    viewer.open(inGallery);
    // The unlisted picture is shown while the position stays at b's index 1. The title therefore
    // shows (2/2).
    QCOMPARE(form.state().CurrentFile, inGallery);
    QCOMPARE(form.state().CurrentIndex, 1);
    QCOMPARE(form.windowTitle(), kCaption + kDash + QStringLiteral("scan.tif (2/2)"));

    // From another folder: the list is that folder's, without a position.
    viewer.open(elsewhere);
    QCOMPARE(form.state().FileList.value(), QStringList({ c }));
    QCOMPARE(form.state().CurrentIndex, -1);
    QCOMPARE(form.windowTitle(), kCaption + kDash + QStringLiteral("scan.tiff"));
    // With no position, the status line shows 0 out of the list's 1, and the title omits the
    // position.
    QCOMPARE(form.statusText(), QStringLiteral("Файл: 0/1 | Просмотрено: 3 | Масштаб: 100%"));
    QCOMPARE(form.Image1->pictureSize(), QSize(40, 30));
    viewer.newLogMessages();
    // With no position, neither arrow steps or logs, and no end-of-list message appears.
    press(viewer, Qt::Key_Right);
    press(viewer, Qt::Key_Left);
    QCOMPARE(viewer.newLogMessages(), QStringList());
    QVERIFY(viewer.prompts->messages.isEmpty());

    // In a folder without any listed picture.
    viewer.open(alone);
    QCOMPARE(form.state().FileList.value(), QStringList());
    QCOMPARE(form.state().CurrentIndex, -1);
    QCOMPARE(form.windowTitle(), kCaption + kDash + QStringLiteral("only.tif"));
    QCOMPARE(form.statusText(), QStringLiteral("Файл: 0/0 | Просмотрено: 4 | Масштаб: 100%"));
    QVERIFY(viewer.prompts->messages.isEmpty());
}

void TestViewerWindow::missingPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    // Three cases: a missing file, a folder named like a picture, and a file in a missing folder.
    QTest::newRow("missing file") << QStringLiteral("gone.png") << false;
    QTest::newRow("folder") << QStringLiteral("d.jpg") << true;
    QTest::newRow("missing folder") << QStringLiteral("nowhere/a.png") << false;
}

void TestViewerWindow::missingPath()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);

    QTemporaryDir dir;
    const QString good = writePictureIn(dir.path(), QStringLiteral("a.png"));
    QTemporaryDir other;
    const QString next = writePictureIn(other.path(), QStringLiteral("next.png"), QSize(30, 20));
    const QString path = other.filePath(name);
    if (folder)
        QVERIFY(QDir(other.path()).mkdir(name));

    TestViewer viewer;
    QVERIFY(viewer.showAndOpen(good));
    TForm1& form = *viewer.form;
    // Records the whole view, so a failed open can be required to change none of it.
    const ViewSnapshot before = viewer.view();

    viewer.open(path);
    // All three cases give the same not-found message with the full path. Only the load line is
    // logged.
    QCOMPARE(viewer.prompts->messages, QStringList({ QStringLiteral("Файл не найден: ") + path }));
    QCOMPARE(
        viewer.newLogMessages(), QStringList({ QStringLiteral("LoadImageFromFile: ") + path }));
    // The previous picture's folder list, position, file and view count all stay.
    QCOMPARE(form.state().FileList.value(), QStringList({ good }));
    QCOMPARE(form.state().CurrentIndex, 0);
    QCOMPARE(form.state().CurrentFile, good);
    QCOMPARE(form.state().ViewedCount, 1);
    QCOMPARE(viewer.view(), before);

    // Still usable.
    viewer.open(next);
    QCOMPARE(form.state().CurrentFile, next);
    QCOMPARE(form.Image1->pictureSize(), QSize(30, 20));
    QCOMPARE(form.windowTitle(), kCaption + kDash + QStringLiteral("next.png (1/1)"));
}

void TestViewerWindow::unreadablePicture_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason"); // as the message and the log give it

    // An empty file gets its own reason, apart from damaged content.
    QTest::newRow("empty file") << QStringLiteral("empty.jpg") << QByteArray()
                                << QStringLiteral("файл пуст");
    // 4096 random bytes under a .jpg name.
    QTest::newRow("random bytes") << QStringLiteral("noise.jpg") << noiseBytes(4096)
                                  << QStringLiteral("файл повреждён");
    // Plain text under a .png name.
    QTest::newRow("text named png")
        << QStringLiteral("note.png") << QByteArray("not a picture at all\n")
        << QStringLiteral("файл повреждён");
}

void TestViewerWindow::unreadablePicture()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);

    QTemporaryDir first;
    const QString before
        = writePictureIn(first.path(), QStringLiteral("before.png"), QSize(40, 30));
    QTemporaryDir dir;
    const QString path = writeBytes(dir.filePath(name), bytes);
    // "zz good.png" sorts after each bad file's name. The bad file is then at 0 and the good one
    // at 1.
    const QString good = writePictureIn(dir.path(), QStringLiteral("zz good.png"), QSize(30, 20));

    TestViewer viewer;
    QVERIFY(viewer.showAndOpen(before));
    TForm1& form = *viewer.form;
    ViewSnapshot expected = viewer.view();

    viewer.open(path);
    // The message and the error line give the same reason.
    QCOMPARE(viewer.prompts->messages, QStringList { QStringLiteral("Ошибка: ") + reason });
    QCOMPARE(viewer.newLogMessages(),
        QStringList({ QStringLiteral("LoadImageFromFile: ") + path,
            QStringLiteral("ОШИБКА LoadImageFromFile: ") + reason }));
    // The folder list already belongs to the new folder; title, view and view count still belong
    // to the previous picture.
    QCOMPARE(form.state().FileList.value(), QStringList({ path, good }));
    QCOMPARE(form.state().CurrentIndex, 0);
    expected.fileList = QStringList({ path, good });
    expected.currentIndex = 0;
    // Compared with the view before, only the list and the position differ.
    QCOMPARE(viewer.view(), expected);
    QCOMPARE(form.state().CurrentFile, before);
    QCOMPARE(form.state().ViewedCount, 1);
    QCOMPARE(form.Image1->pictureSize(), QSize(40, 30));
    QCOMPARE(form.state().OriginalBitmap.size(), QSize(40, 30));

    // Still usable: the arrow key moves on from the file's position.
    press(viewer, Qt::Key_Right);
    QCOMPARE(form.state().CurrentFile, good);
    QCOMPARE(form.state().CurrentIndex, 1);
    QCOMPARE(form.Image1->pictureSize(), QSize(30, 20));
    QCOMPARE(form.windowTitle(), kCaption + kDash + QStringLiteral("zz good.png (2/2)"));
}

void TestViewerWindow::pictureUnderAnotherExtensionOpens_data()
{
    // Each name carries PNG bytes under a .jpg or .BMP extension. The upper-case extension is
    // still listed.
    QTest::addColumn<QString>("name"); // of a PNG picture
    QTest::newRow("png named jpg") << QStringLiteral("real.jpg");
    QTest::newRow("png named bmp") << QStringLiteral("real.BMP");
}

void TestViewerWindow::pictureUnderAnotherExtensionOpens()
{
    QFETCH(QString, name);

    QTemporaryDir first;
    const QString before
        = writePictureIn(first.path(), QStringLiteral("before.png"), QSize(40, 30));
    QTemporaryDir dir;
    // Written as PNG whatever the name says. The content decides how it decodes, so no error is
    // expected.
    const QString path = writePictureIn(dir.path(), name, QSize(60, 50), Qt::green, "PNG");
    const QString good = writePictureIn(dir.path(), QStringLiteral("zz good.png"), QSize(30, 20));

    TestViewer viewer;
    QVERIFY(viewer.showAndOpen(before));
    TForm1& form = *viewer.form;

    viewer.open(path);
    QVERIFY(viewer.prompts->messages.isEmpty());
    QCOMPARE(form.state().FileList.value(), QStringList({ path, good }));
    QCOMPARE(form.state().CurrentIndex, 0);
    QCOMPARE(form.state().CurrentFile, path);
    QCOMPARE(form.Image1->pictureSize(), QSize(60, 50));
    QCOMPARE(form.windowTitle(), kCaption + kDash + name + QStringLiteral(" (1/2)"));
    // The earlier picture and this one make two views.
    QCOMPARE(form.state().ViewedCount, 2);

    // The arrow key moves on from the file's position.
    press(viewer, Qt::Key_Right);
    QCOMPARE(form.state().CurrentFile, good);
    QCOMPARE(form.state().CurrentIndex, 1);
    QCOMPARE(form.Image1->pictureSize(), QSize(30, 20));
    QCOMPARE(form.windowTitle(), kCaption + kDash + QStringLiteral("zz good.png (2/2)"));
}

void TestViewerWindow::neighbourDeleted()
{
    QTemporaryDir dir;
    const QStringList abc = writeThreePictures(dir.path());
    const QString& b = abc.at(1);
    TestViewer viewer;
    QVERIFY(viewer.showAndOpen(abc.first()));
    const ViewSnapshot before = viewer.view();
    // b is removed after the list was built, so the list still holds it.
    QVERIFY(QFile::remove(b));

    // Two presses, each retrying b: each gives the not-found message and a load line. Neither
    // moves the position off 0 or lists the folder again.
    for (int press_ = 0; press_ < 2; ++press_) {
        press(viewer, Qt::Key_Right);
        QCOMPARE(viewer.prompts->messages.last(), QStringLiteral("Файл не найден: ") + b);
        QCOMPARE(
            viewer.newLogMessages(), QStringList({ QStringLiteral("LoadImageFromFile: ") + b }));
        QCOMPARE(viewer.form->state().CurrentIndex, 0);
        QCOMPARE(viewer.form->state().FileList.value(), abc);
        QCOMPARE(viewer.view(), before);
    }
    // One message per press.
    QCOMPARE(viewer.prompts->messages.size(), 2);
    QCOMPARE(viewer.form->windowTitle(), kCaption + kDash + QStringLiteral("a.png (1/3)"));
}

void TestViewerWindow::entriesThatCannotOpenAreSteppedPast()
{
    // Between a.png and e.png: a name that is not UTF-8, a dangling link, a link loop and a
    // named pipe, all with picture extensions. None is listed, so Right goes from a to e.
    QTemporaryDir dir;
    const QString a = writePictureIn(dir.path(), QStringLiteral("a.png"));
    // A name whose bytes are not valid UTF-8, with a .png extension.
    const RawNamedFile latin1(dir.path(), "b\xe9.png", QFile::encodeName(a));
    // QFile::link(target, link): c.png points to gone.png, which does not exist.
    QVERIFY(QFile::link(
        dir.filePath(QStringLiteral("gone.png")), dir.filePath(QStringLiteral("c.png"))));
    // d1.png and d2.png point at each other, so neither resolves.
    QVERIFY(QFile::link(
        dir.filePath(QStringLiteral("d1.png")), dir.filePath(QStringLiteral("d2.png"))));
    QVERIFY(QFile::link(
        dir.filePath(QStringLiteral("d2.png")), dir.filePath(QStringLiteral("d1.png"))));
    // A named pipe under a picture extension. Opening it would wait for a writer.
    QVERIFY(
        ::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("d3.png"))).constData(), 0644) == 0);
    const QString e = writePictureIn(dir.path(), QStringLiteral("e.png"), QSize(30, 20));
    TestViewer viewer;
    QVERIFY(viewer.showAndOpen(a));
    // Only a and e are listed, so the position counts 1/2 and 2/2.
    QCOMPARE(viewer.form->state().FileList.value(), QStringList({ a, e }));
    QCOMPARE(viewer.form->windowTitle(), kCaption + kDash + QStringLiteral("a.png (1/2)"));

    // No message in either direction: the entries were never in the list, so nothing fails on the
    // way.
    press(viewer, Qt::Key_Right);
    QVERIFY(viewer.prompts->messages.isEmpty());
    QCOMPARE(viewer.form->state().CurrentFile, e);
    QCOMPARE(viewer.form->windowTitle(), kCaption + kDash + QStringLiteral("e.png (2/2)"));
    press(viewer, Qt::Key_Left);
    QVERIFY(viewer.prompts->messages.isEmpty());
    QCOMPARE(viewer.form->state().CurrentFile, a);
}

void TestViewerWindow::neighbourUndecodable()
{
    QTemporaryDir dir;
    const QString a = writePictureIn(dir.path(), QStringLiteral("a.png"));
    const QString b = writeBytes(dir.filePath(QStringLiteral("b.jpg")), "broken");
    const QString c = writePictureIn(dir.path(), QStringLiteral("c.png"), QSize(30, 20));
    TestViewer viewer;
    QVERIFY(viewer.showAndOpen(a));
    TForm1& form = *viewer.form;
    ViewSnapshot expected = viewer.view();

    // The step onto the undecodable b reports an error and moves the position to 1. The picture,
    // title and status still show a.
    press(viewer, Qt::Key_Right);
    QCOMPARE(viewer.prompts->messages.size(), 1);
    QVERIFY(viewer.prompts->messages.first().startsWith(QStringLiteral("Ошибка: ")));
    // Only the position moved on.
    expected.currentIndex = 1;
    QCOMPARE(viewer.view(), expected);
    QCOMPARE(form.state().CurrentIndex, 1);
    QCOMPARE(form.state().CurrentFile, a);
    QCOMPARE(form.windowTitle(), kCaption + kDash + QStringLiteral("a.png (1/3)"));
    // The status line still reads 1/3, matching the title, not the new position.
    QCOMPARE(form.statusText(), QStringLiteral("Файл: 1/3 | Просмотрено: 1 | Масштаб: 100%"));

    // The next Right goes from position 1 to c without a second message.
    press(viewer, Qt::Key_Right);
    QCOMPARE(form.state().CurrentIndex, 2);
    QCOMPARE(form.state().CurrentFile, c);
    QCOMPARE(form.Image1->pictureSize(), QSize(30, 20));
    QCOMPARE(form.windowTitle(), kCaption + kDash + QStringLiteral("c.png (3/3)"));
    QCOMPARE(viewer.prompts->messages.size(), 1);
    Q_UNUSED(b);
}

void TestViewerWindow::bareNameAtStart()
{
    // The first picture of the run named without a folder: the folder is not listed.
    QTemporaryDir dir;
    writePictureIn(dir.path(), QStringLiteral("a.png"));
    writePictureIn(dir.path(), QStringLiteral("b.png"));
    // Makes "a.png" resolve inside the temporary folder.
    CurrentFolder current(dir.path());
    TestViewer viewer;
    QVERIFY(viewer.showAndOpen(QStringLiteral("a.png")));
    TForm1& form = *viewer.form;
    QVERIFY(viewer.prompts->messages.isEmpty());
    QCOMPARE(form.state().CurrentFile, QStringLiteral("a.png"));
    // A bare name as the first picture leaves the list empty and the position at −1, though b.png
    // is in the same folder.
    QCOMPARE(form.state().FileList.value(), QStringList());
    QCOMPARE(form.state().CurrentIndex, -1);
    QCOMPARE(form.windowTitle(), kCaption + kDash + QStringLiteral("a.png"));
    QCOMPARE(form.statusText(), QStringLiteral("Файл: 0/0 | Просмотрено: 1 | Масштаб: 100%"));
    QCOMPARE(form.Image1->pictureSize(), QSize(40, 30));
    // Without a position, Right does nothing and shows no message.
    press(viewer, Qt::Key_Right);
    QCOMPARE(form.state().CurrentFile, QStringLiteral("a.png"));
    QVERIFY(viewer.prompts->messages.isEmpty());
}

void TestViewerWindow::bareNameAfterAnotherFolder()
{
    // Named without a folder after another folder's pictures: the current folder is listed,
    // with bare names.
    QTemporaryDir other;
    const QString elsewhere = writePictureIn(other.path(), QStringLiteral("x.png"));
    QTemporaryDir dir;
    writePictureIn(dir.path(), QStringLiteral("a.png"));
    writePictureIn(dir.path(), QStringLiteral("b.png"), QSize(30, 20));
    CurrentFolder current(dir.path());
    TestViewer viewer;
    // A picture from another folder is opened first, so the bare name comes later in the run.
    QVERIFY(viewer.showAndOpen(elsewhere));
    TForm1& form = *viewer.form;
    viewer.open(QStringLiteral("a.png"));
    // The list keeps the names as given, without a folder part.
    QCOMPARE(form.state().FileList.value(),
        QStringList({ QStringLiteral("a.png"), QStringLiteral("b.png") }));
    QCOMPARE(form.state().CurrentIndex, 0);
    QCOMPARE(form.windowTitle(), kCaption + kDash + QStringLiteral("a.png (1/2)"));
    press(viewer, Qt::Key_Right);
    // Stepping uses the bare name, resolved against the current folder.
    QCOMPARE(form.state().CurrentFile, QStringLiteral("b.png"));
    QCOMPARE(form.Image1->pictureSize(), QSize(30, 20));
    QVERIFY(viewer.prompts->messages.isEmpty());
}

void TestViewerWindow::relativePathWithFolder()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("pics")));
    // Writes into the subfolder pics, with a.png at 30 × 20 to tell it apart from b.png.
    writePictureIn(dir.path(), QStringLiteral("pics/a.png"), QSize(30, 20));
    writePictureIn(dir.path(), QStringLiteral("pics/b.png"));
    CurrentFolder current(dir.path());
    TestViewer viewer;
    QVERIFY(viewer.showAndOpen(QStringLiteral("pics/b.png")));
    TForm1& form = *viewer.form;
    // The relative prefix pics/ is kept in each listed name.
    QCOMPARE(form.state().FileList.value(),
        QStringList({ QStringLiteral("pics/a.png"), QStringLiteral("pics/b.png") }));
    QCOMPARE(form.state().CurrentIndex, 1);
    QCOMPARE(form.windowTitle(), kCaption + kDash + QStringLiteral("b.png (2/2)"));
    viewer.newLogMessages();
    press(viewer, Qt::Key_Left);
    // The load line names the relative path, not an absolute one.
    QCOMPARE(viewer.newLogMessages().value(0), QStringLiteral("LoadImageFromFile: pics/a.png"));
    QCOMPARE(form.Image1->pictureSize(), QSize(30, 20));
    QVERIFY(viewer.prompts->messages.isEmpty());
}

void TestViewerWindow::cyrillicNamesAndSpaces()
{
    QTemporaryDir root;
    // A folder name with Cyrillic letters and a space.
    const QString folder = root.filePath(QStringLiteral("Мои фото"));
    QVERIFY(QDir().mkpath(folder));
    const QString cat = writePictureIn(folder, QStringLiteral("Кот на окне.png"));
    const QString tree
        = writePictureIn(folder, QStringLiteral("ёлка 2.JPG"), QSize(30, 20), Qt::green, "JPEG");
    TestViewer viewer;
    QVERIFY(viewer.show());
    TForm1& form = *viewer.form;
    viewer.newLogMessages();
    viewer.open(cat);
    const QString title = kCaption + kDash + QStringLiteral("Кот на окне.png (1/2)");
    QCOMPARE(form.windowTitle(), title);
    const QStringList lines = viewer.newLogMessages();
    QCOMPARE(lines.value(0), QStringLiteral("LoadImageFromFile: ") + cat);
    QCOMPARE(lines.value(3), titleLines(title));
    QCOMPARE(form.state().FileList.value(), QStringList({ cat, tree }));
    press(viewer, Qt::Key_Right);
    QCOMPARE(form.windowTitle(), kCaption + kDash + QStringLiteral("ёлка 2.JPG (2/2)"));
    QCOMPARE(form.Image1->pictureSize(), QSize(30, 20));
    QVERIFY(viewer.prompts->messages.isEmpty());
    // The log is UTF-8.
    QVERIFY(viewer.home.logBytes().contains(QStringLiteral("Кот на окне.png").toUtf8()));
}

void TestViewerWindow::sameFileTwice()
{
    QTemporaryDir dir;
    const QString a = writePictureIn(dir.path(), QStringLiteral("a.png"), QSize(2000, 1000));
    const QString b = writePictureIn(dir.path(), QStringLiteral("b.png"));
    TestViewer viewer({ QStringLiteral("lumikadr") }, QSize(1000, 800));
    QVERIFY(viewer.showAndOpen(a));
    TForm1& form = *viewer.form;
    // Two notches in from the 0.5 fit: 0.605.
    viewer.wheel(2);
    // This name sorts before a.png. It is written after the list was built.
    writePictureIn(dir.path(), QStringLiteral("0 added later.png"));
    viewer.newLogMessages();

    viewer.open(a);
    QCOMPARE(form.state().ViewedCount, 2);
    // Reopening the file already on show keeps the old list. The new file is not added and a stays
    // at index 0.
    QCOMPARE(form.state().FileList.value(), QStringList({ a, b })); // not listed again
    QCOMPARE(form.state().CurrentIndex, 0);
    // The reopened picture returns to its 0.5 fit, not the 0.605 it was zoomed to.
    QCOMPARE(form.state().Zoom, 0.5);
    QCOMPARE(form.statusText(), QStringLiteral("Файл: 1/2 | Просмотрено: 2 | Масштаб: 50%"));
    const QStringList lines = viewerLines(viewer.newLogMessages());
    // A reopen writes the full five lines of a load, and adds one view.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.at(0), QStringLiteral("LoadImageFromFile: ") + a);
    QCOMPARE(lines.at(4), QStringLiteral("DisplayZoomedImage: Zoom=50.0%, Size=1000x500"));
}

// Stepping onto a neighbour decoded ahead shows what stepping onto it without that shows.
void TestViewerWindow::preloadedNeighbourShownAsWithout()
{
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 3; ++i)
        files.append(writeBytes(dir.filePath(QStringLiteral("p%1.jpg").arg(i)),
            jpegBytes(drawnPicture(QSize(900, 700), Texture::Photo, quint32(i + 1)))));

    struct Seen {
        QStringList log;
        ViewSnapshot view;
        QImage shown;
    };
    // False when the middle photo did not open.
    const auto stepOnce = [&files](bool preloaded, Seen& seen) {
        TestViewer viewer;
        // The cache is paused when preloading is off, so the cold run decodes p2 only when stepped
        // onto.
        viewer.form->pictures().setPaused(!preloaded);
        if (!viewer.showAndOpen(files[1]))
            return false;
        // Waits until pending work is done, so in the preloaded run p2 is already decoded.
        viewer.settle();
        viewer.newLogMessages();
        press(viewer, Qt::Key_Right);
        seen = { viewer.newLogMessages(), viewer.view(), viewer.form->Image1->displayedPicture() };
        return true;
    };
    Seen preloaded;
    Seen cold;
    QVERIFY(stepOnce(true, preloaded));
    QVERIFY(stepOnce(false, cold));
    // The log, view and pixels must be the same either way.
    QCOMPARE(preloaded.log, cold.log);
    QCOMPARE(preloaded.view, cold.view);
    QCOMPARE(preloaded.shown, cold.shown);
    QCOMPARE(preloaded.view.title, kCaption + kDash + QStringLiteral("p2.jpg (3/3)"));
}

void TestViewerWindow::neighbourChangedAfterPreload_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("messages"); // after the step; "<b>" stands for b's path
    QTest::addColumn<QColor>("shown");
    // A rewritten neighbour shows its new blue content, not the green decoded ahead. In the other
    // two rows the step fails and red a stays on show.
    QTest::newRow("rewritten") << QStringLiteral("rewrite") << QStringList() << QColor(Qt::blue);
    QTest::newRow("deleted") << QStringLiteral("delete")
                             << QStringList { QStringLiteral("Файл не найден: <b>") }
                             << QColor(Qt::red);
    QTest::newRow("undecodable from the start")
        << QStringLiteral("broken") << QStringList { QStringLiteral("Ошибка: файл повреждён") }
        << QColor(Qt::red);
}

void TestViewerWindow::neighbourChangedAfterPreload()
{
    QFETCH(QString, change);
    QFETCH(QStringList, messages);
    QFETCH(QColor, shown);
    QTemporaryDir dir;
    const QString a = writePictureIn(dir.path(), QStringLiteral("a.png"), QSize(40, 30), Qt::red);
    // In the broken row, b is six bytes of text from the start. Otherwise it is a green picture of
    // the same size as a.
    const QString b = change == QLatin1String("broken")
        ? writeBytes(dir.filePath(QStringLiteral("b.png")), "broken")
        : writePictureIn(dir.path(), QStringLiteral("b.png"), QSize(40, 30), Qt::green);
    TestViewer viewer;
    QVERIFY(viewer.showAndOpen(a));
    viewer.settle(); // b is decoded ahead by now
    QVERIFY(viewer.prompts->messages.isEmpty()); // a bad neighbour says nothing before it is shown

    // The new blue content is written after the decode ahead, then its modification time is pushed
    // 5 s past the old one.
    if (change == QLatin1String("rewrite")) {
        const QDateTime modified = QFileInfo(b).lastModified();
        writePictureIn(dir.path(), QStringLiteral("b.png"), QSize(40, 30), Qt::blue);
        QFile file(b); // a new modification time even on a coarse clock
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified.addSecs(5), QFileDevice::FileModificationTime));
    } else if (change == QLatin1String("delete")) {
        QVERIFY(QFile::remove(b));
    }
    // One step onto b, after the change.
    press(viewer, Qt::Key_Right);
    // The placeholder in the expected message is replaced with b's real path.
    QCOMPARE(viewer.prompts->messages, messages.replaceInStrings(QStringLiteral("<b>"), b));
    // (20, 15) is the middle of the 40 × 30 pictures: red for a, blue for the new b.
    QCOMPARE(viewer.form->Image1->displayedPicture().pixelColor(20, 15), shown);
}

void TestViewerWindow::previewDecode_data()
{
    QTest::addColumn<bool>("worker"); // the full resolution is decoded by the worker, or now
    QTest::newRow("decodes now") << false;
    QTest::newRow("waits for the decode") << true;
}

void TestViewerWindow::wheelAfterPreviewUsesFullResolution()
{
    QFETCH(bool, worker);
    PreviewOpened opened;
    QVERIFY(opened.open(worker));
    TestViewer& viewer = opened.viewer;
    // (1/3) × 1.1^5 ≈ 0.537: 2400 × 0.537 ≈ 1288 and 1800 × 0.537 ≈ 966, both larger than the 1200
    // × 900 preview.
    viewer.wheel(5); // 53.7 %: 1288 × 966, more than the preview's 1200 × 900
    const QSize displayed = zoomedSize(PreviewOpened::kSize, viewer.form->state().Zoom);
    QCOMPARE(displayed, QSize(1288, 966));
    // The shown pixels must equal a render of the full-resolution reference at 1288 × 966. An
    // enlarged preview would differ.
    QCOMPARE(viewer.form->Image1->displayedPicture(),
        opened.reference.render(displayed, QRect(QPoint(0, 0), displayed)));
}

void TestViewerWindow::rotateAfterPreviewUsesFullResolution()
{
    QFETCH(bool, worker);
    PreviewOpened opened;
    QVERIFY(opened.open(worker));
    // The fitted view rendered from the full-resolution reference at 800 × 600.
    const QImage fitted = opened.reference.render(QSize(800, 600), QRect(0, 0, 800, 600));
    opened.viewer.form->MenuItem6->trigger();
    // After the rotate command, the stored picture must be exactly that 800 × 600 render turned
    // clockwise, with no preview pixels in it.
    QCOMPARE(opened.viewer.form->state().OriginalBitmap, rotatedClockwise(fitted));
}

void TestViewerWindow::saveAfterPreviewUsesFullResolution()
{
    QFETCH(bool, worker);
    PreviewOpened opened;
    QVERIFY(opened.open(worker));
    TestViewer& viewer = opened.viewer;
    const QString saved = opened.dir.filePath(QStringLiteral("saved.bmp"));
    // The recorder answers the save dialog with this path.
    viewer.prompts->saveAnswers.push_back(saved);
    viewer.form->MenuItem3->trigger();
    QCOMPARE(viewer.prompts->messages, QStringList({ QStringLiteral("✓ Сохранено") }));
    // The saved BMP must equal the 800 × 600 render of the full-resolution reference.
    QCOMPARE(QImage(saved).convertToFormat(QImage::Format_RGB32),
        opened.reference.render(QSize(800, 600), QRect(0, 0, 800, 600)));
}

// Closing the window while a neighbour decodes stops that decode instead of waiting for it.
void TestViewerWindow::quitDuringPreload()
{
    QTemporaryDir dir;
    const QString a = writePictureIn(dir.path(), QStringLiteral("a.png"));
    const QString b = writeBytes(dir.filePath(QStringLiteral("b.png")),
        encodedBytes(drawnPicture(QSize(3000, 2500), Texture::Photo, 7), "png"));
    // One decode of b in this process sets the scale for the closing time below.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!loadPicture(b).image.isNull());
    const qint64 decodeMs = timer.elapsed();

    TestViewer viewer;
    QVERIFY(viewer.show());
    viewer.open(a); // b starts decoding ahead
    // A short wait so the decode ahead has started, not merely been queued.
    QTest::qWait(10);
    timer.restart();
    // Destroying the window is the close. Timing it gives how long the shutdown waited.
    viewer.form.reset();
    const qint64 closeMs = timer.elapsed();
    // Closing must take under a quarter of a decode, so the decode ahead was stopped instead of
    // finished.
    QVERIFY2(closeMs < decodeMs / 4,
        qPrintable(
            QStringLiteral("closing took %1 ms, a decode %2 ms").arg(closeMs).arg(decodeMs)));
    // The exit line is the last thing written to the log.
    QCOMPARE(viewer.home.logMessages().last(), QStringLiteral("=== ВЫХОД ==="));
}

// Neighbours replaced by named pipes after the folder was listed: their decodes ahead never wait
// for a writer, so closing the window ends the program at once.
void TestViewerWindow::quitWithPipesForNeighbours()
{
    QTemporaryDir dir;
    const QStringList abc = writeThreePictures(dir.path());
    const QStringList neighbours = { abc.at(0), abc.at(2) };
    TestViewer viewer;
    viewer.form->pictures().setPaused(true); // the neighbours are decoded once they are pipes
    QVERIFY(viewer.showAndOpen(abc.at(1)));
    QCoreApplication::processEvents(); // their decodes are queued
    // Each neighbour is replaced by a named pipe under the same name, after the list and queue
    // already hold it.
    for (const QString& neighbour : neighbours) {
        QVERIFY(QFile::remove(neighbour));
        QVERIFY(::mkfifo(QFile::encodeName(neighbour).constData(), 0644) == 0);
    }
    // Given 10 seconds. If it had to rescue a pipe, closing was stuck waiting on one, as the
    // failure message below says.
    const PipeRescuer rescuer(neighbours, std::chrono::seconds(10));
    // Resuming the cache starts the queued decodes on the pipes.
    viewer.form->pictures().setPaused(false);
    QTest::qWait(100);
    viewer.form.reset();
    QVERIFY2(!rescuer.rescued(), "closing waited for a named pipe");
    QCOMPARE(viewer.home.logMessages().last(), QStringLiteral("=== ВЫХОД ==="));
}

// The centring rule's offset for the picture on show in an area of `area`.
QPoint centredOffset(const TForm1& form, QSize area)
{
    // The integer division truncates toward zero: (1000 − 1464)/2 = −232 and (800 − 1171)/2 =
    // −185.
    const QSize shown = form.Image1->pictureSize();
    return { (area.width() - shown.width()) / 2, (area.height() - shown.height()) / 2 };
}

void TestViewerWindow::dragThenWheelKeepsMiddle()
{
    QTemporaryDir dir;
    const QString path = writePictureIn(dir.path(), QStringLiteral("a.png"), QSize(2000, 1600));
    TestViewer viewer({ QStringLiteral("lumikadr") }, QSize(1000, 800));
    QVERIFY(viewer.showAndOpen(path));
    TForm1& form = *viewer.form;
    // 0.5 × 1.1^4 ≈ 0.732: 2000 × 0.732 ≈ 1464 and 1600 × 0.732 ≈ 1171.
    viewer.wheel(4); // 1464 × 1171: larger than the area both ways
    QCOMPARE(form.Image1->pictureSize(), QSize(1464, 1171));
    QCOMPARE(form.Image1->pictureOffset(), QPoint(-232, -185));
    ViewSnapshot expected = viewer.view();
    viewer.newLogMessages();

    // Drags from (500, 400) through (420, 350) to (380, 340), moving (−120, −60) in all.
    dragMouse(form.Image1, QPoint(500, 400), { QPoint(420, 350), QPoint(380, 340) });
    // −232 − 120 = −352 and −185 − 60 = −245.
    QCOMPARE(form.Image1->pictureOffset(), QPoint(-352, -245));
    // A drag writes nothing and changes nothing else: not the zoom, not the status line.
    QVERIFY(viewer.newLogMessages().isEmpty());
    expected.offset = QPoint(-352, -245);
    QCOMPARE(viewer.view(), expected);
    // The drag leaves the zoom at four steps in from the fit.
    QCOMPARE(form.state().Zoom, 0.5 * 1.1 * 1.1 * 1.1 * 1.1);

    // The picture point at the middle of the area, in working-copy pixels, stays there (to
    // within the rounding of a step, under one working-copy pixel here) through wheel steps.
    const auto middle = [&form] {
        const QPoint offset = form.Image1->pictureOffset();
        const QSize shown = form.Image1->pictureSize();
        return QPointF((500.0 - offset.x()) * 2000 / shown.width(),
            (400.0 - offset.y()) * 1600 / shown.height());
    };
    const QPointF first = middle();
    QPointF before = first;
    // In, out, out, in, in, in: a net two steps in. Each step may move the middle by less than one
    // pixel.
    for (const int notch : { 1, -1, -1, 1, 1, 1 }) {
        viewer.wheel(notch);
        const QPointF after = middle();
        QVERIFY2(qAbs(after.x() - before.x()) < 1.0 && qAbs(after.y() - before.y()) < 1.0,
            qPrintable(QStringLiteral("%1,%2 after %3,%4")
                           .arg(after.x())
                           .arg(after.y())
                           .arg(before.x())
                           .arg(before.y())));
        before = after;
    }
    // Across all six steps, the drift stays under two pixels in each direction.
    QVERIFY(qAbs(before.x() - first.x()) < 2.0 && qAbs(before.y() - first.y()) < 2.0);
    // The wheel keeps the dragged position; it does not snap back to the centring rule.
    QVERIFY(form.Image1->pictureOffset() != centredOffset(form, QSize(1000, 800)));
    QCOMPARE(viewer.newLogMessages().size(), 6); // the render lines, as without a drag
}

void TestViewerWindow::newPictureStartsCentred_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("index"); // the position afterwards
    // Rotate, mirror and reopening a stay at position 0. Right moves to b at 1.
    QTest::newRow("rotate") << QStringLiteral("rotate") << 0;
    QTest::newRow("mirror") << QStringLiteral("mirror") << 0;
    QTest::newRow("open") << QStringLiteral("open") << 0;
    QTest::newRow("Right") << QStringLiteral("Right") << 1;
}

void TestViewerWindow::newPictureStartsCentred()
{
    // After a drag, the next picture (or the turned one) zoomed in again sits as the centring
    // rule puts it, not where the dragged one was; and the keys still step after the drag.
    QFETCH(QString, how);
    QFETCH(int, index);
    QTemporaryDir dir;
    const QString a
        = writePictureIn(dir.path(), QStringLiteral("a.png"), QSize(2000, 1600), Qt::blue);
    writePictureIn(dir.path(), QStringLiteral("b.png"), QSize(2000, 1600), Qt::green);
    TestViewer viewer({ QStringLiteral("lumikadr") }, QSize(1000, 800));
    QVERIFY(viewer.showAndOpen(a));
    TForm1& form = *viewer.form;
    viewer.wheel(4);
    // Drags by (−200, −100), so the offset leaves the centred one.
    dragMouse(form.Image1, QPoint(500, 400), { QPoint(300, 300) });
    QVERIFY(form.Image1->pictureOffset() != centredOffset(form, QSize(1000, 800)));

    // The mirror action is looked up by object name, since it is not a named member here.
    if (how == QLatin1String("rotate"))
        form.MenuItem6->trigger();
    else if (how == QLatin1String("mirror"))
        form.findChild<QAction*>(QStringLiteral("MenuItemFlip"))->trigger();
    else if (how == QLatin1String("open"))
        viewer.open(a);
    else
        press(viewer, Qt::Key_Right);
    // Each way resets the zoom to the new fit and the offset to the centred one.
    QCOMPARE(form.state().Zoom, form.state().MinZoomToFit);
    QCOMPARE(form.Image1->pictureOffset(), centredOffset(form, QSize(1000, 800)));
    viewer.wheel(4);
    // The rotated 1600 × 2000 picture fits at 0.4. Four notches give 0.4 × 1.464 ≈ 0.586, about
    // 937 × 1171, still taller than 800. The unrotated case gives 1464 × 1171.
    QVERIFY(form.Image1->pictureSize().height() > 800); // the turned picture is narrower
    // Even zoomed in again, the offset follows the centring rule, not the earlier drag.
    QCOMPARE(form.Image1->pictureOffset(), centredOffset(form, QSize(1000, 800)));
    QCOMPARE(form.state().CurrentIndex, index);
}

// Builds the application object and runs every private slot as a test, with its _data rows where
// there are any.
QTEST_MAIN(TestViewerWindow)
#include "tst_viewer_window.moc"
