// The benchmark program: prints one line per figure (name, median in ms, and the reference
// and ratio where there is one), or with --json a JSON array. Figures can be picked by name:
// lumikadr-bench [--json] [NAME...]
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "bench/bench.h"

namespace {

// A function-local static is built on its first call, so registerBenchFigure works even when
// called during another file's static initialisation.
std::vector<BenchFigure>& figures()
{
    static std::vector<BenchFigure> all;
    return all;
}

std::vector<std::function<void()>>& endActions()
{
    static std::vector<std::function<void()>> all;
    return all;
}

} // namespace

// Returns true so that a file can register figures while initialising a const bool; figures run in
// the order they were registered.
bool registerBenchFigure(const QString& name, std::function<BenchResult()> run)
{
    figures().push_back({ name, std::move(run) });
    return true;
}

// Runs body runs + 1 times; the first (i = -1) is a warm-up and is not recorded. setup runs
// untimed before each body call. For an even count the upper middle is taken: 4 runs give
// times[2], the third smallest. With 0 runs only the warm-up happens and the result is 0.
double medianMs(int runs, const std::function<void()>& body, const std::function<void()>& setup)
{
    std::vector<double> times;
    for (int i = -1; i < runs; ++i) {
        if (setup)
            setup();
        QElapsedTimer timer;
        timer.start();
        body();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (i >= 0)
            times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    return times.empty() ? 0 : times[times.size() / 2];
}

// Queued actions run once, after every figure has run and its output is printed, newest first.
void onBenchEnd(std::function<void()> release)
{
    endActions().push_back(std::move(release));
}

// One temporary directory is made on the first call and shared by every figure; QTemporaryDir
// removes it when destroyed at exit.
QString benchScratchDir()
{
    static QTemporaryDir dir;
    return dir.path();
}

int main(int argc, char* argv[])
{
    // Defaults to the offscreen platform so that windows open without a display; a value already
    // set is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList wanted = QApplication::arguments().mid(1);
    // --json may appear anywhere; the remaining arguments are figure names, and an empty list
    // selects all figures.
    const bool json = wanted.removeAll(QStringLiteral("--json")) > 0;

    QJsonArray out;
    for (const BenchFigure& figure : figures()) {
        if (!wanted.isEmpty() && !wanted.contains(figure.name))
            continue;
        const BenchResult result = figure.run();
        QJsonObject row { { QStringLiteral("name"), figure.name },
            { QStringLiteral("median_ms"), result.medianMs } };
        // A field width of -26 left-aligns the name; the median is right-aligned in 9 characters
        // with 2 decimals.
        QString line
            = QStringLiteral("%1  %2 ms").arg(figure.name, -26).arg(result.medianMs, 9, 'f', 2);
        if (!result.reference.isEmpty()) {
            row.insert(QStringLiteral("reference"), result.reference);
            // A reference without a time goes only into the JSON; with a time, 30 ms against 20 ms
            // prints ratio 1.500.
            if (result.referenceMs) {
                row.insert(QStringLiteral("reference_ms"), *result.referenceMs);
                line += QStringLiteral("  ref %1 %2 ms  ratio %3")
                            .arg(result.reference)
                            .arg(*result.referenceMs, 0, 'f', 2)
                            .arg(result.medianMs / *result.referenceMs, 0, 'f', 3);
            }
        }
        if (result.peakMb) {
            row.insert(QStringLiteral("peak_mb"), *result.peakMb);
            line += QStringLiteral("  peak %1 MB").arg(*result.peakMb, 0, 'f', 1);
        }
        if (result.residentMb) {
            row.insert(QStringLiteral("resident_mb"), *result.residentMb);
            line += QStringLiteral("  resident %1 MB").arg(*result.residentMb, 0, 'f', 1);
        }
        out.append(row);
        // Text lines are flushed as each figure finishes; JSON is printed once, after all figures.
        if (!json) {
            std::printf("%s\n", line.toUtf8().constData());
            std::fflush(stdout);
        }
    }
    if (json)
        std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Indented).constData());
    for (auto action = endActions().rbegin(); action != endActions().rend(); ++action)
        (*action)();
    return 0;
}
