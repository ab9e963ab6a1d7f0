// The launch's time stamps on standard error (see launch_trace.h).
#include "app/launch_trace.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

namespace {

enum class Trace { Off, Marks, Quit };

Trace traceMode()
{
    static const Trace mode = [] {
        const char* value = std::getenv("LUMIKADR_LAUNCH_TRACE");
        if (!value)
            return Trace::Off;
        return std::strcmp(value, "quit") == 0 ? Trace::Quit : Trace::Marks;
    }();
    return mode;
}

} // namespace

void markLaunch(const char* step)
{
    if (traceMode() == Trace::Off)
        return;
    // steady_clock is CLOCK_MONOTONIC here.
    const double now = std::chrono::duration<double, std::milli>(
        std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    // What this thread and the whole process have used so far, which the load of the machine
    // changes much less than the time: processor time (ms) and page faults.
    double threadMs = 0;
    double processMs = 0;
    long threadFaults = 0;
    long processFaults = 0;
#if defined(Q_OS_UNIX)
    const auto ms = [](const rusage& usage) {
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    };
    rusage usage {};
    if (getrusage(RUSAGE_SELF, &usage) == 0) {
        processMs = ms(usage);
        processFaults = usage.ru_minflt + usage.ru_majflt;
    }
#if defined(RUSAGE_THREAD)
    if (getrusage(RUSAGE_THREAD, &usage) == 0) {
        threadMs = ms(usage);
        threadFaults = usage.ru_minflt + usage.ru_majflt;
    }
#endif
#endif
    std::fprintf(stderr,
        "lumikadr-launch %.3f %s (main thread %.1f ms, %ld faults; process %.1f ms, %ld faults)\n",
        now, step, threadMs, threadFaults, processMs, processFaults);
}

void markFirstFrameAfterExpose()
{
    if (traceMode() == Trace::Off)
        return;
    // The expose event under way paints the window and flushes it; a timer of no delay fires
    // after it.
    QTimer::singleShot(0, [] {
        markLaunch("first frame");
        if (traceMode() == Trace::Quit)
            QCoreApplication::quit();
    });
}
