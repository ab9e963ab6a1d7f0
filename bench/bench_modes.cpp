// Benchmark figures of the commands beyond the menu: entering and leaving full screen with a
// double-click, 100 % and the fit from 500 %, and one slideshow step, all on 24-megapixel photos.
#include "bench/bench.h"
#include "bench/bench_window.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "app/main_window.h"
#include "viewer/image_area.h"

using namespace std::chrono_literals;

namespace {

constexpr int kRuns = 9;

double medianOf(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times.empty() ? 0 : times[times.size() / 2];
}

void to500(TestViewer& viewer)
{
    while (viewer.form->state().Zoom < 5.0)
        viewer.wheel(1);
}

// One double-click on the picture, timed until the picture is rendered at another size (the
// fit to the new area); false when that does not happen within a second.
bool doubleClickMs(TestViewer& viewer, double& ms)
{
    ImageArea* area = viewer.form->Image1;
    const QSize before = area->pictureSize();
    QElapsedTimer timer;
    timer.start();
    QTest::mouseDClick(area, Qt::LeftButton);
    while (area->pictureSize() == before && timer.elapsed() < 1000)
        QApplication::processEvents();
    ms = double(timer.nsecsElapsed()) / 1e6;
    return area->pictureSize() != before;
}

// Runs `body` while the slideshow timer of `viewer` fires once: from the timer's event to the
// end of the step it makes.
class SlideshowStep final : public QObject {
public:
    explicit SlideshowStep(QTimer* timer)
        : m_timer(timer)
    {
        timer->installEventFilter(this);
        connect(timer, &QTimer::timeout, this, [this] {
            if (m_clock.isValid())
                m_ms = double(m_clock.nsecsElapsed()) / 1e6;
        });
    }
    // The time of the next step, once it has happened; nothing when none came within a second.
    std::optional<double> next(TestViewer& viewer)
    {
        m_ms.reset();
        m_clock.invalidate();
        viewer.form->setSlideshowSecond(0ms); // the next pass of the event loop steps
        QElapsedTimer waited;
        waited.start();
        while (!m_ms && waited.elapsed() < 1000)
            QApplication::processEvents();
        viewer.form->setSlideshowSecond(1h); // no further step until asked
        return m_ms;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_timer && event->type() == QEvent::Timer)
            m_clock.start();
        return false;
    }

private:
    QTimer* m_timer;
    QElapsedTimer m_clock;
    std::optional<double> m_ms;
};

const bool registered = [] {
    // A double-click into full screen and another out of it, each timed to the re-fitted
    // picture rendered; the median of the slower direction. The screen is the offscreen
    // platform's.
    registerBenchFigure(QStringLiteral("fullscreen_toggle_24mp"), [] {
        auto viewer = benchViewer(QSize());
        openCold(*viewer, photoPath());
        std::vector<double> in;
        std::vector<double> out;
        for (int i = -1; i < kRuns; ++i) {
            double enter = 0;
            double leave = 0;
            if (!doubleClickMs(*viewer, enter) || !viewer->form->inFullScreen())
                std::fprintf(stderr, "fullscreen_toggle_24mp: no fit in full screen\n");
            if (!doubleClickMs(*viewer, leave) || viewer->form->inFullScreen())
                std::fprintf(stderr, "fullscreen_toggle_24mp: no fit back in the window\n");
            if (i >= 0) {
                in.push_back(enter);
                out.push_back(leave);
            }
        }
        std::fprintf(stderr, "fullscreen_toggle_24mp: in %.1f ms, out %.1f ms\n", medianOf(in),
            medianOf(out));
        return BenchResult { std::max(medianOf(in), medianOf(out)), std::nullopt, QString(),
            std::nullopt };
    });
    // From 500 % (dragged nowhere), "Масштаб 100 %" and "По размеру окна".
    registerBenchFigure(QStringLiteral("zoom_100_24mp"), [] {
        TestViewer& viewer = viewerWithPhoto();
        const double ms = medianMs(
            kRuns, [&] { viewer.form->PopupItemZoom100->trigger(); }, [&] { to500(viewer); });
        if (viewer.form->state().Zoom != 1.0)
            std::fprintf(stderr, "zoom_100_24mp: the zoom is not 100 %%\n");
        return BenchResult { ms, std::nullopt, QString(), std::nullopt };
    });
    registerBenchFigure(QStringLiteral("zoom_fit_24mp"), [] {
        TestViewer& viewer = viewerWithPhoto();
        const double ms = medianMs(
            kRuns, [&] { viewer.form->PopupItemZoomFit->trigger(); }, [&] { to500(viewer); });
        if (viewer.form->state().Zoom != viewer.form->state().MinZoomToFit)
            std::fprintf(stderr, "zoom_fit_24mp: the zoom is not the fit\n");
        return BenchResult { ms, std::nullopt, QString(), std::nullopt };
    });
    // The slideshow through the ten photos, each step on a photo decoded ahead: from the timer's
    // event to the next photo rendered.
    registerBenchFigure(QStringLiteral("slideshow_step_24mp"), [] {
        const QStringList files = photoFolder();
        auto viewer = benchViewer();
        openCold(*viewer, files.first());
        auto* timer = viewer->form->findChild<QTimer*>(QStringLiteral("SlideshowTimer"));
        SlideshowStep step(timer);
        viewer->form->setSlideshowSecond(1h);
        viewer->form->PopupItemSlideshow->trigger();
        // The image area keeps its fixed size in full screen: the fit comes after the wait for
        // the window's new size.
        QTest::qWait(500);
        std::vector<double> times;
        for (int i = 1; i < files.size(); ++i) {
            viewer->settle(); // the next photo decoded ahead
            const std::optional<double> ms = step.next(*viewer);
            if (!ms || viewer->form->state().CurrentFile != files[i])
                std::fprintf(stderr, "slideshow_step_24mp: photo %d not shown\n", i);
            else
                times.push_back(*ms);
        }
        return BenchResult { medianOf(times), std::nullopt, QString(), std::nullopt };
    });
    return true;
}();

} // namespace
