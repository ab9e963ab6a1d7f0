// Entry point: creates the main window for the command line and runs the event loop.
#include <QApplication>

#include "app/startup.h"

int main(int argc, char* argv[])
{
    // Qt 6 scales windows from 96 dpi to the screen's density on its own.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lumikadr"));
    QApplication::setApplicationDisplayName(QStringLiteral("Лумикадр"));
    QApplication::setDesktopFileName(QStringLiteral("lumikadr"));

    auto prompts = std::make_unique<QtPrompts>();
    QtPrompts* promptsForWindow = prompts.get();
    std::unique_ptr<TForm1> window = createMainWindow(
        QApplication::arguments(), std::move(prompts), RegionalSettings::fromSystem());
    promptsForWindow->setParent(window.get());
    window->show();
    const int status = app.exec();
    window.reset(); // the destroy handler writes the exit line while the log path is set
    return status;
}
