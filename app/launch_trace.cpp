// The launch's time stamps on standard error (see launch_trace.h).
#include "app/launch_trace.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/resource.h>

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
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // What this thread and the whole process have used so far, which the load of the machine
    // changes much less than the time: processor time (ms) and page faults.
    rusage thread {};
    rusage process {};
    getrusage(RUSAGE_THREAD, &thread);
    getrusage(RUSAGE_SELF, &process);
    const auto ms = [](const timeval& a, const timeval& b) {
        return double(a.tv_sec + b.tv_sec) * 1e3 + double(a.tv_usec + b.tv_usec) / 1e3;
    };
    std::fprintf(stderr,
        "lumikadr-launch %.3f %s (main thread %.1f ms, %ld faults; process %.1f ms, %ld faults)\n",
        double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6, step,
        ms(thread.ru_utime, thread.ru_stime), thread.ru_minflt + thread.ru_majflt,
        ms(process.ru_utime, process.ru_stime), process.ru_minflt + process.ru_majflt);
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
