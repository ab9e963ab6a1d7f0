// The main window as the benchmark figures drive it.
#include "bench/bench_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImageWriter>

#include <cstdio>

#include "bench/bench.h"
#include "picture/picture_cache.h"

// Errors are only printed: a window that failed to show is still returned.
std::unique_ptr<TestViewer> benchViewer(QSize imageArea)
{
    auto viewer = std::make_unique<TestViewer>(
        QStringList { QStringLiteral("lumikadr") }, imageArea, RegionalSettings {});
    viewer->prompts->onMessage
        = [](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); };
    if (!viewer->show())
        std::fprintf(stderr, "the window was not shown\n");
    // What the window does right after it is shown is not part of any figure.
    QElapsedTimer timer;
    timer.start();
    // Events are pumped for 200 ms of elapsed time rather than slept through, so work posted on
    // showing runs now and not inside a timed figure.
    while (timer.elapsed() < 200)
        QApplication::processEvents();
    return viewer;
}

TestViewer& viewerForRun()
{
    // Ownership goes to the end-of-run callback, so the reference stays valid until the figures
    // are done and the window is deleted then.
    TestViewer* viewer = benchViewer().release();
    onBenchEnd([viewer] { delete viewer; });
    return *viewer;
}

void openCold(TestViewer& viewer, const QString& path)
{
    // Emptying the picture cache first makes the open below decode from the file.
    viewer.form->pictures().clear();
    viewer.open(path);
    viewer.settle();
}

void writePhoto(const QString& file, quint32 seed)
{
    QImageWriter writer(file, "jpeg");
    writer.setQuality(90);
    if (!writer.write(drawnPicture(kPhotoSize, Texture::Detail, seed)))
        std::fprintf(stderr, "could not write %s\n", qPrintable(file));
}

QString photoPath()
{
    // Built on the first call only; later calls return the same path without rewriting the file.
    static const QString path = [] {
        QDir(benchScratchDir()).mkpath(QStringLiteral("viewer"));
        const QString file = benchScratchDir() + QStringLiteral("/viewer/photo.jpg");
        writePhoto(file, 42);
        return file;
    }();
    return path;
}

QStringList photoFolder()
{
    static const QStringList paths = [] {
        constexpr int kPhotos = 10;
        const QString folder = benchScratchDir() + QStringLiteral("/photos");
        QDir().mkpath(folder);
        QStringList made;
        for (int i = 0; i < kPhotos; ++i) {
            made.append(folder + QStringLiteral("/p%1.jpg").arg(i));
            // Seeds 100 to 109, unlike photoPath()'s 42, so every file differs.
            writePhoto(made.last(), quint32(100 + i));
        }
        return made;
    }();
    return paths;
}

TestViewer& viewerWithPhoto()
{
    // On the first call only, the run's window is made, opened on the photo and settled; every
    // later call gets that same window.
    static TestViewer& viewer = []() -> TestViewer& {
        TestViewer& made = viewerForRun();
        made.open(photoPath());
        made.settle();
        return made;
    }();
    return viewer;
}
