// The launch's time stamps (see launch_trace.h).
#include "app/launch_trace.h"

#include <QTimer>

namespace {

LaunchObserver observer = nullptr;

} // namespace

void setLaunchObserver(LaunchObserver launchObserver)
{
    observer = launchObserver;
}

void markLaunch(const char* step)
{
    if (observer)
        observer(step);
}

void markFirstFrameAfterExpose()
{
    if (!observer)
        return;
    // The expose event under way paints the window and flushes it; a timer of no delay fires
    // after it.
    QTimer::singleShot(0, [] { markLaunch("first frame"); });
}
