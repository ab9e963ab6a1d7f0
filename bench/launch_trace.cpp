// The viewer's launch, step by step: the viewer's own run, with a time stamp written to standard
// error at each step of its launch, quitting once the first frame is on screen. Each line reads
// "lumikadr-launch <ms> <step> (main thread <ms> ms, <n> faults; process <ms> ms, <n> faults)":
// <ms> is the monotonic clock (CLOCK_MONOTONIC, as Python's time.monotonic) in milliseconds, so
// that the program that launched it can subtract its own start, then the processor time and page
// faults of the window's thread and of the whole process so far (zero where the system does not
// say), which the load of the machine changes much less than the time.
// Usage: lumikadr-launch-trace PICTURE
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstring>

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

#include "app/launch_trace.h"
#include "app/viewer_main.h"

namespace {

void writeStep(const char* step)
{
    // steady_clock is CLOCK_MONOTONIC here.
    const double now = std::chrono::duration<double, std::milli>(
        std::chrono::steady_clock::now().time_since_epoch())
                           .count();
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
    if (std::strcmp(step, "first frame") == 0)
        QCoreApplication::quit();
}

} // namespace

int main(int argc, char* argv[])
{
    setLaunchObserver(writeStep);
    return runViewer(argc, argv);
}
