// Builds the main window (layout and menu), wires its events and holds its create, show and
// destroy handlers. The behaviour behind each menu command lives in its subsystem's folder.
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include <exception>
#include <new>

#include "app/backing_store.h"
#include "app/design.h"
#include "app/launch_trace.h"
#include "app/splitter_bar.h"
#include "app/startup_argument.h"
#include "app/version.h"
#include "app/window_manager_close.h"
#include "commands/busy_command.h"
#include "diagnostics/event_log.h"
#include "gallery/gallery_model.h"
#include "packaging/app_icon.h"
#include "picture/picture_cache.h"
#include "viewer/image_area.h"

TForm1* Form1 = nullptr;
QString StartupFile;
QString LogFileName;

namespace {
const QString kDesignCaption = QStringLiteral("Лумикадр " LUMIKADR_VERSION);
} // namespace

TForm1::TForm1(const QStringList& arguments, std::unique_ptr<Prompts> prompts,
    const RegionalSettings& regional, std::unique_ptr<PictureCache> pictures, QWidget* parent)
    : QMainWindow(parent)
    , m_prompts(std::make_unique<WindowPrompts>(std::move(prompts)))
    , m_pictures(pictures ? std::move(pictures) : std::make_unique<PictureCache>())
    , m_regional(regional)
    , m_arguments(arguments)
{
    Form1 = this;
    m_clock.start();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kDesignCaption);
    setWindowIcon(lumikadrIcon());
    resize(kWindowSize);
    // Keys go to the window itself: no child takes the keyboard focus, so Left and Right
    // always reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    buildLayout();
    buildMenu();
    setUpModes();
    // Queued: the box is closed from the event loop, not from inside the platform's event.
    m_closeWatch = std::make_unique<WindowManagerCloseWatch>(this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { requestClose(); }, Qt::QueuedConnection);
    });
    // A picture first shown from a reduced decode is shown at full resolution once it is there.
    connect(m_pictures.get(), &PictureCache::pictureCompleted, this, [this] {
        if (!OriginalBitmap.isNull() && m_pictures->isComplete(OriginalBitmap))
            completeWorkingCopy();
    });
    FormCreate();
}

TForm1::~TForm1()
{
    FormDestroy();
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::buildLayout()
{
    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    ScrollBox1 = new QListView(central);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFixedWidth(kGalleryWidth);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox1->setFocusPolicy(Qt::NoFocus);
    Panel_Thumbnails = new GalleryModel(&Thumbnails, ScrollBox1);
    Panel_Thumbnails->setObjectName(QStringLiteral("Panel_Thumbnails"));
    ScrollBox1->setModel(Panel_Thumbnails);
    setUpGallery();

    Splitter1 = new SplitterBar(ScrollBox1, central);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));

    Image1 = new ImageArea(central);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFocusPolicy(Qt::NoFocus);
    connect(Image1, &ImageArea::wheelTurned, this, [this](int delta) {
        if (const int step = m_wheelSteps.add(delta))
            runHandler([this, step] { WMMouseWheel(step * kWheelNotch); });
    });

    row->addWidget(ScrollBox1);
    row->addWidget(Splitter1);
    row->addWidget(Image1, 1);
    setCentralWidget(central);

    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    m_statusLabel = new QLabel(StatusBar1);
    m_statusLabel->setObjectName(QStringLiteral("StatusText"));
    StatusBar1->addPermanentWidget(m_statusLabel, 1);
}

void TForm1::buildMenu()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    const auto menu = [this](const char* name, const QString& caption) {
        QMenu* m = MainMenu1->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        m->menuAction()->setObjectName(QLatin1String(name));
        return m;
    };
    const auto item
        = [this](QMenu* m, const char* name, const QString& caption, void (TForm1::*handler)()) {
              QAction* a = m->addAction(caption);
              a->setObjectName(QLatin1String(name));
              connect(a, &QAction::triggered, this,
                  [this, handler] { runHandler([this, handler] { (this->*handler)(); }); });
              return a;
          };
    const auto separator = [](QMenu* m, const char* name) {
        QAction* a = m->addSeparator();
        a->setObjectName(QLatin1String(name));
        return a;
    };

    MenuItem1 = menu("MenuItem1", kFileMenuCaption);
    MenuItem2 = item(MenuItem1, "MenuItem2", kOpenCaption, &TForm1::MenuFileOpenClick);
    MenuItem3 = item(MenuItem1, "MenuItem3", kSaveCaption, &TForm1::MenuFileSaveClick);
    MenuItem7 = separator(MenuItem1, "MenuItem7");
    MenuItem4 = item(MenuItem1, "MenuItem4", kPropertiesCaption, &TForm1::MenuFilePropertiesClick);
    MenuItem8 = separator(MenuItem1, "MenuItem8");
    MenuItem9 = item(MenuItem1, "MenuItem9", kExitCaption, &TForm1::MenuFileExitClick);

    MenuItem5 = menu("MenuItem5", kEditMenuCaption);
    MenuItem6 = item(MenuItem5, "MenuItem6", kRotateCaption, &TForm1::MenuEditRotateRightClick);
    item(MenuItem5, "MenuItemFlip", kFlipCaption, &TForm1::MenuEditFlipHorizontalClick);
    item(MenuItem5, "MenuItemGray", kGrayCaption, &TForm1::MenuEditGrayscaleClick);

    MenuItem10 = menu("MenuItem10", kViewMenuCaption);
    MenuItemToggleGallery = item(MenuItem10, "MenuItemToggleGallery", kShowGalleryCaption,
        &TForm1::MenuViewToggleGalleryClick);
    MenuItemToggleGallery->setCheckable(true);
    MenuItemToggleGallery->setChecked(true);
    // The check mark is part of the design and never follows the command: Qt flips a checkable
    // action before it fires, so put the mark straight back.
    connect(MenuItemToggleGallery, &QAction::toggled, MenuItemToggleGallery, [this](bool checked) {
        if (!checked)
            MenuItemToggleGallery->setChecked(true);
    });

    MenuItemDebug = menu("MenuItemDebug", kDebugMenuCaption);
    MenuItemShowDebug = item(
        MenuItemDebug, "MenuItemShowDebug", kShowDebugCaption, &TForm1::MenuItemShowDebugClick);
}

void TForm1::runHandler(const std::function<void()>& handler)
{
    ++m_handlersRunning;
    // Worded like the failed load's message: "Ошибка: " and the reason.
    try {
        handler();
    } catch (const WorkStopped&) {
        // The window is closing.
    } catch (const std::bad_alloc&) {
        m_prompts->showMessage(kOutOfMemoryMessage);
    } catch (const std::exception& error) {
        m_prompts->showMessage(kErrorMessage + QString::fromUtf8(error.what()));
    } catch (...) {
        m_prompts->showMessage(kUnknownErrorMessage);
    }
    --m_handlersRunning;
    if (m_closeRequested && m_handlersRunning == 0)
        close();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (m_handlersRunning > 0) {
        event->ignore();
        requestClose();
        return;
    }
    m_closeRequested = false;
    m_prompts->setSilenced(false);
    QMainWindow::closeEvent(event);
}

void TForm1::requestClose()
{
    if (m_handlersRunning == 0) {
        close();
        return;
    }
    m_closeRequested = true;
    m_prompts->setSilenced(true);
    BusyCommand::stopRunning();
    // From the innermost out: a box that a dialog opened, then the dialog.
    for (QWidget* last = nullptr; QWidget* modal = QApplication::activeModalWidget();) {
        if (modal == last)
            break; // it would not close
        last = modal;
        modal->close();
    }
}

QString TForm1::statusText() const
{
    return m_statusLabel->text();
}

void TForm1::setStatusText(const QString& text)
{
    m_statusLabel->setText(text);
}

TForm1& TForm1::mainWindow()
{
    // The title is that of the program's main window, Form1, and in the program that is always
    // this window. Where one process makes several windows (the tests), Form1 is the newest, and
    // empty once that one is gone; this window then stands in.
    return Form1 ? *Form1 : *this;
}

void TForm1::FormCreate()
{
    LogFileName = profileFolder() + QString::fromUtf16(kLogFileName);
    DebugLog(QStringLiteral("=== ЗАПУСК ПРОГРАММЫ ==="));
    OriginalCaption = windowTitle();
    DebugLog(QStringLiteral("OriginalCaption сохранён: ") + OriginalCaption);
    setWindowState(windowState() | Qt::WindowMaximized);

    OpenDialog1.Title = kOpenDialogTitle;
    OpenDialog1.Filter = kOpenDialogFilter;
    OpenDialog1.InitialDir = profileFolder();
    SaveDialog1.Title = kSaveDialogTitle;
    SaveDialog1.Filter = kSaveDialogFilter;
    SaveDialog1.InitialDir = profileFolder();

    FileList = QStringList {};
    CurrentIndex = -1;
    CurrentFile.clear();
    GalleryFolder.clear();
    StartupFile.clear();
    ViewedCount = 0;
    OriginalBitmap = QImage();
    Zoom = 1.0;
    MinZoomToFit = 1.0;
    GalleryVisible = true;
    Thumbnails.clear();

    setStatusText(kReadyStatus);

    if (m_arguments.size() > 1) {
        StartupFile = trimmedStartupArgument(m_arguments.at(1));
        DebugLog(QStringLiteral("Параметр: ") + StartupFile);
    }
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    setFocus();
    // The show handler runs once the window is on screen with its final (maximised) size, so
    // that the first fit uses the real image area.
    m_showPending = true;
    QWindow* window = windowHandle();
    if (window)
        window->installEventFilter(this);
    if (!window || window->isExposed()) {
        m_showPending = false;
        QTimer::singleShot(0, this, [this] { runHandler([this] { FormShow(); }); });
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (m_showPending && watched == windowHandle() && event->type() == QEvent::Expose
        && windowHandle()->isExposed()) {
        m_showPending = false;
        // Before Qt paints the window's first frame for this expose: the frame then already
        // shows the startup picture, fitted to the window's final size.
        markLaunch("first expose");
        runHandler([this] { FormShow(); });
        markLaunch("show handler done");
        markFirstFrameAfterExpose();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::FormShow()
{
    if (!StartupFile.isEmpty()) {
        // While the startup picture may still be decoding: its first frame then writes no fresh
        // memory.
        prepareBackingStore(*this);
        LoadImageFromFile(StartupFile);
        StartupFile.clear();
    }
}

void TForm1::FormDestroy()
{
    FileList.reset();
    OriginalBitmap = QImage();
    Panel_Thumbnails->beginRebuild();
    Thumbnails.clear();
    Panel_Thumbnails->endRebuild();
    DebugLog(QStringLiteral("=== ВЫХОД ==="));
}

void TForm1::MenuFileExitClick()
{
    close();
}
