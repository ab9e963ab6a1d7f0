// The main window: menu, gallery column, image area and status bar. Its routines are spread
// over the subsystem folders, each subsystem's in its <subject>_window.cpp; this header is the
// one class they share.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPalette>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/design.h"
#include "app/prompts.h"
#include "app/viewer_state.h"
#include "diagnostics/regional_settings.h"
#include "picture/picture_cache.h"
#include "viewer/key_repeat.h"
#include "viewer/zoom_math.h"

class QAction;
class QLabel;
class QListView;
class QMenu;
class QMenuBar;
class QModelIndex;
class QStatusBar;
class QTimer;
class GalleryModel;
class ImageArea;
class SplitterBar;
class WindowManagerCloseWatch;

class TForm1 : public QMainWindow, private ViewerState {
    Q_OBJECT

    // The methods are grouped by the file that defines them, each group headed by that file's
    // name: every file of TForm1's methods is its subsystem folder's <subject>_window.cpp.

    // --- app/main_window.cpp: the window's layout and menu, its events wired to the handlers;
    // create, show, destroy and exit ---
public:
    // `arguments` are the process arguments (the first is the program); `regional` the
    // separators read once at start; `pictures` the decoded pictures so far (the startup
    // picture's prefetch), a new cache when none is given.
    TForm1(const QStringList& arguments, std::unique_ptr<Prompts> prompts,
        const RegionalSettings& regional, std::unique_ptr<PictureCache> pictures = nullptr,
        QWidget* parent = nullptr);
    ~TForm1() override;

    // Read-only view of the viewer state, for the tests and the benchmark (defined here).
    const ViewerState& state() const { return *this; }
    Prompts& prompts() { return m_prompts->inner(); }
    PictureCache& pictures() { return *m_pictures; }
    // The status line as the user sees it.
    QString statusText() const;

    // Components, under their design names.
    QMenuBar* MainMenu1 = nullptr;
    ImageArea* Image1 = nullptr;
    QMenu* MenuItem1 = nullptr; // "Файл"
    QAction* MenuItem2 = nullptr; // "Открыть"
    QAction* MenuItem3 = nullptr; // "Сохранить"
    QAction* MenuItem4 = nullptr; // "Свойства"
    QMenu* MenuItem5 = nullptr; // "Редактирование"
    QAction* MenuItem6 = nullptr; // "Вращать (90° вправо)"
    QAction* MenuItem7 = nullptr; // separator
    QAction* MenuItem8 = nullptr; // separator
    QAction* MenuItem9 = nullptr; // "Выход"
    QMenu* MenuItemDebug = nullptr;
    QAction* MenuItemShowDebug = nullptr;
    QMenu* MenuItem10 = nullptr; // "Вид"
    QAction* MenuItemToggleGallery = nullptr;
    FileDialogSettings OpenDialog1;
    FileDialogSettings SaveDialog1;
    QStatusBar* StatusBar1 = nullptr;
    SplitterBar* Splitter1 = nullptr;
    QListView* ScrollBox1 = nullptr; // the gallery column; scrolls vertically
    GalleryModel* Panel_Thumbnails = nullptr; // holds the gallery entries shown in ScrollBox1

    void FormCreate();
    void FormShow();
    void FormDestroy();
    void MenuFileExitClick();

protected:
    void showEvent(QShowEvent* event) override;
    // A close while a handler runs (a long command, a message box) waits for the handler's end;
    // see requestClose().
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The gallery benchmark runs the window's own gallery routines on lists of its own, without
    // opening pictures (bench/bench_gallery.cpp).
    friend class GalleryBench;

    void buildLayout();
    void buildMenu();
    // Runs a handler; an error escaping it is reported to the user as "Ошибка: " and its reason
    // ("недостаточно памяти для изображения"), and the viewer goes on. A close requested while it
    // ran closes the window once it has ended.
    void runHandler(const std::function<void()>& handler);
    // The window is to close as soon as the handler under way allows: the boxes and dialogs open
    // are closed, none opens any more, and a long command's pixel work stops.
    void requestClose();
    void setStatusText(const QString& text);
    // The window whose title UpdateFormCaption sets and the report shows: the program's one
    // main window, Form1.
    TForm1& mainWindow();

    // --- app/drop_window.cpp: a picture dropped onto the window opens like the open command ---
protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // --- viewer/open_window.cpp: opening a picture; decoding its neighbours ahead ---
public:
    void MenuFileOpenClick();

private:
    void LoadImageFromFile(const QString& requested);
    // The working copy gets all its pixels now when it was opened from a reduced decode
    // (waiting for the decode that is under way).
    void completeWorkingCopy();
    // Once the event under way is handled (the picture on screen), asks the cache for the
    // neighbours of the picture on show, in the direction of travel first; after an arrow step
    // the next one comes before the rest of this one's decode.
    void schedulePreload();
    void preloadNeighbours(bool afterStep);

    // --- viewer/zoom_window.cpp: fitting, rendering at the zoom, the status line, the wheel ---
private:
    void CalculateFitZoom();
    // Renders the working copy at the zoom; `placement` says where the new render goes (a
    // wheel step keeps the middle point, everything else centres).
    void DisplayZoomedImage(Placement placement = Placement::Centred);
    // One wheel message over the image area: `delta` in Qt's angle units (kWheelNotch a notch),
    // above 0 for a turn away from the user.
    void WMMouseWheel(int delta);

    // --- viewer/navigation_window.cpp: stepping through the folder with Left and Right ---
protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void NavigateImage(bool forward);

    // --- viewer/modes_window.cpp: the image area's context menu, full screen, the slideshow,
    // 100 % and fit, copying the picture, showing its folder, the touchpad pinch ---
public:
    // The context menu of the image area and its items, under their design names.
    QMenu* PopupMenu1 = nullptr;
    QAction* PopupItemFullScreen = nullptr; // "Во весь экран" / "Выйти из полноэкранного режима"
    QAction* PopupItemSlideshow = nullptr; // "Слайд-шоу", checked while it runs
    QAction* PopupItemZoom100 = nullptr; // "Масштаб 100 %"
    QAction* PopupItemZoomFit = nullptr; // "По размеру окна"
    QAction* PopupItemCopy = nullptr; // "Копировать изображение"
    QAction* PopupItemShowInFolder = nullptr; // "Открыть папку с файлом"
    QList<QAction*> PopupItemIntervals; // "Интервал: N с", shown while the slideshow runs

    // Asks the desktop to show the file at this absolute path in its folder; the desktop's file
    // manager unless replaced (the tests record the request instead).
    std::function<void(const QString& path)> showInFolder;

    void PopupFullScreenClick();
    void PopupSlideshowClick();
    void PopupZoom100Click();
    void PopupZoomFitClick();
    void PopupCopyClick();
    void PopupShowInFolderClick();

    // Whether the window shows only the picture over the whole screen, and whether the
    // slideshow runs (always in full screen); the interval between its steps, in seconds.
    bool inFullScreen() const { return m_fullScreenReturn.has_value(); }
    bool slideshowRunning() const;
    int slideshowInterval() const { return m_slideshowInterval; }
    // How long one second of the slideshow's interval lasts: a second, unless the tests speed
    // the slideshow up.
    void setSlideshowSecond(std::chrono::milliseconds second);

private:
    // The context menu, the timers and the image area's mouse and gesture signals.
    void setUpModes();
    void ImageContextPopup(QPoint globalPosition);
    void ImageDoubleClick();
    void ImagePinch(double delta);
    // Full screen and slideshow keys: true when the key was taken (in the normal window never).
    bool modeKeyPress(const QKeyEvent& event);
    void enterFullScreen();
    void leaveFullScreen();
    // Fits the picture again once the image area has become `target` (logical pixels) after a
    // change of mode; also after a short while, should the window manager be slow or place the
    // window otherwise.
    void refitWhenAreaIs(QSize target);
    // CalculateFitZoom, the zoom at the fit and DisplayZoomedImage, as after opening.
    void refitToArea();
    void startSlideshow();
    void stopSlideshow();
    void setSlideshowInterval(int seconds);
    void SlideshowTimer();
    bool hasNextPicture() const;

    // --- viewer/caption_window.cpp: the window title ---
private:
    void UpdateFormCaption();

    // --- gallery/gallery_window.cpp: the gallery column, its highlight, clicks and show/hide ---
public:
    void MenuViewToggleGalleryClick();

private:
    // The column's view and its clicks.
    void setUpGallery();
    void BuildThumbnailGallery();
    void HighlightCurrentThumbnail();
    void ThumbnailClick(const QModelIndex& sender);

    // --- commands/commands_window.cpp: rotate, mirror, grey, save and properties ---
public:
    void MenuEditRotateRightClick();
    void MenuEditFlipHorizontalClick();
    void MenuEditGrayscaleClick();
    void MenuFileSaveClick();
    void MenuFilePropertiesClick();

private:
    // Makes `picture` the working copy (after a rotate or mirror), fits and renders it.
    void adoptWorkingCopy(QImage picture);

    // --- diagnostics/diagnostics_window.cpp: the event log and the diagnostics report ---
public:
    void MenuItemShowDebugClick();

private:
    void DebugLog(const QString& message);
    void ShowDebugInfo();

    // --- The window's own state, beside the viewer state ---
private:
    std::unique_ptr<WindowPrompts> m_prompts;
    std::unique_ptr<WindowManagerCloseWatch> m_closeWatch;
    int m_handlersRunning = 0;
    bool m_closeRequested = false;
    std::unique_ptr<PictureCache> m_pictures;
    RegionalSettings m_regional;
    QStringList m_arguments;
    QLabel* m_statusLabel = nullptr;
    bool m_showPending = false;
    WheelSteps m_wheelSteps;
    int m_travel = 1; // +1 when the last arrow step went forward, -1 back
    // What full screen hid and changed, to be brought back on leaving it; none outside it.
    struct FullScreenReturn {
        Qt::WindowStates state;
        QSize area; // the image area's size, logical pixels
        QPalette areaPalette;
    };
    std::optional<FullScreenReturn> m_fullScreenReturn;
    std::optional<QSize> m_refitTarget;
    QTimer* m_refitFallback = nullptr;
    QTimer* m_slideshow = nullptr;
    int m_slideshowInterval = kSlideshowDefaultInterval; // seconds
    std::chrono::milliseconds m_slideshowSecond { 1000 };
    PinchSteps m_pinchSteps;
    bool m_stepping = false; // the load under way comes from an arrow step
    bool m_preloadScheduled = false;
    bool m_preloadAfterStep = false; // the scheduled preload follows an arrow step
    bool m_logStarted = false; // a line of this run is in the log
    KeyRepeatFilter m_keyRepeats;
    QElapsedTimer m_clock; // started with the window
};

// The one main window.
extern TForm1* Form1;
