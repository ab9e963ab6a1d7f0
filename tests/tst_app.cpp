// The main window at start: layout, menu, dialogs, start-up argument and exit.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include "app/prompts.h"
#include "app/qt_translations.h"
#include "app/splitter_bar.h"
#include "app/startup.h"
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
    void qtDialogsInRussian();
};

namespace {

// Runs `inspect` on the modal window that `show` opens, then closes that window. False when no
// modal window came, or when a check in `show` or `inspect` failed: the calling test stops then.
[[nodiscard]] bool inspectModal(
    const std::function<void()>& show, const std::function<void(QWidget*)>& inspect)
{
    bool inspected = false;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        inspect(modal);
        inspected = true;
        modal->close();
    });
    show();
    return inspected && !QTest::currentTestFailed();
}

// Notes at each hide of `window` whether a modal window was still open.
class HideWatcher final : public QObject {
public:
    explicit HideWatcher(QWidget* window)
        : m_window(window)
    {
        window->installEventFilter(this);
    }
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
        if (watched == m_window && event->type() == QEvent::Hide)
            modalsAtHide.append(QApplication::activeModalWidget() != nullptr);
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_window;
};

} // namespace

void TestApp::startState()
{
    TestViewer viewer({ QStringLiteral("lumikadr") }, QSize());
    QVERIFY(viewer.form->windowState() & Qt::WindowMaximized);
    QVERIFY(viewer.show());
    TForm1& form = *viewer.form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Лумикадр 1.6"));
    QCOMPARE(form.statusText(), QStringLiteral("Готово"));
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
    QCOMPARE(form.Splitter1->x(), form.ScrollBox1->x() + 120);
    QCOMPARE(form.Image1->x(), form.Splitter1->x() + 5);
    QVERIFY(form.Image1->width() > 0);
    QCOMPARE(form.Image1->geometry().right(), form.centralWidget()->width() - 1);
    QVERIFY(form.findChild<QListView*>(QStringLiteral("ScrollBox1")));
    QVERIFY(form.findChild<QObject*>(QStringLiteral("Panel_Thumbnails")));
    QVERIFY(form.findChild<QStatusBar*>(QStringLiteral("StatusBar1")));
    QVERIFY(!form.StatusBar1->isSizeGripEnabled());
    QVERIFY(viewer.prompts->messages.isEmpty());

    QCOMPARE(viewer.home.logMessages(),
        QStringList({ QStringLiteral("=== ЗАПУСК ПРОГРАММЫ ==="),
            QStringLiteral("OriginalCaption сохранён: Лумикадр 1.6") }));
}

void TestApp::menuTree()
{
    TestViewer viewer;
    TForm1& form = *viewer.form;
    QStringList tree;
    for (QAction* top : form.MainMenu1->actions()) {
        tree.append(top->text());
        for (QAction* item : top->menu()->actions()) {
            tree.append(QStringLiteral("  ")
                + (item->isSeparator() ? QStringLiteral("-") : item->text())
                + (item->isChecked() ? QStringLiteral(" [x]") : QString()));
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
    for (const QString& name : names)
        QVERIFY2(form.findChild<QAction*>(name), qPrintable(name));
}

void TestApp::dialogs()
{
    TestViewer viewer;
    QVERIFY(viewer.show());
    const QString home = viewer.home.path() + QLatin1Char('/');
    viewer.form->MenuItem2->trigger(); // cancelled: the recorder has no answer
    QCOMPARE(viewer.prompts->openDialogs.size(), 1);
    const FileDialogSettings open = viewer.prompts->openDialogs.constFirst();
    QCOMPARE(open.Title, QStringLiteral("Открыть"));
    QCOMPARE(open.Filter, QStringLiteral("Изображения (*.bmp *.jpg *.jpeg *.png *.gif);;Все (*)"));
    QCOMPARE(open.InitialDir, home);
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
    QTest::addColumn<QStringList>("expectedLog"); // after the two start lines
    QTest::addColumn<QStringList>("expectedMessages");

    const QString missing = QStringLiteral("/nonexistent/кот.png");
    QTest::newRow("none") << QStringList {} << QStringList {} << QStringList {};
    QTest::newRow("quoted") << QStringList { QLatin1Char('"') + missing + QLatin1Char('"') }
                            << QStringList { QStringLiteral("Параметр: ") + missing,
                                   QStringLiteral("LoadImageFromFile: ") + missing }
                            << QStringList { QStringLiteral("Файл не найден: ") + missing };
    QTest::newRow("two quotes") << QStringList { QStringLiteral("\"\"") }
                                << QStringList { QStringLiteral("Параметр: ") } << QStringList {};
    QTest::newRow("one quote") << QStringList { QStringLiteral("\"") }
                               << QStringList { QStringLiteral("Параметр: \""),
                                      QStringLiteral("LoadImageFromFile: \"") }
                               << QStringList { QStringLiteral("Файл не найден: \"") };
    QTest::newRow("spaces") << QStringList { QStringLiteral("  ") + missing + QStringLiteral(" ") }
                            << QStringList { QStringLiteral("Параметр: ") + missing,
                                   QStringLiteral("LoadImageFromFile:   ") + missing
                                       + QStringLiteral(" ") }
                            << QStringList { QStringLiteral("Файл не найден:   ") + missing
                                   + QStringLiteral(" ") };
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
    TestViewer viewer(QStringList { QStringLiteral("lumikadr") } + arguments);
    QVERIFY(viewer.show());
    QCOMPARE(viewer.home.logMessages().mid(2), expectedLog);
    QCOMPARE(viewer.prompts->messages, expectedMessages);
    QCOMPARE(viewer.form->statusText(), QStringLiteral("Готово"));
    QVERIFY(StartupFile.isEmpty());
}

void TestApp::exitClosesAndLogs()
{
    TestViewer viewer;
    QVERIFY(viewer.show());
    viewer.form->MenuItem9->trigger();
    QVERIFY(!viewer.form->isVisible());
    QVERIFY(viewer.prompts->messages.isEmpty()); // no question
    viewer.form.reset();
    const QStringList log = viewer.home.logMessages();
    QCOMPARE(log.size(), 3);
    QCOMPARE(log.last(), QStringLiteral("=== ВЫХОД ==="));
}

void TestApp::closeButtonLogsExit()
{
    TestViewer viewer;
    QVERIFY(viewer.show());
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
    auto prompts = std::make_unique<QtPrompts>();
    QtPrompts* boxes = prompts.get();
    std::unique_ptr<TForm1> form = createMainWindow(
        { QStringLiteral("lumikadr"), a }, std::move(prompts), RegionalSettings {});
    boxes->setParent(form.get());
    form->setWindowState(Qt::WindowNoState);
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTRY_COMPARE(form->state().CurrentFile, a);

    QString shown;
    bool leftOpen = false;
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
    QCOMPARE(hidden.modalsAtHide, QList<bool> { false }); // the box went first
    QCOMPARE(status, 0);
    QVERIFY(!form->isVisible());
    form.reset();
    QCOMPARE(home.logMessages().last(), QStringLiteral("=== ВЫХОД ==="));
}

void TestApp::messageBoxShowsPlainText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("markup in a file name") << "Файл не найден: /tmp/<b>кот</b>.png";
    QTest::newRow("entity") << "Ошибка: a &lt; b.png";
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
            const QFontMetrics titleFont(QApplication::font("QMdiSubWindowTitleBar"));
            QVERIFY2(box->width() >= titleFont.horizontalAdvance(QStringLiteral("Лумикадр")) + 100,
                qPrintable(QString::number(box->width())));
        }));
}

void TestApp::qtDialogsInRussian()
{
    // Installed as the program installs it at start, whatever the locale (C.UTF-8 here), and
    // removed again however the test ends.
    const std::unique_ptr<QTranslator> translator(installQtTranslations(*qApp));
    QVERIFY2(translator, "Qt's Russian translations (qt6-translations-l10n) are missing");
    const auto removeTranslator
        = qScopeGuard([&translator] { QCoreApplication::removeTranslator(translator.get()); });

    QMessageBox question(QMessageBox::Question, QStringLiteral("Лумикадр"), QStringLiteral("?"),
        QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.button(QMessageBox::Yes)->text(), QStringLiteral("&Да"));
    QCOMPARE(question.button(QMessageBox::No)->text(), QStringLiteral("&Нет"));
    QCOMPARE(QFileDialog::tr("%1 already exists.\nDo you want to replace it?"),
        QStringLiteral("%1 уже существует.\nЗаменить его?"));

    // The save dialog as the program runs it.
    QWidget parent;
    QtPrompts prompts(&parent);
    const FileDialogSettings settings { QStringLiteral("Сохранить"),
        QStringLiteral("PNG (*.png);;Все (*)"), QDir::tempPath() };
    QVERIFY(inspectModal([&] { QVERIFY(!prompts.chooseSavePath(settings)); },
        [](QWidget* modal) {
            QStringList labels;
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

QTEST_MAIN(TestApp)
#include "tst_app.moc"
