// The main window's commands beyond its menu: the image area's context menu, full screen, the
// slideshow, 100 % and fit, copying the picture, showing its folder and the touchpad pinch. They
// are reached with the mouse, the touchpad and the keys of the two modes only, so the normal
// window's menu and keys stay as they are.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include <cstdlib>

#include "app/design.h"
#include "app/main_window.h"
#include "app/splitter_bar.h"
#include "viewer/file_manager.h"
#include "viewer/image_area.h"

namespace {

// How long to wait for the window manager to give the window its new size before fitting to
// whatever size the image area has then.
constexpr std::chrono::milliseconds kRefitFallback { 400 };

} // namespace

void TForm1::setUpModes()
{
    showInFolder = showInFileManager;

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    const auto item = [this](const char* name, const QString& caption, void (TForm1::*handler)()) {
        QAction* a = PopupMenu1->addAction(caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this,
            [this, handler] { runHandler([this, handler] { (this->*handler)(); }); });
        return a;
    };
    PopupItemFullScreen
        = item("PopupItemFullScreen", kFullScreenCaption, &TForm1::PopupFullScreenClick);
    PopupItemSlideshow
        = item("PopupItemSlideshow", kSlideshowCaption, &TForm1::PopupSlideshowClick);
    PopupItemSlideshow->setCheckable(true);
    PopupMenu1->addSeparator();
    PopupItemZoom100 = item("PopupItemZoom100", kZoom100Caption, &TForm1::PopupZoom100Click);
    PopupItemZoomFit = item("PopupItemZoomFit", kZoomFitCaption, &TForm1::PopupZoomFitClick);
    PopupMenu1->addSeparator();
    PopupItemCopy = item("PopupItemCopy", kCopyPictureCaption, &TForm1::PopupCopyClick);
    PopupItemShowInFolder
        = item("PopupItemShowInFolder", kShowInFolderCaption, &TForm1::PopupShowInFolderClick);
    PopupItemIntervals.append(PopupMenu1->addSeparator());
    auto* intervals = new QActionGroup(PopupMenu1);
    for (const int seconds : kSlideshowIntervals) {
        QAction* a = PopupMenu1->addAction(kSlideshowIntervalCaption.arg(seconds));
        a->setObjectName(QStringLiteral("PopupItemInterval%1").arg(seconds));
        a->setCheckable(true);
        a->setChecked(seconds == m_slideshowInterval);
        intervals->addAction(a);
        connect(a, &QAction::triggered, this, [this, seconds] { setSlideshowInterval(seconds); });
        PopupItemIntervals.append(a);
    }

    m_slideshow = new QTimer(this);
    m_slideshow->setObjectName(QStringLiteral("SlideshowTimer"));
    m_slideshow->setInterval(m_slideshowInterval * m_slideshowSecond);
    connect(
        m_slideshow, &QTimer::timeout, this, [this] { runHandler([this] { SlideshowTimer(); }); });
    m_refitFallback = new QTimer(this);
    m_refitFallback->setSingleShot(true);
    m_refitFallback->setInterval(kRefitFallback);
    // Still waiting for the size afterwards: a window manager slower than the fallback gets
    // the fit it asks for too.
    connect(m_refitFallback, &QTimer::timeout, this, [this] { refitToArea(); });

    connect(Image1, &ImageArea::contextMenuRequested, this,
        [this](QPoint at) { runHandler([this, at] { ImageContextPopup(at); }); });
    connect(Image1, &ImageArea::doubleClicked, this,
        [this] { runHandler([this] { ImageDoubleClick(); }); });
    connect(Image1, &ImageArea::leftPressed, this, [this] { stopSlideshow(); });
    connect(Image1, &ImageArea::pinchBegan, this, [this] { m_pinchSteps.reset(); });
    connect(Image1, &ImageArea::pinched, this,
        [this](double delta) { runHandler([this, delta] { ImagePinch(delta); }); });
    connect(Image1, &ImageArea::resized, this, [this] {
        if (m_refitTarget && Image1->size() == *m_refitTarget) {
            m_refitTarget.reset();
            m_refitFallback->stop();
            refitToArea();
        }
    });
}

void TForm1::ImageContextPopup(QPoint globalPosition)
{
    const bool picture = !OriginalBitmap.isNull();
    const bool running = slideshowRunning();
    PopupItemFullScreen->setText(inFullScreen() ? kLeaveFullScreenCaption : kFullScreenCaption);
    PopupItemFullScreen->setEnabled(picture || inFullScreen());
    PopupItemSlideshow->setChecked(running);
    PopupItemSlideshow->setEnabled(running || (picture && hasNextPicture()));
    for (QAction* a : { PopupItemZoom100, PopupItemZoomFit, PopupItemCopy })
        a->setEnabled(picture);
    PopupItemShowInFolder->setEnabled(picture && !CurrentFile.isEmpty());
    for (QAction* a : std::as_const(PopupItemIntervals))
        a->setVisible(running);
    PopupMenu1->popup(globalPosition);
}

void TForm1::ImageDoubleClick()
{
    if (inFullScreen())
        leaveFullScreen();
    else
        enterFullScreen();
}

void TForm1::PopupFullScreenClick()
{
    ImageDoubleClick();
}

void TForm1::PopupSlideshowClick()
{
    if (slideshowRunning())
        stopSlideshow();
    else
        startSlideshow();
}

void TForm1::PopupZoom100Click()
{
    if (OriginalBitmap.isNull())
        return;
    Zoom = 1.0;
    DisplayZoomedImage(Placement::KeepMiddle);
}

void TForm1::PopupZoomFitClick()
{
    if (OriginalBitmap.isNull())
        return;
    Zoom = MinZoomToFit;
    DisplayZoomedImage(Placement::KeepMiddle);
}

void TForm1::PopupCopyClick()
{
    if (!Image1->hasPicture())
        return;
    QGuiApplication::clipboard()->setImage(Image1->displayedPicture());
}

void TForm1::PopupShowInFolderClick()
{
    if (OriginalBitmap.isNull() || CurrentFile.isEmpty() || !showInFolder)
        return;
    showInFolder(QFileInfo(CurrentFile).absoluteFilePath());
}

void TForm1::ImagePinch(double delta)
{
    const int steps = m_pinchSteps.add(delta);
    for (int i = 0; i < std::abs(steps); ++i)
        WMMouseWheel(steps > 0 ? kWheelNotch : -kWheelNotch);
}

bool TForm1::modeKeyPress(const QKeyEvent& event)
{
    if (slideshowRunning()) {
        stopSlideshow();
        if (event.key() == Qt::Key_Escape)
            runHandler([this] { leaveFullScreen(); });
        return true;
    }
    if (inFullScreen() && event.key() == Qt::Key_Escape) {
        runHandler([this] { leaveFullScreen(); });
        return true;
    }
    return false;
}

void TForm1::enterFullScreen()
{
    if (inFullScreen() || OriginalBitmap.isNull())
        return;
    // The image area's size in the window as it stands, with a layout change still pending
    // (the gallery just hidden) applied.
    centralWidget()->layout()->activate();
    m_fullScreenReturn = FullScreenReturn { windowState(), Image1->size(), Image1->palette() };
    MainMenu1->hide();
    StatusBar1->hide();
    ScrollBox1->hide();
    Splitter1->hide();
    QPalette black = Image1->palette();
    black.setColor(QPalette::Window, Qt::black);
    Image1->setPalette(black);
    refitWhenAreaIs(screen()->geometry().size());
    setWindowState(
        (windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)) | Qt::WindowFullScreen);
}

void TForm1::leaveFullScreen()
{
    if (!inFullScreen())
        return;
    stopSlideshow();
    const FullScreenReturn back = *m_fullScreenReturn;
    m_fullScreenReturn.reset();
    Image1->setPalette(back.areaPalette);
    MainMenu1->show();
    StatusBar1->show();
    ScrollBox1->setVisible(GalleryVisible);
    Splitter1->setVisible(GalleryVisible);
    refitWhenAreaIs(back.area);
    setWindowState(back.state);
}

void TForm1::refitWhenAreaIs(QSize target)
{
    m_refitTarget = target;
    m_refitFallback->start();
}

void TForm1::refitToArea()
{
    runHandler([this] {
        if (OriginalBitmap.isNull())
            return;
        CalculateFitZoom();
        Zoom = MinZoomToFit;
        DisplayZoomedImage();
    });
}

bool TForm1::slideshowRunning() const
{
    return m_slideshow->isActive();
}

void TForm1::setSlideshowSecond(std::chrono::milliseconds second)
{
    m_slideshowSecond = second;
    m_slideshow->setInterval(m_slideshowInterval * m_slideshowSecond);
}

void TForm1::setSlideshowInterval(int seconds)
{
    m_slideshowInterval = seconds;
    // A running slideshow waits the new interval from now.
    m_slideshow->setInterval(m_slideshowInterval * m_slideshowSecond);
}

void TForm1::startSlideshow()
{
    if (OriginalBitmap.isNull() || !hasNextPicture())
        return;
    enterFullScreen();
    m_slideshow->start();
}

void TForm1::stopSlideshow()
{
    m_slideshow->stop();
}

bool TForm1::hasNextPicture() const
{
    return FileList && CurrentIndex >= 0 && qsizetype(CurrentIndex) + 1 < FileList->size();
}

void TForm1::SlideshowTimer()
{
    // The picture does not change under a message box or a menu the user is reading.
    if (m_prompts->isOpen() || QApplication::activeModalWidget()
        || QApplication::activePopupWidget())
        return;
    if (hasNextPicture())
        NavigateImage(true);
    // At the last picture the slideshow ends where it is, without the end-of-list message.
    if (!hasNextPicture())
        stopSlideshow();
}
