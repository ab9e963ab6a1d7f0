// The main window at start: layout, menu, dialogs, start-up argument and exit.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QWindow>

#include "app/app_style.h"
#include "app/design.h"
#include "app/prompts.h"
#include "app/qt_translations.h"
#include "app/splitter_bar.h"
#include "app/startup.h"
#include "diagnostics/debug_report.h"
#include "tests/support/test_support.h"
#include "viewer/image_area.h"

class TestApp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startState();
    void menuTree();
    void dialogs();
    void startupArgument_data();
    void startupArgument();
    void exitClosesAndLogs();
    void closeButtonLogsExit();
    void closeWhileMessageBoxIsUp();
    void messageBoxShowsPlainText_data();
    void messageBoxShowsPlainText();
    void messageBoxShowsLongTextWhole_data();
    void messageBoxShowsLongTextWhole();
    void qtDialogsInRussian();
    void fileDialogsWriteNoFile();
    void menuOverflowIconIsTheStyles();
};

namespace {

// Runs `inspect` on the modal window that `show` opens, then closes that window. False when no
// modal window came, or when a check in `show` or `inspect` failed: the calling test stops then.
[[nodiscard]] bool inspectModal(
    const std::function<void()>& show, const std::function<void(QWidget*)>& inspect)
{
    // A zero-delay timer fires only once an event loop runs, so the lambda runs inside the modal
    // window's own loop that `show()` starts and blocks in. Closing the modal ends that loop and
    // lets `show()` return.
    bool inspected = false;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // No modal window up when the timer fired: `inspected` stays false and the function
        // reports failure.
        if (!modal)
            return;
        // A QVERIFY failing inside `inspect` returns only from that lambda, so the lines after it
        // still run and the window is still closed; `currentTestFailed()` then catches the
        // failure.
        inspect(modal);
        inspected = true;
        modal->close();
    });
    show();
    // Checks in `show` also fail only their own lambda, so the failure state is read here rather
    // than relied on to stop the test.
    return inspected && !QTest::currentTestFailed();
}

// `count` characters of a name with no break opportunity: letters and digits, no two neighbours
// alike, so that a lost or doubled character shows.
QString unbrokenName(int count)
{
    // 33 Cyrillic letters, 9 Latin letters and 10 digits, 52 characters in all, every one
    // distinct. Neighbours differ even where the cycle wraps from '9' back to 'а'. For example,
    // `count` 300 gives five full cycles (260) and the first 40 characters again.
    const QString alphabet = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюяABCDEFXYZ0123456789");
    QString name;
    for (int i = 0; i < count; ++i)
        name.append(alphabet.at(i % alphabet.size()));
    return name;
}

// Whether the widget of `box` that shows `text` lays out all of it inside what is visible of it:
// no line wider than the widget and no line below its bottom; and whether a copy of what it shows
// gives the text. Fails the running test with the reason otherwise.
void expectShownWhole(QMessageBox* box, const QString& text)
{
    // A document keeps a CR LF line break as one paragraph break.
    QString asDocument = text;
    asDocument.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    int shown = 0;
    // Only a visible label holding exactly `text` counts; a changed or shortened text makes no
    // match and leaves `shown` at zero.
    for (const QLabel* label : box->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text() != text)
            continue;
        ++shown;
        const QRect area = label->contentsRect();
        // The height of 1 << 20 (1048576) lets word wrap take as many lines as the text needs, so
        // the returned height is the full height. A run with no break wider than the label comes
        // back wider than `area`.
        const QRect needed = label->fontMetrics().boundingRect(
            QRect(area.topLeft(), QSize(area.width(), 1 << 20)), Qt::TextWordWrap, text);
        QVERIFY2(needed.width() <= area.width() && needed.height() <= area.height(),
            qPrintable(QStringLiteral("the text needs %1x%2, the label shows %3x%4")
                           .arg(needed.width())
                           .arg(needed.height())
                           .arg(area.width())
                           .arg(area.height())));
    }
    // A read-only text box is compared with the CR LF-free form, since its plain text holds LF for
    // each paragraph break.
    for (QTextEdit* edit : box->findChildren<QTextEdit*>()) {
        if (!edit->isVisible() || edit->toPlainText() != asDocument)
            continue;
        ++shown;
        const QTextDocument* document = edit->document();
        const QSize area = edit->viewport()->size();
        // idealWidth is the width of the widest laid-out line; a wider line or a taller document
        // than the viewport would need scrolling to be seen.
        QVERIFY2(
            document->idealWidth() <= area.width() && document->size().height() <= area.height(),
            qPrintable(QStringLiteral("the text needs %1x%2, the box shows %3x%4")
                           .arg(document->idealWidth())
                           .arg(document->size().height())
                           .arg(area.width())
                           .arg(area.height())));
        // Selecting all and copying through the system clipboard checks that what a user copies
        // out of the box is the text itself.
        edit->selectAll();
        edit->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), asDocument);
    }
    // Exactly one widget must show the text: zero means it was not shown as given, two means it
    // was shown twice. A QVERIFY2 failing in a loop above returns before this line.
    QVERIFY2(shown == 1, qPrintable(QStringLiteral("%1 widgets show the text").arg(shown)));
}
// Notes at each hide of `window` whether a modal window was still open.
class HideWatcher final : public QObject {
public:
    // Installs itself as an event filter on the window for its whole life.
    explicit HideWatcher(QWidget* window)
        : m_window(window)
    {
        window->installEventFilter(this);
    }
    // `m_window` is a QPointer and reads null once the window is gone. For example,
    // `closeWhileMessageBoxIsUp` destroys the form before its watcher, and then no filter is
    // removed.
    ~HideWatcher() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }
    HideWatcher(const HideWatcher&) = delete;
    HideWatcher& operator=(const HideWatcher&) = delete;

    QList<bool> modalsAtHide;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Compares with the window itself, so Hide events of its children, which this filter does
        // not see anyway, cannot count.
        if (watched == m_window && event->type() == QEvent::Hide)
            modalsAtHide.append(QApplication::activeModalWidget() != nullptr);
        // The base class returns false, so the Hide event still reaches the window.
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_window;
};

} // namespace

// Passes an invalid QSize for the image area instead of the usual 800 × 600.
void TestApp::startState()
{
    TestViewer viewer({ QStringLiteral("lumikadr") }, QSize());
    // Checked before `show()`: the window is maximized from the moment it is made.
    QVERIFY(viewer.form->windowState() & Qt::WindowMaximized);
    QVERIFY(viewer.show());
    TForm1& form = *viewer.form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Лумикадр 1.6"));
    QCOMPARE(form.statusText(), QStringLiteral("Готово"));
    // With no file open, the index is -1 and the file list exists but is empty.
    QCOMPARE(form.state().CurrentIndex, -1);
    QVERIFY(form.state().FileList && form.state().FileList->isEmpty());
    QVERIFY(form.state().OriginalBitmap.isNull());
    QCOMPARE(form.state().Zoom, 1.0);
    QCOMPARE(form.state().MinZoomToFit, 1.0);
    QCOMPARE(form.state().ViewedCount, 0);
    QVERIFY(form.state().Thumbnails.empty());
    QVERIFY(form.state().GalleryVisible);
    QCOMPARE(form.state().OriginalCaption, QStringLiteral("Лумикадр 1.6"));

    // Gallery column, 5-pixel bar, image area from left to right.
    QCOMPARE(form.ScrollBox1->width(), 120);
    QCOMPARE(form.Splitter1->width(), 5);
    // The 5-pixel bar sits right after the 120-pixel gallery, and the image area right after the
    // bar.
    QCOMPARE(form.Splitter1->x(), form.ScrollBox1->x() + 120);
    QCOMPARE(form.Image1->x(), form.Splitter1->x() + 5);
    QVERIFY(form.Image1->width() > 0);
    // `right()` is x + width - 1, so the image area reaches the last pixel column of the central
    // widget.
    QCOMPARE(form.Image1->geometry().right(), form.centralWidget()->width() - 1);
    QVERIFY(form.findChild<QListView*>(QStringLiteral("ScrollBox1")));
    QVERIFY(form.findChild<QObject*>(QStringLiteral("Panel_Thumbnails")));
    QVERIFY(form.findChild<QStatusBar*>(QStringLiteral("StatusBar1")));
    QVERIFY(!form.StatusBar1->isSizeGripEnabled());
    QVERIFY(viewer.prompts->messages.isEmpty());

    // Exactly the two start-up lines, with no line for a picture, since no argument was given.
    QCOMPARE(viewer.home.logMessages(),
        QStringList({ QStringLiteral("=== ЗАПУСК ПРОГРАММЫ ==="),
            QStringLiteral("OriginalCaption сохранён: Лумикадр 1.6") }));
}

void TestApp::menuTree()
{
    TestViewer viewer;
    TForm1& form = *viewer.form;
    QStringList tree;
    // Flattens the menu bar into lines. Top menus are flush left, items get two spaces, separators
    // read "-" and checked items end in " [x]", so one comparison covers order, text and check
    // state.
    for (QAction* top : form.MainMenu1->actions()) {
        tree.append(top->text());
        for (QAction* item : top->menu()->actions()) {
            tree.append(QStringLiteral("  ")
                + (item->isSeparator() ? QStringLiteral("-") : item->text())
                + (item->isChecked() ? QStringLiteral(" [x]") : QString()));
            // Checked for every item: none may carry a keyboard shortcut or an '&' mnemonic.
            // Top-level titles are not checked.
            QVERIFY2(item->shortcut().isEmpty(), qPrintable(item->text()));
            QVERIFY2(!item->text().contains(QLatin1Char('&')), qPrintable(item->text()));
        }
    }
    const QStringList expected = {
        QStringLiteral("Файл"),
        QStringLiteral("  Открыть"),
        QStringLiteral("  Сохранить"),
        QStringLiteral("  -"),
        QStringLiteral("  Свойства"),
        QStringLiteral("  -"),
        QStringLiteral("  Выход"),
        QStringLiteral("Редактирование"),
        QStringLiteral("  Вращать (90° вправо)"),
        QStringLiteral("  Отразить (горизонтально)"),
        QStringLiteral("  Оттенки серого"),
        QStringLiteral("Вид"),
        QStringLiteral("  Показать галерею [x]"),
        QStringLiteral("Отладка"),
        QStringLiteral("  Показать информацию"),
    };
    QCOMPARE(tree, expected);
    const QStringList names = { QStringLiteral("MenuItem2"), QStringLiteral("MenuItem3"),
        QStringLiteral("MenuItem7"), QStringLiteral("MenuItem4"), QStringLiteral("MenuItem8"),
        QStringLiteral("MenuItem9"), QStringLiteral("MenuItem6"), QStringLiteral("MenuItemFlip"),
        QStringLiteral("MenuItemGray"), QStringLiteral("MenuItemToggleGallery"),
        QStringLiteral("MenuItemShowDebug") };
    // Each object name must belong to some action of the window; the tests reach menu commands
    // through these names, such as MenuItem2 for opening and MenuItem9 for exit.
    for (const QString& name : names)
        QVERIFY2(form.findChild<QAction*>(name), qPrintable(name));
}

void TestApp::dialogs()
{
    TestViewer viewer;
    QVERIFY(viewer.show());
    const QString home = viewer.home.path() + QLatin1Char('/');
    // The recorder's queue of open answers is empty, so the dialog is recorded and cancelled.
    viewer.form->MenuItem2->trigger(); // cancelled: the recorder has no answer
    QCOMPARE(viewer.prompts->openDialogs.size(), 1);
    const FileDialogSettings open = viewer.prompts->openDialogs.constFirst();
    QCOMPARE(open.Title, QStringLiteral("Открыть"));
    QCOMPARE(open.Filter, QStringLiteral("Изображения (*.bmp *.jpg *.jpeg *.png *.gif);;Все (*)"));
    // The start folder is the temporary HOME with a trailing slash.
    QCOMPARE(open.InitialDir, home);
    // The save dialog's settings are read straight from the window without opening it.
    QCOMPARE(viewer.form->SaveDialog1.Title, QStringLiteral("Сохранить"));
    QCOMPARE(viewer.form->SaveDialog1.Filter,
        QStringLiteral("BMP (*.bmp);;PNG (*.png);;JPEG (*.jpg);;Все (*)"));
    QCOMPARE(viewer.form->SaveDialog1.InitialDir, home);
    // A cancelled dialog changes nothing and logs nothing.
    QCOMPARE(viewer.home.logMessages().size(), 2);
    QVERIFY(viewer.prompts->messages.isEmpty());
}

void TestApp::startupArgument_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Log lines after the two start-up lines; `startupArgument` drops those with mid(2).
    QTest::addColumn<QStringList>("expectedLog"); // after the two start lines
    QTest::addColumn<QStringList>("expectedMessages");

    const QString missing = QStringLiteral("/nonexistent/кот.png");
    QTest::newRow("none") << QStringList {} << QStringList {} << QStringList {};
    // Surrounding quotes are stripped before the path is logged and loaded.
    QTest::newRow("quoted") << QStringList { QLatin1Char('"') + missing + QLatin1Char('"') }
                            << QStringList { QStringLiteral("Параметр: ") + missing,
                                   QStringLiteral("LoadImageFromFile: ") + missing }
                            << QStringList { QStringLiteral("Файл не найден: ") + missing };
    // A pair of quotes leaves an empty path: it is logged, but nothing is loaded and no message
    // comes.
    QTest::newRow("two quotes") << QStringList { QStringLiteral("\"\"") }
                                << QStringList { QStringLiteral("Параметр: ") } << QStringList {};
    // A lone quote is not stripped and is loaded as a file name of its own.
    QTest::newRow("one quote") << QStringList { QStringLiteral("\"") }
                               << QStringList { QStringLiteral("Параметр: \""),
                                      QStringLiteral("LoadImageFromFile: \"") }
                               << QStringList { QStringLiteral("Файл не найден: \"") };
    // The "Параметр" line shows the path trimmed, but the load and the message keep the two
    // leading spaces and the trailing one.
    QTest::newRow("spaces") << QStringList { QStringLiteral("  ") + missing + QStringLiteral(" ") }
                            << QStringList { QStringLiteral("Параметр: ") + missing,
                                   QStringLiteral("LoadImageFromFile:   ") + missing
                                       + QStringLiteral(" ") }
                            << QStringList { QStringLiteral("Файл не найден:   ") + missing
                                   + QStringLiteral(" ") };
    // Only the first argument after the program name is used.
    QTest::newRow("second ignored") << QStringList { missing, QStringLiteral("/other.png") }
                                    << QStringList { QStringLiteral("Параметр: ") + missing,
                                           QStringLiteral("LoadImageFromFile: ") + missing }
                                    << QStringList { QStringLiteral("Файл не найден: ") + missing };
}

void TestApp::startupArgument()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expectedLog);
    QFETCH(QStringList, expectedMessages);
    // The program name comes first, as in a real command line.
    TestViewer viewer(QStringList { QStringLiteral("lumikadr") } + arguments);
    QVERIFY(viewer.show());
    QCOMPARE(viewer.home.logMessages().mid(2), expectedLog);
    QCOMPARE(viewer.prompts->messages, expectedMessages);
    QCOMPARE(viewer.form->statusText(), QStringLiteral("Готово"));
    // Whatever the argument, the start-up file name is left empty once start-up is done.
    QVERIFY(StartupFile.isEmpty());
}

void TestApp::exitClosesAndLogs()
{
    TestViewer viewer;
    QVERIFY(viewer.show());
    // MenuItem9 is the exit command.
    viewer.form->MenuItem9->trigger();
    QVERIFY(!viewer.form->isVisible());
    QVERIFY(viewer.prompts->messages.isEmpty()); // no question
    // The log is read only after the window is destroyed, so the check holds whether the exit line
    // is written at close or at destruction.
    viewer.form.reset();
    const QStringList log = viewer.home.logMessages();
    // Two start-up lines and the exit line, with nothing in between.
    QCOMPARE(log.size(), 3);
    QCOMPARE(log.last(), QStringLiteral("=== ВЫХОД ==="));
}

void TestApp::closeButtonLogsExit()
{
    TestViewer viewer;
    QVERIFY(viewer.show());
    // True means the close was accepted, not refused.
    QVERIFY(viewer.form->close());
    viewer.form.reset();
    QCOMPARE(viewer.home.logMessages().last(), QStringLiteral("=== ВЫХОД ==="));
}

void TestApp::closeWhileMessageBoxIsUp()
{
    // With Qt's own message box up ("Конец списка"), the window is asked to close: the box
    // closes, then the window, and the program ends.
    QTemporaryDir dir;
    const QString a = writePictureIn(dir.path(), QStringLiteral("a.png"));
    TempHome home;
    // Real message boxes here, not the recorder. The raw pointer kept on the next line lets the
    // window become the prompts' parent once the unique_ptr has been handed over.
    auto prompts = std::make_unique<QtPrompts>();
    QtPrompts* boxes = prompts.get();
    std::unique_ptr<TForm1> form = createMainWindow(
        { QStringLiteral("lumikadr"), a }, std::move(prompts), RegionalSettings {});
    boxes->setParent(form.get());
    // Shown at its normal size rather than maximized.
    form->setWindowState(Qt::WindowNoState);
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // QTRY_COMPARE polls until `a`, given as the start-up argument, is the file on show.
    QTRY_COMPARE(form->state().CurrentFile, a);

    QString shown;
    bool leftOpen = false;
    // Polls every 10 ms for a message box that is up. The first one found is recorded, and the
    // window is asked to close through its QWindow, as a window-manager close does. A box still up
    // on a later tick means the close did not take it down.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (shown.isEmpty()) {
            shown = box->text();
            form->windowHandle()->close();
        } else {
            // Still up after the close: the test's own way out.
            leftOpen = true;
            // Return dismisses the box so the loop can end, instead of running into the 10-second
            // limit.
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    closer.start();
    const HideWatcher hidden(form.get());
    const int status
        = runUntilQuit([&] { QTest::keyClick(form->windowHandle(), Qt::Key_Left); }, 10000);
    closer.stop();
    QCOMPARE(shown, QStringLiteral("Конец списка"));
    QVERIFY(!leftOpen);
    // One hide of the window only, with no modal window open at that moment.
    QCOMPARE(hidden.modalsAtHide, QList<bool> { false }); // the box went first
    QCOMPARE(status, 0);
    QVERIFY(!form->isVisible());
    form.reset();
    QCOMPARE(home.logMessages().last(), QStringLiteral("=== ВЫХОД ==="));
}

void TestApp::messageBoxShowsPlainText_data()
{
    QTest::addColumn<QString>("text");
    // Markup and an entity that a rich-text box would render instead of showing as written.
    QTest::newRow("markup in a file name") << "Файл не найден: /tmp/<b>кот</b>.png";
    QTest::newRow("entity") << "Ошибка: a &lt; b.png";
    // A short text checks that the box is still wide enough for its title.
    QTest::newRow("short") << "✓ Сохранено";
}

void TestApp::messageBoxShowsPlainText()
{
    // The text reaches the screen as written, and the box is wide enough for the window manager
    // to show the title "Лумикадр" whole beside its buttons (openbox needs the title and about
    // 90 pixels).
    QFETCH(QString, text);
    QWidget parent;
    QtPrompts prompts(&parent);
    QVERIFY(inspectModal([&] { prompts.showMessage(text); },
        [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), QStringLiteral("Лумикадр"));
            QCOMPARE(box->text(), text);
            QCOMPARE(box->textFormat(), Qt::PlainText);
            // The title's width is measured in the font Qt keeps for "QMdiSubWindowTitleBar". The
            // extra 100 pixels covers the roughly 90 that the window manager takes beside it.
            const QFontMetrics titleFont(QApplication::font("QMdiSubWindowTitleBar"));
            QVERIFY2(box->width() >= titleFont.horizontalAdvance(QStringLiteral("Лумикадр")) + 100,
                qPrintable(QString::number(box->width())));
        }));
}

void TestApp::messageBoxShowsLongTextWhole_data()
{
    QTest::addColumn<QString>("text");
    // 300 unbroken characters for the folder and 200 for the file name: far wider than any screen,
    // so only a break between any two characters can show them.
    const QString folder = QStringLiteral("/home/ann/") + unbrokenName(300);
    QTest::newRow("file not found")
        << kFileNotFoundMessage + folder + QLatin1Char('/') + unbrokenName(200) + ".png";
    DebugReportValues values;
    values.originalCaption = QStringLiteral("Лумикадр 1.6");
    values.currentCaption = QStringLiteral("Лумикадр 1.6 — ") + unbrokenName(200) + ".png (1/1)";
    values.logFileName = folder + QStringLiteral("/image_editor.log");
    // The diagnostics report is built from the same long names, taking its folder from the log
    // file path.
    QTest::newRow("diagnostics report") << debugReportText(values, RegionalSettings {});
}

void TestApp::messageBoxShowsLongTextWhole()
{
    // A path or file name too long for one line of the box breaks between any two characters:
    // every character is on screen, the box stays within the screen, and the text is the one
    // given, character for character.
    QFETCH(QString, text);
    QWidget parent;
    QtPrompts prompts(&parent);
    QVERIFY(inspectModal([&] { prompts.showMessage(text); },
        [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box);
            QCOMPARE(box->text(), text);
            expectShownWhole(box, text);
            // availableGeometry leaves out the desktop's panels, and frameGeometry includes the
            // window frame, so the whole box must be usable on screen.
            const QRect screen = box->screen()->availableGeometry();
            QVERIFY2(screen.contains(box->frameGeometry()),
                qPrintable(QStringLiteral("box %1x%2 at %3,%4")
                               .arg(box->frameGeometry().width())
                               .arg(box->frameGeometry().height())
                               .arg(box->frameGeometry().x())
                               .arg(box->frameGeometry().y())));
        }));
}

void TestApp::qtDialogsInRussian()
{
    // Installed as the program installs it at start, whatever the locale (C.UTF-8 here), and
    // removed again however the test ends.
    const std::unique_ptr<QTranslator> translator(installQtTranslations(*qApp));
    QVERIFY2(translator, "Qt's Russian translations (qt6-translations-l10n) are missing");
    // Declared after `translator`, so it runs first and takes the translator out of the
    // application before the unique_ptr deletes it.
    const auto removeTranslator
        = qScopeGuard([&translator] { QCoreApplication::removeTranslator(translator.get()); });

    QMessageBox question(QMessageBox::Question, QStringLiteral("Лумикадр"), QStringLiteral("?"),
        QMessageBox::Yes | QMessageBox::No);
    // Qt's own button texts keep their '&' mnemonics.
    QCOMPARE(question.button(QMessageBox::Yes)->text(), QStringLiteral("&Да"));
    QCOMPARE(question.button(QMessageBox::No)->text(), QStringLiteral("&Нет"));
    // The question Qt's file dialog asks before overwriting a file.
    QCOMPARE(QFileDialog::tr("%1 already exists.\nDo you want to replace it?"),
        QStringLiteral("%1 уже существует.\nЗаменить его?"));

    // The save dialog as the program runs it.
    QWidget parent;
    QtPrompts prompts(&parent);
    const FileDialogSettings settings { QStringLiteral("Сохранить"),
        QStringLiteral("PNG (*.png);;Все (*)"), QDir::tempPath() };
    // Closing the dialog counts as a cancel, so `chooseSavePath` returns nothing.
    QVERIFY(inspectModal([&] { QVERIFY(!prompts.chooseSavePath(settings)); },
        [](QWidget* modal) {
            QStringList labels;
            // Labels and buttons are found as child widgets, which only a dialog built of Qt
            // widgets has.
            for (const QLabel* label : modal->findChildren<QLabel*>())
                labels.append(label->text());
            QVERIFY2(labels.contains(QStringLiteral("Перейти к:")), qPrintable(labels.join('|')));
            QVERIFY2(labels.contains(QStringLiteral("&Имя файла:")), qPrintable(labels.join('|')));
            QStringList buttons;
            for (const QPushButton* button : modal->findChildren<QPushButton*>())
                buttons.append(button->text());
            QVERIFY2(buttons.contains(QStringLiteral("&Сохранить")), qPrintable(buttons.join('|')));
            QVERIFY2(buttons.contains(QStringLiteral("Отмена")), qPrintable(buttons.join('|')));
        }));
}

void TestApp::fileDialogsWriteNoFile()
{
    // Qt's file dialogs remember their state (folders visited, view, sidebar) in a settings file
    // of their own; the viewer's keep it in memory, so opening and cancelling both writes nothing.
    TempHome home;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // Any settings file Qt writes then lands inside the temporary HOME, where the walk below finds
    // it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    const auto restoreConfig = qScopeGuard([&oldConfig] {
        // qgetenv gives a null array only when the variable was unset, so an unset variable is
        // unset again rather than set to empty.
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    QWidget parent;
    QtPrompts prompts(&parent);
    const FileDialogSettings open { kOpenDialogTitle, kOpenDialogFilter, home.path() };
    const FileDialogSettings save { kSaveDialogTitle, kSaveDialogFilter, home.path() };
    // Both dialogs are opened and closed at once; there is nothing to inspect.
    QVERIFY(inspectModal([&] { QVERIFY(!prompts.chooseOpenPath(open)); }, [](QWidget*) {}));
    QVERIFY(inspectModal([&] { QVERIFY(!prompts.chooseSavePath(save)); }, [](QWidget*) {}));

    QStringList written;
    // Lists every file under the temporary HOME, hidden and system files and subfolders included.
    QDirIterator it(
        home.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        written.append(it.next());
    QCOMPARE(written, QStringList());
    // Nor where Qt's settings went before this test changed the home folder.
    const QString remembered
        = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
    QVERIFY2(!QFileInfo::exists(remembered), qPrintable(remembered));
}

void TestApp::menuOverflowIconIsTheStyles()
{
    // The program's style makes the menu bar's overflow icon when it is first painted: then it is
    // the desktop style's own.
    const QString desktopStyle = QApplication::style()->name();
    // QApplication takes ownership of the new style.
    QApplication::setStyle(new AppStyle);
    const auto restoreStyle
        = qScopeGuard([&desktopStyle] { QApplication::setStyle(desktopStyle); });
    TestViewer viewer;
    QVERIFY(viewer.show());
    // The overflow button is the tool button the menu bar holds for items that do not fit; the
    // first QToolButton child is taken.
    auto* overflow = viewer.form->MainMenu1->findChild<QToolButton*>();
    QVERIFY(overflow);
    // Made by the factory and never installed, so it is owned here.
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(desktopStyle));
    QVERIFY(plain);
    // Compared pixel for pixel at two sizes, so the icon must be the style's at each size rather
    // than one picture scaled.
    for (const int size : { 16, 32 }) {
        const QImage expected = plain->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton)
                                    .pixmap(size)
                                    .toImage();
        QVERIFY(!expected.isNull());
        QCOMPARE(overflow->icon().pixmap(size).toImage(), expected);
    }
}

QTEST_MAIN(TestApp)
#include "tst_app.moc"
