// The viewer's run (see viewer_main.h).
#include "app/viewer_main.h"

#include <QApplication>
#include <QScreen>

#include "app/app_style.h"
#include "app/launch_trace.h"
#include "app/qt_translations.h"
#include "app/startup.h"
#include "app/startup_argument.h"
#include "picture/picture_cache.h"

int runViewer(int argc, char* argv[])
{
    markLaunch("main");
    // The picture named on the command line starts decoding now, while Qt connects to the
    // display and the window is built; opening it takes the result. The path is the one the
    // window opens: the first argument without its enclosing quotes.
    auto pictures = std::make_unique<PictureCache>();
    if (argc > 1)
        pictures->prefetch(withoutEnclosingQuotes(QString::fromLocal8Bit(argv[1])));

    // Qt 6 scales windows from 96 dpi to the screen's density on its own.
    QApplication app(argc, argv);
    QApplication::setStyle(new AppStyle);
    markLaunch("application");
    // No application display name: Qt would append it to every window title on X11, and the
    // title is the viewer's own ("Лумикадр <version> — file (i/n)").
    QApplication::setApplicationName(QStringLiteral("lumikadr"));
    QApplication::setDesktopFileName(QStringLiteral("io.github.lumikadr.Lumikadr"));
    installQtTranslations(app);
    markLaunch("translations");
    // The maximised window's picture area lies within the screen: a first view decoded at
    // reduced size for the screen is large enough for it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        pictures->setViewBound(screen->availableGeometry().size() * screen->devicePixelRatio());

    auto prompts = std::make_unique<QtPrompts>();
    QtPrompts* promptsForWindow = prompts.get();
    std::unique_ptr<TForm1> window = createMainWindow(QApplication::arguments(), std::move(prompts),
        RegionalSettings::fromSystem(), std::move(pictures));
    promptsForWindow->setParent(window.get());
    markLaunch("window built");
    window->show();
    markLaunch("shown");
    const int status = QApplication::exec();
    window.reset(); // the destroy handler writes the exit line while the log path is set
    return status;
}
