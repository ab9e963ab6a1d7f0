// The benchmark harness: each figure is a named function that returns its measurement.
// Figures register themselves from their own source files (bench_<subsystem>.cpp).
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

struct BenchResult {
    BenchResult() = default;
    BenchResult(double median, std::optional<double> peak, QString referenceName,
        std::optional<double> referenceMedian)
        : medianMs(median)
        , peakMb(peak)
        , reference(std::move(referenceName))
        , referenceMs(referenceMedian)
    {
    }

    double medianMs = 0;
    std::optional<double> peakMb; // peak memory above the figure's own baseline
    QString reference; // name of the reference figure, if any
    std::optional<double> referenceMs; // that figure's median, for the ratio
    std::optional<double> residentMb; // resident memory of the whole process at the end
};

struct BenchFigure {
    QString name;
    std::function<BenchResult()> run;
};

// Adds a figure; returns true so that it can initialise a static.
bool registerBenchFigure(const QString& name, std::function<BenchResult()> run);

// Runs `body` `runs` times (after one warm-up run) and returns the median in milliseconds.
// `setup` runs before each run, outside the timing.
double medianMs(
    int runs, const std::function<void()>& body, const std::function<void()>& setup = nullptr);

// A scratch folder that lives for the whole run.
QString benchScratchDir();

// Runs `release` once the figures are done, while the application object still exists (for what
// a figure keeps for the whole run, such as a window).
void onBenchEnd(std::function<void()> release);
