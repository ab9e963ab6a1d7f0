// The commands beyond the menu: the image area's context menu, full screen, the slideshow, 100 %
// and fit, copying the picture, showing its folder and the touchpad pinch; and the normal
// window's keys, which stay Left and Right alone.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/splitter_bar.h"
#include "tests/support/test_support.h"
#include "viewer/image_area.h"

using namespace std::chrono_literals;

namespace {

// A key pressed on the keyboard: delivered to whatever holds the focus in the window.
void press(TestViewer& viewer, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Sent to the window handle rather than to a widget, so the key takes the window's own path to
    // the focus widget and any shortcut, as a real key press would.
    QTest::keyClick(viewer.form->windowHandle(), key, modifiers);
}

// A right click over the middle of the image area, as the platform reports it.
void rightClick(QWidget* widget)
{
    // The middle of the widget in its own coordinates; a 1000 × 800 area gives (500, 400). The
    // event needs both the local and the global position.
    const QPoint at(widget->width() / 2, widget->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    // sendEvent delivers synchronously, so whatever the widget does with the click, such as asking
    // for its menu, has been started when this returns.
    QCoreApplication::sendEvent(widget, &event);
}

// The captions of the items the menu shows, in order, "-" for a separator.
QStringList shownItems(const QMenu* menu)
{
    QStringList items;
    for (const QAction* action : menu->actions()) {
        // Hidden actions are skipped, so the list is what the open menu draws, not every action it
        // holds.
        if (action->isVisible())
            items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return items;
}

// The enabled state of the menu's shown items, in order, separators left out.
QList<bool> enabledItems(const QMenu* menu)
{
    QList<bool> enabled;
    for (const QAction* action : menu->actions()) {
        // With separators left out, this list lines up with the captions minus their "-" entries;
        // the eight shown items with two separators give six booleans, as the rows of
        // contextMenu_data hold.
        if (action->isVisible() && !action->isSeparator())
            enabled.append(action->isEnabled());
    }
    return enabled;
}

// Sends a pinch over the middle of `widget`: its beginning, one zoom gesture per delta (the
// scale multiplied by 1 + delta) and its end.
void pinch(QWidget* widget, const QList<double>& deltas)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    // The event carries the global position as well, and a widget may read either one.
    const QPointF global = widget->mapToGlobal(at);
    const auto send = [&](Qt::NativeGestureType type, double value) {
        // Two fingers, the same point as local and scene position, and `value` as the scale
        // change; the delta point is left at zero.
        QNativeGestureEvent event(
            type, QPointingDevice::primaryPointingDevice(), 2, at, at, global, value, QPointF());
        QCoreApplication::sendEvent(widget, &event);
    };
    // The begin and end gestures carry no scale change; they only bracket the zoom gestures, so
    // the receiver can tell one pinch from the next.
    send(Qt::BeginNativeGesture, 0);
    for (const double delta : deltas)
        send(Qt::ZoomNativeGesture, delta);
    send(Qt::EndNativeGesture, 0);
}

// What the full-screen mode changes of the window's layout, compared with == before and after.
struct Layout {
    // Compared as a whole, so full screen must set it to Qt::WindowFullScreen alone, and leaving
    // must restore the maximized state exactly.
    Qt::WindowStates state;
    bool menuBar = false;
    bool statusBar = false;
    bool gallery = false;
    bool splitter = false;
    bool galleryVisible = false; // the viewer's own record
    // The caption of the gallery command; full screen must leave it as it was, together with
    // GalleryVisible.
    QString galleryCaption;
    QSize area;
    QColor background;

    // The defaulted comparison checks every field in declaration order, which lets QCOMPARE take
    // two Layout values directly.
    bool operator==(const Layout&) const = default;
};

// QCOMPARE finds this overload by argument-dependent lookup and prints both sides on a mismatch,
// in one line per Layout.
char* toString(const Layout& layout)
{
    const QString text = QStringLiteral("state %1, menu %2, status %3, gallery %4/%5/%6 \"%7\", "
                                        "area %8x%9, background %10")
                             .arg(int(layout.state))
                             .arg(layout.menuBar)
                             .arg(layout.statusBar)
                             .arg(layout.gallery)
                             .arg(layout.splitter)
                             .arg(layout.galleryVisible)
                             .arg(layout.galleryCaption)
                             .arg(layout.area.width())
                             .arg(layout.area.height())
                             .arg(layout.background.name());
    // QTest takes ownership of the returned buffer and frees it with delete[], which is why it
    // comes from qstrdup and not from a temporary QByteArray.
    return qstrdup(text.toUtf8().constData());
}

// The log lines written from now until there are at least `count` of them (or time is up).
QStringList awaitLines(TestViewer& viewer, qsizetype count)
{
    // Lines already written before the wait count toward `count`.
    QStringList lines = viewer.newLogMessages();
    // The lambda adds each new batch before testing the size. The wait's result is dropped: on
    // timeout, by default after five seconds, the lines gathered so far are returned, and the
    // caller's comparison reports what is missing.
    static_cast<void>(
        QTest::qWaitFor([&] { return (lines += viewer.newLogMessages()).size() >= count; }));
    return lines;
}

Layout layoutOf(const TForm1& form)
{
    // Braced initialization follows the field order of Layout, so a reordered or added field must
    // be matched here.
    return { form.windowState(), form.MainMenu1->isVisible(), form.StatusBar1->isVisible(),
        form.ScrollBox1->isVisible(), form.Splitter1->isVisible(), form.state().GalleryVisible,
        form.MenuItemToggleGallery->text(), form.Image1->size(),
        form.Image1->palette().color(QPalette::Window) };
}

// The lines a re-fit to an area of `area` (device pixels) writes for a picture of `picture`.
QStringList refitLines(QSize picture, QSize area)
{
    // Never above 1, so a picture smaller than the area is not enlarged. For 2000 × 1000 in 1920 ×
    // 1080: min(1, 0.96, 1.08) = 0.96.
    const double fit = std::min(
        { 1.0, double(area.width()) / picture.width(), double(area.height()) / picture.height() });
    // Rounded to whole pixels: 2000 × 0.96 and 1000 × 0.96 give 1920 × 960.
    const QSize shown(qRound(picture.width() * fit), qRound(picture.height() * fit));
    // The viewer writes two lines per fit. The first shows the ratio with two decimals
    // ("MinZoom=0.96"), the second the percentage with one ("Zoom=96.0%") and the shown size.
    return { QStringLiteral("CalculateFitZoom: Image=%1x%2, Available=%3x%4, MinZoom=%5")
                 .arg(picture.width())
                 .arg(picture.height())
                 .arg(area.width())
                 .arg(area.height())
                 .arg(fit, 0, 'f', 2),
        QStringLiteral("DisplayZoomedImage: Zoom=%1%, Size=%2x%3")
            .arg(fit * 100, 0, 'f', 1)
            .arg(shown.width())
            .arg(shown.height()) };
}

// The viewer's own log lines, without those of the gallery that follow each load.
QStringList viewerLines(const QStringList& lines)
{
    QStringList kept;
    for (const QString& line : lines) {
        // The ASCII prefix fits a QLatin1String; the other holds Cyrillic text that Latin-1 cannot
        // encode, so it is a QStringLiteral.
        if (!line.startsWith(QLatin1String("BuildThumbnailGallery"))
            && !line.startsWith(QStringLiteral("✓ Галерея")))
            kept.append(line);
    }
    return kept;
}

// Four pictures a to d, 2000 × 1000, in `folder`.
QStringList writeFourPictures(const QString& folder)
{
    QStringList paths;
    // The names sort a to d, so the tests use an index into `paths` as the viewer's CurrentIndex
    // for the same file.
    for (const char* name : { "a.png", "b.png", "c.png", "d.png" })
        paths.append(writePictureIn(folder, QLatin1String(name), QSize(2000, 1000)));
    return paths;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// of the same name, which then runs once per row.
class TestModes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void otherKeysDoNothingInTheWindow_data();
    void otherKeysDoNothingInTheWindow();
    void contextMenu_data();
    void contextMenu();
    void contextMenuOnlyOverTheImageArea();
    void fullScreenInAndOut_data();
    void fullScreenInAndOut();
    void keysInFullScreen();
    void slideshowStepsToTheEnd();
    void slideshowStopsOnInput_data();
    void slideshowStopsOnInput();
    void slideshowWaitsForMessageBox();
    void slideshowInterval();
    void zoom100AndFit();
    void zoom100KeepsThePointInTheMiddle();
    void copyPutsThePictureOnTheClipboard();
    void showInFolder();
    void pinchIsWheelSteps_data();
    void pinchIsWheelSteps();
};

void TestModes::otherKeysDoNothingInTheWindow_data()
{
    // Keys are stored as int and cast back to Qt::Key when pressed.
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    const auto none = Qt::KeyboardModifiers();
    // Each row is a key or chord that is plausible for a viewer command; in the normal window none
    // of them may log anything, change the view, the layout or the clipboard, start a mode, or
    // show a message.
    QTest::newRow("F11") << int(Qt::Key_F11) << none;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << none;
    QTest::newRow("Home") << int(Qt::Key_Home) << none;
    QTest::newRow("End") << int(Qt::Key_End) << none;
    QTest::newRow("plus") << int(Qt::Key_Plus) << none;
    QTest::newRow("minus") << int(Qt::Key_Minus) << none;
    QTest::newRow("equal") << int(Qt::Key_Equal) << none;
    QTest::newRow("0") << int(Qt::Key_0) << none;
    QTest::newRow("1") << int(Qt::Key_1) << none;
    QTest::newRow("F") << int(Qt::Key_F) << none;
    QTest::newRow("Space") << int(Qt::Key_Space) << none;
    QTest::newRow("Return") << int(Qt::Key_Return) << none;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << none;
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Ctrl+0") << int(Qt::Key_0) << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Alt+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::AltModifier);
}

void TestModes::otherKeysDoNothingInTheWindow()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QTemporaryDir dir;
    const QStringList paths = writeThreePictures(dir.path());
    // With an empty size the image area takes what the window's layout gives it, as in the
    // program.
    TestViewer viewer({ QStringLiteral("lumikadr") }, QSize());
    QVERIFY(viewer.showAndOpen(paths.at(1)));
    // Two notches move the view off the fit, so a key that reset the zoom or jumped to a picture
    // would show up in the snapshot.
    viewer.wheel(2);
    // The wheel's lines are drained, so only what the key itself writes is compared.
    viewer.newLogMessages();
    const ViewSnapshot before = viewer.view();
    const Layout layout = layoutOf(*viewer.form);
    // With an empty clipboard, a copy made by Ctrl+C would leave a non-null image behind.
    QGuiApplication::clipboard()->clear();

    press(viewer, Qt::Key(key), modifiers);
    // A short wait lets any queued or posted reaction to the key happen before the checks.
    QTest::qWait(20);
    QCOMPARE(viewer.newLogMessages(), QStringList());
    QCOMPARE(viewer.view(), before);
    QCOMPARE(layoutOf(*viewer.form), layout);
    QVERIFY(!viewer.form->inFullScreen());
    QVERIFY(!viewer.form->slideshowRunning());
    QVERIFY(QGuiApplication::clipboard()->image().isNull());
    QVERIFY(viewer.prompts->messages.isEmpty());
}

void TestModes::contextMenu_data()
{
    QTest::addColumn<int>("open"); // which of a to d is on show; -1 for none
    QTest::addColumn<QList<bool>>("enabled");
    // Without a picture every command is disabled; the menu still opens with all its items.
    QTest::newRow("no picture") << -1 << QList<bool> { false, false, false, false, false, false };
    QTest::newRow("first picture") << 0 << QList<bool> { true, true, true, true, true, true };
    // Nothing to step to: the slideshow could not show anything.
    QTest::newRow("last picture") << 3 << QList<bool> { true, false, true, true, true, true };
}

void TestModes::contextMenu()
{
    QFETCH(int, open);
    QFETCH(QList<bool>, enabled);
    QTemporaryDir dir;
    const QStringList paths = writeFourPictures(dir.path());
    TestViewer viewer;
    QVERIFY(viewer.show());
    // open == -1 leaves the viewer empty.
    if (open >= 0)
        viewer.open(paths.at(open));
    // Drained so that the later comparison sees only what the menu writes.
    viewer.newLogMessages();
    const ViewSnapshot before = viewer.view();

    rightClick(viewer.form->Image1);
    QMenu* menu = viewer.form->PopupMenu1;
    // The menu may appear after the event returns, so the test waits until its window is exposed
    // before reading its items.
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QCOMPARE(shownItems(menu),
        QStringList({ QStringLiteral("Во весь экран"), QStringLiteral("Слайд-шоу"),
            QStringLiteral("-"), QStringLiteral("Масштаб 100 %"), QStringLiteral("По размеру окна"),
            QStringLiteral("-"), QStringLiteral("Копировать изображение"),
            QStringLiteral("Открыть папку с файлом") }));
    QCOMPARE(enabledItems(menu), enabled);
    // Escape closes the menu without choosing an item.
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    // Opening the menu and leaving it changes nothing.
    QCOMPARE(viewer.newLogMessages(), QStringList());
    QCOMPARE(viewer.view(), before);
    if (open >= 0) {
        press(viewer, Qt::Key_Left);
        // The arrow key must still reach the viewer after the menu closes. From d (3), Left goes
        // to c (2); from a (0) there is nothing before, and max keeps the expected index at 0.
        QCOMPARE(viewer.form->state().CurrentIndex, std::max(0, open - 1));
    }
}

void TestModes::contextMenuOnlyOverTheImageArea()
{
    QTemporaryDir dir;
    const QStringList paths = writeFourPictures(dir.path());
    TestViewer viewer;
    QVERIFY(viewer.showAndOpen(paths.at(0)));
    // The gallery's viewport, the status bar and the menu bar are all outside the image area; a
    // right click on any of them must not open the menu.
    rightClick(viewer.form->ScrollBox1->viewport());
    rightClick(viewer.form->StatusBar1);
    rightClick(viewer.form->MainMenu1);
    QTest::qWait(20);
    QVERIFY(!viewer.form->PopupMenu1->isVisible());
    // No other popup may open in its place.
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
}

void TestModes::fullScreenInAndOut_data()
{
    QTest::addColumn<bool>("galleryShown");
    // Each row enters one way and leaves another, covering each way of entering and of leaving at
    // least once.
    QTest::addColumn<QString>("enter"); // "double-click" or "menu"
    QTest::addColumn<QString>("leave"); // "double-click", "Escape" or "menu"
    QTest::newRow("double-click, double-click") << true << "double-click"
                                                << "double-click";
    QTest::newRow("menu, Escape") << true << "menu"
                                  << "Escape";
    QTest::newRow("gallery hidden, double-click, menu") << false << "double-click"
                                                        << "menu";
    QTest::newRow("gallery hidden, menu, Escape") << false << "menu"
                                                  << "Escape";
}

void TestModes::fullScreenInAndOut()
{
    QFETCH(bool, galleryShown);
    QFETCH(QString, enter);
    QFETCH(QString, leave);
    QTemporaryDir dir;
    const QStringList paths = writeFourPictures(dir.path());
    // The image area takes the size the window's layout gives it, as in the program.
    TestViewer viewer({ QStringLiteral("lumikadr") }, QSize());
    QVERIFY(viewer.showAndOpen(paths.at(1)));
    TForm1& form = *viewer.form;
    if (!galleryShown) {
        // The gallery is hidden through its command, so GalleryVisible and the caption both record
        // the choice.
        QVERIFY(viewer.trigger("MenuItemToggleGallery"));
        // The layout resizes the image area in posted events; they are handled before the window's
        // Layout is recorded.
        QCoreApplication::processEvents(); // the layout follows
    }
    // Three notches away from the fit, so that the refit on entering and on leaving each writes
    // lines that can be checked.
    viewer.wheel(3); // the zoom in the window is not the fit
    viewer.newLogMessages();
    const Layout window = layoutOf(form);
    // The window starts maximized, and leaving full screen must come back to that.
    QVERIFY(window.state.testFlag(Qt::WindowMaximized));
    const QString title = form.windowTitle();
    // QVERIFY inside the lambda returns from the lambda alone; the checks after each call catch a
    // toggle that failed.
    const auto toggle = [&](const QString& how) {
        if (how == QLatin1String("double-click"))
            QTest::mouseDClick(form.Image1, Qt::LeftButton);
        else if (how == QLatin1String("Escape"))
            press(viewer, Qt::Key_Escape);
        else
            QVERIFY(viewer.trigger("PopupItemFullScreen"));
    };

    toggle(enter);
    QVERIFY(form.inFullScreen());
    const QSize screen = form.screen()->geometry().size();
    // The window takes the screen's size asynchronously, so the test polls until the image area
    // has it.
    QTRY_COMPARE(form.Image1->size(), screen);
    // Full screen hides the menu bar, status bar, gallery and splitter and paints black.
    // GalleryVisible and the caption keep the user's choice, which lets leaving restore the
    // gallery as it was.
    QCOMPARE(layoutOf(form),
        (Layout { Qt::WindowFullScreen, false, false, false, false, galleryShown,
            window.galleryCaption, screen, Qt::black }));
    // Fitted to the screen by the same rule, with the same lines as any fit.
    const QSize area = form.Image1->availableSize();
    QCOMPARE(viewer.newLogMessages(), refitLines(QSize(2000, 1000), area));
    QCOMPARE(form.state().Zoom, form.state().MinZoomToFit);
    // Centred with integer division: the free space on each side is halved, rounded toward zero.
    QCOMPARE(form.Image1->pictureOffset(),
        QPoint((area.width() - form.Image1->pictureSize().width()) / 2,
            (area.height() - form.Image1->pictureSize().height()) / 2));
    QCOMPARE(form.windowTitle(), title);
    const QImage shown = form.Image1->grab().toImage();
    // The corner lies outside the fitted picture, on the background.
    QCOMPARE(shown.pixelColor(0, 0), QColor(Qt::black));
    // The centre lies on the fitted picture.
    QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));

    toggle(leave);
    QVERIFY(!form.inFullScreen());
    // The window's return from full screen also arrives in steps, so the whole Layout is polled
    // until it equals the recorded one.
    QTRY_COMPARE(layoutOf(form), window);
    // The refit on leaving comes after the resize, so the test waits for its two lines.
    const QStringList refit = awaitLines(viewer, 2);
    QCOMPARE(refit, refitLines(QSize(2000, 1000), form.Image1->availableSize()));
    QCOMPARE(form.state().Zoom, form.state().MinZoomToFit);
    QCOMPARE(form.windowTitle(), title);
    // The background goes back to the window's palette colour, not black.
    QCOMPARE(
        form.Image1->grab().toImage().pixelColor(0, 0), form.palette().color(QPalette::Window));
    // The window works as before: the gallery's command and the keys.
    QVERIFY(viewer.trigger("MenuItemToggleGallery"));
    // The command flips the gallery from the state kept through full screen.
    QCOMPARE(form.ScrollBox1->isVisible(), !galleryShown);
    press(viewer, Qt::Key_Right);
    // From b (1), Right goes to c (2).
    QCOMPARE(form.state().CurrentIndex, 2);
    QVERIFY(viewer.prompts->messages.isEmpty());
}

void TestModes::keysInFullScreen()
{
    // Left and Right step as in the window, other keys do nothing, Escape leaves.
    QTemporaryDir dir;
    const QStringList paths = writeFourPictures(dir.path());
    TestViewer viewer({ QStringLiteral("lumikadr") }, QSize());
    QVERIFY(viewer.showAndOpen(paths.at(1)));
    TForm1& form = *viewer.form;
    QVERIFY(viewer.trigger("PopupItemFullScreen"));
    QTRY_COMPARE(form.Image1->size(), form.screen()->geometry().size());
    // The two fit lines of entering full screen are drained here.
    QCOMPARE(awaitLines(viewer, 2).size(), 2);
    const ViewSnapshot before = viewer.view();

    // None of these keys may act in full screen, not even F11.
    for (const Qt::Key key : { Qt::Key_F11, Qt::Key_Home, Qt::Key_Space, Qt::Key_Plus })
        press(viewer, key);
    QCOMPARE(viewer.newLogMessages(), QStringList());
    QCOMPARE(viewer.view(), before);
    QVERIFY(form.inFullScreen());

    press(viewer, Qt::Key_Right);
    // Gallery lines are filtered out; the viewer's first line for the step is the load of c.
    QCOMPARE(viewerLines(viewer.newLogMessages()).first(),
        QStringLiteral("LoadImageFromFile: ") + paths.at(2));
    QCOMPARE(form.state().CurrentIndex, 2);
    press(viewer, Qt::Key_Left);
    press(viewer, Qt::Key_Left);
    // From c, two presses reach a; the third finds nothing before it and shows the one "Конец
    // списка" message.
    press(viewer, Qt::Key_Left);
    QCOMPARE(viewer.prompts->messages, QStringList({ QStringLiteral("Конец списка") }));
    QCOMPARE(form.state().CurrentIndex, 0);
    viewer.newLogMessages();
    // The wheel still zooms in full screen: one notch writes one line and keeps the mode.
    viewer.wheel(1);
    QCOMPARE(viewer.newLogMessages().size(), 1);
    QVERIFY(form.inFullScreen());

    press(viewer, Qt::Key_Escape);
    QVERIFY(!form.inFullScreen());
    QTRY_VERIFY(form.MainMenu1->isVisible());
}

void TestModes::slideshowStepsToTheEnd()
{
    QTemporaryDir dir;
    const QStringList paths = writeFourPictures(dir.path());
    TestViewer viewer({ QStringLiteral("lumikadr") }, QSize());
    QVERIFY(viewer.showAndOpen(paths.at(0)));
    TForm1& form = *viewer.form;
    // The slideshow command also enters full screen.
    QVERIFY(viewer.trigger("PopupItemSlideshow"));
    QVERIFY(form.inFullScreen());
    QVERIFY(form.slideshowRunning());
    // Fitted to the screen first; then steps every 4 s, a second lasting 5 ms here.
    const QStringList fit = awaitLines(viewer, 2);
    QCOMPARE(fit, refitLines(QSize(2000, 1000), form.Image1->availableSize()));
    // At 5 ms a second the 4 s interval lasts 20 ms, so the three steps to d come quickly.
    form.setSlideshowSecond(5ms);
    // The slideshow stops by itself on the last picture.
    QTRY_VERIFY(!form.slideshowRunning());
    QCOMPARE(form.state().CurrentIndex, 3);
    QVERIFY(form.inFullScreen()); // it ends where it is
    QVERIFY(viewer.prompts->messages.isEmpty()); // without "Конец списка"
    // Gallery lines are dropped, because they may differ between the two runs.
    const QStringList slideshow = viewerLines(viewer.newLogMessages());

    // The same lines as the Right key in full screen gives.
    TestViewer stepped({ QStringLiteral("lumikadr") }, QSize());
    QVERIFY(stepped.showAndOpen(paths.at(0)));
    QVERIFY(stepped.trigger("PopupItemFullScreen"));
    QCOMPARE(awaitLines(stepped, 2).size(), 2);
    for (int i = 0; i < 3; ++i)
        press(stepped, Qt::Key_Right);
    QCOMPARE(slideshow, viewerLines(stepped.newLogMessages()));
    QCOMPARE(viewer.view(), stepped.view());
}

void TestModes::slideshowStopsOnInput_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("fullScreen"); // afterwards
    // Escape both stops the slideshow and leaves full screen; every other input only stops it.
    QTest::newRow("Escape") << "Escape" << false;
    QTest::newRow("Space") << "Space" << true;
    QTest::newRow("Right") << "Right" << true;
    QTest::newRow("Left") << "Left" << true;
    QTest::newRow("click") << "click" << true;
    QTest::newRow("menu") << "menu" << true;
}

void TestModes::slideshowStopsOnInput()
{
    QFETCH(QString, input);
    QFETCH(bool, fullScreen);
    QTemporaryDir dir;
    const QStringList paths = writeFourPictures(dir.path());
    TestViewer viewer({ QStringLiteral("lumikadr") }, QSize());
    QVERIFY(viewer.showAndOpen(paths.at(1)));
    TForm1& form = *viewer.form;
    QVERIFY(viewer.trigger("PopupItemSlideshow"));
    QVERIFY(form.slideshowRunning());
    // The fit lines are drained, so later lines belong to the input alone.
    QCOMPARE(awaitLines(viewer, 2).size(), 2); // the fit to the screen
    const ViewSnapshot before = viewer.view();

    if (input == QLatin1String("click"))
        QTest::mouseClick(form.Image1, Qt::LeftButton);
    else if (input == QLatin1String("menu"))
        QVERIFY(viewer.trigger("PopupItemSlideshow"));
    else if (input == QLatin1String("Escape"))
        press(viewer, Qt::Key_Escape);
    else
        press(viewer,
            input == QLatin1String("Space")       ? Qt::Key_Space
                : input == QLatin1String("Right") ? Qt::Key_Right
                                                  : Qt::Key_Left);
    QVERIFY(!form.slideshowRunning());
    QCOMPARE(form.inFullScreen(), fullScreen);
    // The input that stops the slideshow does nothing else.
    QCOMPARE(form.state().CurrentIndex, 1);
    // Only checked in full screen; leaving through Escape refits to the window and writes lines.
    if (fullScreen) {
        QCOMPARE(viewer.newLogMessages(), QStringList());
        QCOMPARE(viewer.view(), before);
    }
    QVERIFY(viewer.prompts->messages.isEmpty());
}

void TestModes::slideshowWaitsForMessageBox()
{
    QTemporaryDir dir;
    const QStringList paths = writeFourPictures(dir.path());
    TestViewer viewer({ QStringLiteral("lumikadr") }, QSize());
    QVERIFY(viewer.showAndOpen(paths.at(0)));
    TForm1& form = *viewer.form;
    QVERIFY(viewer.trigger("PopupItemSlideshow"));
    QCOMPARE(awaitLines(viewer, 2).size(), 2); // the fit to the screen
    // Here the 4 s interval lasts 20 ms.
    form.setSlideshowSecond(5ms);
    // The message box stays open for 200 ms, ten intervals.
    QList<qint32> shownWhileOpen;
    // Called while the program's message is open. qWait runs the event loop, so the slideshow's
    // timer could fire during it; the index is recorded after 200 ms.
    viewer.prompts->onMessage = [&](const QString&) {
        QTest::qWait(200);
        shownWhileOpen.append(form.state().CurrentIndex);
    };
    // The properties command reports the size of the shown picture in a message.
    QVERIFY(viewer.trigger("MenuItem4")); // "Свойства": a message box
    const QSize shown = form.Image1->pictureSize();
    QCOMPARE(viewer.prompts->messages,
        QStringList({ QStringLiteral("Размер: %1x%2").arg(shown.width()).arg(shown.height()) }));
    // Still on a after ten intervals: the slideshow does not step while the message is open.
    QCOMPARE(shownWhileOpen, QList<qint32>({ 0 }));

    // Qt's own message box, open while the slideshow runs.
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Лумикадр"), QStringLiteral("…"),
        QMessageBox::Ok, &form);
    // Application modal, so it blocks input to the viewer as the program's own boxes do.
    box.setWindowModality(Qt::ApplicationModal);
    // show, not exec, so the test keeps control while the box stays open.
    box.show();
    QTest::qWait(200);
    // No step while the box is open.
    QCOMPARE(form.state().CurrentIndex, 0);
    box.close();
    // Once the box closes the slideshow resumes and runs to d.
    QTRY_COMPARE(form.state().CurrentIndex, 3); // and on once it is closed
}

void TestModes::slideshowInterval()
{
    QTemporaryDir dir;
    const QStringList paths = writeFourPictures(dir.path());
    TestViewer viewer({ QStringLiteral("lumikadr") }, QSize());
    QVERIFY(viewer.showAndOpen(paths.at(0)));
    TForm1& form = *viewer.form;
    // The default interval is 4 s.
    QCOMPARE(form.slideshowInterval(), 4);
    QVERIFY(viewer.trigger("PopupItemSlideshow"));

    // During the slideshow the menu shows the leave command and the four intervals.
    rightClick(form.Image1);
    QVERIFY(QTest::qWaitForWindowExposed(form.PopupMenu1));
    QCOMPARE(shownItems(form.PopupMenu1),
        QStringList({ QStringLiteral("Выйти из полноэкранного режима"), QStringLiteral("Слайд-шоу"),
            QStringLiteral("-"), QStringLiteral("Масштаб 100 %"), QStringLiteral("По размеру окна"),
            QStringLiteral("-"), QStringLiteral("Копировать изображение"),
            QStringLiteral("Открыть папку с файлом"), QStringLiteral("-"),
            QStringLiteral("Интервал: 2 с"), QStringLiteral("Интервал: 4 с"),
            QStringLiteral("Интервал: 8 с"), QStringLiteral("Интервал: 15 с") }));
    QVERIFY(form.PopupItemSlideshow->isChecked());
    QList<bool> checked;
    // The interval list may hold separators; they are skipped so only the four choices are
    // compared.
    for (const QAction* item : std::as_const(form.PopupItemIntervals))
        if (!item->isSeparator())
            checked.append(item->isChecked());
    // The checked choice is the current interval, 4 s.
    QCOMPARE(checked, QList<bool>({ false, true, false, false }));
    QTest::keyClick(form.PopupMenu1, Qt::Key_Escape);
    QTRY_VERIFY(!form.PopupMenu1->isVisible());
    // Neither the right click nor closing the menu stops the slideshow.
    QVERIFY(form.slideshowRunning()); // the right click does not stop it

    QVERIFY(viewer.trigger("PopupItemInterval15"));
    // A new interval applies while the slideshow keeps running.
    QCOMPARE(form.slideshowInterval(), 15);
    QVERIFY(form.slideshowRunning());
    // The interval items are exclusive: choosing 15 s unchecks 4 s.
    QVERIFY(form.findChild<QAction*>(QStringLiteral("PopupItemInterval15"))->isChecked());
    QVERIFY(!form.findChild<QAction*>(QStringLiteral("PopupItemInterval4"))->isChecked());
    // 15 s at 2 ms a second: the steps come 30 ms apart.
    form.setSlideshowSecond(2ms);
    QTRY_COMPARE(form.state().CurrentIndex, 3);
}

void TestModes::zoom100AndFit()
{
    QTemporaryDir dir;
    const QString path = writePictureIn(dir.path(), QStringLiteral("a.png"), QSize(2000, 1000));
    // A fixed area of 1000 × 800. The fit for 2000 × 1000 is min(1, 0.5, 0.8) = 0.5, giving 1000 ×
    // 500.
    TestViewer viewer({ QStringLiteral("lumikadr") }, QSize(1000, 800));
    QVERIFY(viewer.showAndOpen(path));
    TForm1& form = *viewer.form;
    const ViewSnapshot fitted = viewer.view();

    QVERIFY(viewer.trigger("PopupItemZoom100"));
    QCOMPARE(viewer.newLogMessages(),
        QStringList({ QStringLiteral("DisplayZoomedImage: Zoom=100.0%, Size=2000x1000") }));
    QCOMPARE(form.state().Zoom, 1.0);
    QCOMPARE(form.statusText(), QStringLiteral("Файл: 1/1 | Просмотрено: 1 | Масштаб: 100%"));
    QCOMPARE(form.windowTitle(), fitted.title);
    QCOMPARE(form.Image1->pictureSize(), QSize(2000, 1000));
    // Centred at full size: (1000 − 2000) / 2 = −500 and (800 − 1000) / 2 = −100.
    QCOMPARE(form.Image1->pictureOffset(), QPoint(-500, -100));

    QVERIFY(viewer.trigger("PopupItemZoomFit"));
    QCOMPARE(viewer.newLogMessages(),
        QStringList({ QStringLiteral("DisplayZoomedImage: Zoom=50.0%, Size=1000x500") }));
    // Fit restores the first view exactly, title and status included.
    QCOMPARE(viewer.view(), fitted);

    // From 500 % after a drag, back to the fit in one command.
    viewer.wheel(30);
    QCOMPARE(form.state().Zoom, 5.0);
    dragMouse(form.Image1, QPoint(500, 400), { QPoint(200, 200) });
    viewer.newLogMessages();
    QVERIFY(viewer.trigger("PopupItemZoomFit"));
    QCOMPARE(viewer.newLogMessages(),
        QStringList({ QStringLiteral("DisplayZoomedImage: Zoom=50.0%, Size=1000x500") }));
    QCOMPARE(viewer.view(), fitted);
    QVERIFY(viewer.prompts->messages.isEmpty());
}

void TestModes::zoom100KeepsThePointInTheMiddle()
{
    // Zoomed in and dragged: 100 % keeps the picture point at the middle of the area there, as a
    // wheel step does.
    QTemporaryDir dir;
    // 2000 × 1600 in 1000 × 800 fits at exactly 0.5 and fills the whole area.
    const QString path = writePictureIn(dir.path(), QStringLiteral("a.png"), QSize(2000, 1600));
    TestViewer viewer({ QStringLiteral("lumikadr") }, QSize(1000, 800));
    QVERIFY(viewer.showAndOpen(path));
    TForm1& form = *viewer.form;
    // Four notches in, then a drag of (−100, −100), to leave the view off-centre.
    viewer.wheel(4);
    dragMouse(form.Image1, QPoint(500, 400), { QPoint(400, 300) });
    const auto middle = [&form] {
        const QPoint offset = form.Image1->pictureOffset();
        const QSize size = form.Image1->pictureSize();
        // The fraction of the picture under the centre of the area, (500, 400), from 0 to 1 on
        // each axis.
        return QPointF((500.0 - offset.x()) / size.width(), (400.0 - offset.y()) / size.height());
    };
    const QPointF before = middle();
    // The drag must have moved the picture off centre, or the check below would prove nothing.
    QVERIFY(form.Image1->pictureOffset()
        != QPoint((1000 - form.Image1->pictureSize().width()) / 2,
            (800 - form.Image1->pictureSize().height()) / 2));

    QVERIFY(viewer.trigger("PopupItemZoom100"));
    QCOMPARE(form.Image1->pictureSize(), QSize(2000, 1600));
    const QPointF after = middle();
    // The fractions are scaled to pixels of the 100 % picture, so the point may move by less than
    // 1.5 pixels, which allows for rounding of the offset.
    QVERIFY2(qAbs(after.x() - before.x()) * 2000 < 1.5 && qAbs(after.y() - before.y()) * 1600 < 1.5,
        qPrintable(QStringLiteral("%1,%2 -> %3,%4")
                       .arg(before.x())
                       .arg(before.y())
                       .arg(after.x())
                       .arg(after.y())));
}

void TestModes::copyPutsThePictureOnTheClipboard()
{
    QTemporaryDir dir;
    // A noise texture differs from pixel to pixel, so any resampling between the shown picture and
    // the copy fails the comparison.
    const QString path = writeBytes(dir.filePath(QStringLiteral("noise.png")),
        encodedBytes(drawnPicture(QSize(60, 40), Texture::Noise, 3), "png"));
    TestViewer viewer;
    QVERIFY(viewer.showAndOpen(path));
    QGuiApplication::clipboard()->clear();

    QVERIFY(viewer.trigger("PopupItemCopy"));
    const QImage copied = QGuiApplication::clipboard()->image();
    // At 60 × 40 the fit is capped at 1, so the copy has the file's own size.
    QCOMPARE(copied.size(), QSize(60, 40));
    // Both are converted to RGB32, so only the pixels are compared, not the image format.
    QCOMPARE(copied.convertToFormat(QImage::Format_RGB32),
        viewer.form->Image1->displayedPicture().convertToFormat(QImage::Format_RGB32));

    // Zoomed: the picture as displayed.
    viewer.wheel(3);
    QVERIFY(viewer.trigger("PopupItemCopy"));
    QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(80, 53));
    QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
        viewer.form->Image1->displayedPicture().convertToFormat(QImage::Format_RGB32));
    // The three lines are the wheel's, one per notch; the copies add none.
    QCOMPARE(viewer.newLogMessages().size(), 3); // the wheel's, none of the copy's
    QVERIFY(viewer.prompts->messages.isEmpty());
}

void TestModes::showInFolder()
{
    QTemporaryDir dir;
    const QStringList paths = writeFourPictures(dir.path());
    TestViewer viewer;
    QVERIFY(viewer.show());
    // Without a picture the command records nothing.
    QVERIFY(viewer.trigger("PopupItemShowInFolder")); // no picture: nothing to show
    QCOMPARE(viewer.shownInFolder, QStringList());

    viewer.open(paths.at(2));
    viewer.newLogMessages();
    QVERIFY(viewer.trigger("PopupItemShowInFolder"));
    // Exactly the open file is shown, once, and nothing is logged.
    QCOMPARE(viewer.shownInFolder, QStringList({ paths.at(2) }));
    QCOMPARE(viewer.newLogMessages(), QStringList());
    QVERIFY(viewer.prompts->messages.isEmpty());
}

void TestModes::pinchIsWheelSteps_data()
{
    QTest::addColumn<QList<double>>("deltas");
    // An empty list means no wheel turn at all; a negative count turns the wheel outward.
    QTest::addColumn<QList<int>>("notches"); // the wheel turns that end alike
    // The deltas add: 0.1 + 0.11 = 0.21, a scale of 1.21, which is 1.1², two notches.
    QTest::newRow("×1.21 in two gestures") << QList<double> { 0.1, 0.11 } << QList<int> { 2 };
    QTest::newRow("×1.21 in one gesture") << QList<double> { 0.21 } << QList<int> { 2 };
    QTest::newRow("×1.21 in small gestures")
        << QList<double> { 0.05, 0.05, 0.05, 0.05, 0.01 } << QList<int> { 2 };
    // The deltas add to 1/1.21 − 1, so the scale is 1/1.21, two notches out.
    QTest::newRow("÷1.21") << QList<double> { 1 / 1.1 - 1, 1 / 1.21 - 1 / 1.1 }
                           << QList<int> { -2 };
    // 1.09 stays below one step of 1.1, so nothing changes.
    QTest::newRow("short of a step") << QList<double> { 0.09 } << QList<int> {};
    // The deltas add up: twenty of 0.01 are ×1.2, one step (not 1.01 to the 20th, ×1.22).
    QTest::newRow("×1.2 in twenty gestures") << QList<double>(20, 0.01) << QList<int> { 1 };
    // ×1.3 passes two steps (2.75 of them); closing back to ×1 passes two steps out.
    QTest::newRow("spread and closed") << QList<double> { 0.3, -0.3 } << QList<int> { 2, -2 };
}

void TestModes::pinchIsWheelSteps()
{
    QFETCH(QList<double>, deltas);
    QFETCH(QList<int>, notches);
    QTemporaryDir dir;
    const QString path = writePictureIn(dir.path(), QStringLiteral("a.png"), QSize(2000, 1600));

    // Both viewers open the same picture in the same fixed area, so their open lines match as
    // well.
    TestViewer pinched({ QStringLiteral("lumikadr") }, QSize(1000, 800));
    QVERIFY(pinched.showAndOpen(path));
    // Nothing is drained, so the comparison covers the open and the pinch together.
    pinch(pinched.form->Image1, deltas);

    TestViewer wheeled({ QStringLiteral("lumikadr") }, QSize(1000, 800));
    QVERIFY(wheeled.showAndOpen(path));
    for (const int turn : notches)
        wheeled.wheel(turn);
    // The pinch must write the same lines and give the same view as the matching wheel turns.
    QCOMPARE(pinched.newLogMessages(), wheeled.newLogMessages());
    QCOMPARE(pinched.view(), wheeled.view());
}

// Creates the application object and runs every test slot of TestModes.
QTEST_MAIN(TestModes)
#include "tst_modes.moc"
