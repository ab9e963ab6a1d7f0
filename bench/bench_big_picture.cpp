// Benchmark figures of a big displayed picture: the 6000 × 4000 photo at 500 % is 30000 × 20000
// pixels (2.4 GB). One drag step over it, with the memory it adds; and grey and rotate from the
// menu command to the result rendered, each against the one-thread path in the same run (every
// band on one thread, no huge-page hint: the commands as they were before), with the peak memory
// each adds to what the window held before it; and the wheel over the working copy a rotate
// leaves, against pyramid levels built on the window's thread.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_window.h"
#include "picture/parallel_work.h"
#include "viewer/image_area.h"
#include "viewer/pyramid_levels.h"

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The photo opened anew (centred, at the fit) and zoomed in to 500 %.
TestViewer& photoAt500()
{
    TestViewer& viewer = viewerWithPhoto();
    viewer.open(photoPath());
    while (viewer.form->state().Zoom < 5.0)
        viewer.wheel(1);
    if (viewer.form->Image1->pictureSize() != QSize(30000, 20000))
        std::fprintf(stderr, "the photo is not at 500 %%\n");
    return viewer;
}

struct PanFigures {
    double stepMs = 0;
    double growthMb = 0;
};

// Steps of 40 px to and fro across the middle of the picture, each from the mouse event to the
// area painted; the growth is the resident memory after the timed steps less before them.
PanFigures panFigures()
{
    TestViewer& viewer = photoAt500();
    ImageArea* area = viewer.form->Image1;
    int paints = 0;
    const PaintWatcher watcher(area, [&paints] { ++paints; });
    QPointF at(area->width() / 2.0, area->height() / 2.0);
    const auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, area->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(area, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    int stepIndex = 0;
    const auto step = [&] {
        // Ten steps one way, ten back, alternately across x and y.
        const int direction = (stepIndex / 10) % 2 == 0 ? 1 : -1;
        at += (stepIndex / 20) % 2 == 0 ? QPointF(40 * direction, 0) : QPointF(0, 40 * direction);
        ++stepIndex;
        const int before = paints;
        send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
        QElapsedTimer limit;
        limit.start();
        while (paints == before && limit.elapsed() < 1000)
            QApplication::processEvents();
    };
    for (int i = 0; i < 20; ++i)
        step();
    const double before = residentMb();
    std::vector<double> times;
    for (int i = 0; i < 80; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    PanFigures figures { median(times), residentMb() - before };
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
    return figures;
}

struct CommandFigures {
    double sharedMs = 0;
    double singleMs = 0;
    double sharedPeakMb = 0;
    double singlePeakMb = 0;
};

// Runs the menu command `action` (by object name) on the photo at 500 %, in rounds that alternate
// the two paths; medians of the times, the largest peaks. A peak is the most the process held
// during the command less what it held with the photo at 500 % before the first command: a big
// buffer that an earlier command left for reuse counts in it.
CommandFigures commandFigures(const char* action)
{
    constexpr int kRounds = 3;
    std::vector<double> shared;
    std::vector<double> single;
    CommandFigures figures;
    photoAt500();
    const double resident = residentMb();
    for (int round = 0; round < kRounds; ++round) {
        for (const bool oneThread : { round % 2 == 0, round % 2 != 0 }) {
            TestViewer& viewer = photoAt500();
            QAction* command = viewer.form->findChild<QAction*>(QLatin1String(action));
            setSingleThreadedPixelWork(oneThread);
            resetPeakResident();
            QElapsedTimer timer;
            timer.start();
            command->trigger();
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            const double peak = peakResidentMb() - resident;
            setSingleThreadedPixelWork(false);
            std::fprintf(stderr, "%s %s: %.0f ms, peak %.0f MB\n", action,
                oneThread ? "one thread" : "shared", ms, peak);
            (oneThread ? single : shared).push_back(ms);
            double& peakMb = oneThread ? figures.singlePeakMb : figures.sharedPeakMb;
            peakMb = std::max(peakMb, peak);
        }
    }
    figures.sharedMs = median(shared);
    figures.singleMs = median(single);
    // Back to the photo, so that the working copy of 600 megapixels a rotate leaves is let go.
    viewerWithPhoto().open(photoPath());
    return figures;
}

const CommandFigures& greyFigures()
{
    static const CommandFigures figures = commandFigures("MenuItemGray");
    return figures;
}

const CommandFigures& rotateFigures()
{
    static const CommandFigures figures = commandFigures("MenuItem6");
    return figures;
}

// The wheel after a rotate at 500 %: the working copy is then the displayed picture turned, 20000
// × 30000 pixels (2.4 GB), shown at the fit once its pyramid level is there. Each of the first two
// wheel steps out (the first goes to 10 %, whose level is built from the working copy) is timed
// from the wheel event until the picture at the new zoom is painted from the level it needs;
// beside it, the longest time the window's thread went without serving its event loop meanwhile
// (a timer that asks every 2 ms). `background` false builds every level on the window's thread,
// as before levels were built in the background.
struct WheelAfterRotate {
    double doneMs = 0; // the first step
    double stallMs = 0; // the longer of the two steps
    double peakMb = 0;
};

WheelAfterRotate wheelAfterRotate(bool background)
{
    setBackgroundLevelPixels(background ? 0 : std::numeric_limits<qint64>::max());
    TestViewer& viewer = photoAt500();
    ImageArea* area = viewer.form->Image1;
    viewer.form->findChild<QAction*>(QStringLiteral("MenuItem6"))->trigger();
    while (!area->showsFinalRender())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (viewer.form->state().OriginalBitmap.size() != QSize(20000, 30000))
        std::fprintf(stderr, "the rotate did not leave a 20000 x 30000 working copy\n");
    WheelAfterRotate figures;
    const double resident = residentMb();
    resetPeakResident();
    for (int step = 0; step < 2; ++step) {
        QElapsedTimer timer;
        timer.start();
        qint64 lastTick = 0;
        qint64 longest = 0;
        QTimer ticker;
        ticker.setInterval(2);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = timer.nsecsElapsed();
            longest = std::max(longest, now - lastTick);
            lastTick = now;
        });
        ticker.start();
        bool sent = false;
        QTimer::singleShot(0, [&] {
            lastTick = timer.nsecsElapsed();
            viewer.wheel(-1);
            sent = true;
        });
        while (!sent || !area->showsFinalRender())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double doneMs = double(timer.nsecsElapsed()) / 1e6;
        longest = std::max(longest, timer.nsecsElapsed() - lastTick);
        if (step == 0)
            figures.doneMs = doneMs;
        figures.stallMs = std::max(figures.stallMs, double(longest) / 1e6);
        std::fprintf(stderr, "wheel step %d after rotate%s: %.0f ms, longest stall %.0f ms\n",
            step + 1, background ? "" : " (window thread)", doneMs, double(longest) / 1e6);
    }
    figures.peakMb = peakResidentMb() - resident;
    setBackgroundLevelPixels(0);
    viewerWithPhoto().open(photoPath());
    return figures;
}

const WheelAfterRotate& wheelAfterRotateFigures(bool background)
{
    // The first rotate of a run writes pages never mapped before and leaves the next one slower
    // to read than later ones: a round of its own, not counted, so that both start alike.
    static const bool warm = (wheelAfterRotate(true), true);
    static const WheelAfterRotate onWindowThread = wheelAfterRotate(false);
    static const WheelAfterRotate inBackground = wheelAfterRotate(true);
    Q_UNUSED(warm);
    return background ? inBackground : onWindowThread;
}

const bool registered = [] {
    // Target: <= 8 ms a step, and no growth.
    registerBenchFigure(QStringLiteral("pan_500_24mp"), [] {
        const PanFigures figures = panFigures();
        return BenchResult { figures.stepMs, figures.growthMb, QString(), std::nullopt };
    });
    // Targets: at most a third of the one-thread path, and a peak of at most the displayed
    // picture twice plus the working copy (4.9 GB).
    registerBenchFigure(QStringLiteral("grey_500_24mp"), [] {
        const CommandFigures& figures = greyFigures();
        return BenchResult { figures.sharedMs, figures.sharedPeakMb,
            QStringLiteral("grey_500_24mp_one_thread"), figures.singleMs };
    });
    registerBenchFigure(QStringLiteral("grey_500_24mp_one_thread"), [] {
        const CommandFigures& figures = greyFigures();
        return BenchResult { figures.singleMs, figures.singlePeakMb, QString(), std::nullopt };
    });
    registerBenchFigure(QStringLiteral("rotate_500_24mp"), [] {
        const CommandFigures& figures = rotateFigures();
        return BenchResult { figures.sharedMs, figures.sharedPeakMb,
            QStringLiteral("rotate_500_24mp_one_thread"), figures.singleMs };
    });
    registerBenchFigure(QStringLiteral("rotate_500_24mp_one_thread"), [] {
        const CommandFigures& figures = rotateFigures();
        return BenchResult { figures.singleMs, figures.singlePeakMb, QString(), std::nullopt };
    });
    // The longest stall of the window's thread in the first two wheel steps after a rotate at
    // 500 % (target: at most 100 ms), against that of the window's thread building the levels.
    registerBenchFigure(QStringLiteral("wheel_after_rotate_500_stall"), [] {
        const WheelAfterRotate& figures = wheelAfterRotateFigures(true);
        return BenchResult { figures.stallMs, figures.peakMb,
            QStringLiteral("wheel_after_rotate_500_stall_window_thread"),
            wheelAfterRotateFigures(false).stallMs };
    });
    registerBenchFigure(QStringLiteral("wheel_after_rotate_500_stall_window_thread"), [] {
        const WheelAfterRotate& figures = wheelAfterRotateFigures(false);
        return BenchResult { figures.stallMs, figures.peakMb, QString(), std::nullopt };
    });
    // The first of those steps until its picture is painted from the level it needs.
    registerBenchFigure(QStringLiteral("wheel_after_rotate_500_done"), [] {
        return BenchResult { wheelAfterRotateFigures(true).doneMs, std::nullopt,
            QStringLiteral("wheel_after_rotate_500_done_window_thread"),
            wheelAfterRotateFigures(false).doneMs };
    });
    registerBenchFigure(QStringLiteral("wheel_after_rotate_500_done_window_thread"), [] {
        return BenchResult { wheelAfterRotateFigures(false).doneMs, std::nullopt, QString(),
            std::nullopt };
    });
    return true;
}();

} // namespace
