// Benchmark figures of the viewer: opening a 24-megapixel photo, loading it alone (two-thread
// JPEG decode), stepping to the next photo of a folder (decoded ahead, or not), the memory that
// stepping takes (each step waiting for the decodes ahead, or steps coming faster than decoding as
// from a held key), one wheel step at the fit zoom, near 100 % and at 500 %, listing a folder of
// 100,000 files, and the memory left after a huge picture.
#include "bench/bench.h"
#include "bench/bench_window.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

#include "app/main_window.h"
#include "app/viewer_state.h"
#include "folder/folder_list.h"
#include "picture/picture_cache.h"
#include "picture/picture_loader.h"
#include "viewer/image_area.h"

#include <jpeglib.h>

namespace {

constexpr int kFolderFiles = 100000;

double medianOf(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times.empty() ? 0 : times[times.size() / 2];
}

double elapsedMs(const std::function<void()>& body)
{
    QElapsedTimer timer;
    timer.start();
    body();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Opening through the File menu to a rendered view, against the pure decode into an image
// that is already allocated and touched. Runs alternate, so that load from other processes on
// the machine hits both alike.
struct OpenFigures {
    double openMs = 0;
    double decodeMs = 0;
};

const OpenFigures& openFigures()
{
    static const OpenFigures figures = [] {
        const QString path = photoPath();
        TestViewer& viewer = viewerWithPhoto();
        QImage warm(kPhotoSize, QImage::Format_RGB32);
        warm.fill(Qt::black);
        std::vector<double> open;
        std::vector<double> decode;
        constexpr int kRuns = 9;
        for (int i = -1; i < kRuns; ++i) {
            const double decodeMs = elapsedMs([&] {
                QImageReader reader(path);
                if (reader.imageFormat() != warm.format() || !reader.read(&warm))
                    std::fprintf(stderr, "decode_24mp_warm: read failed\n");
            });
            viewer.form->pictures().clear();
            const double openMs = elapsedMs([&] { viewer.open(path); });
            if (viewer.form->state().OriginalBitmap.size() != kPhotoSize
                || !viewer.form->Image1->hasPicture())
                std::fprintf(stderr, "open_24mp: the photo did not open\n");
            viewer.settle(); // the rest of the decode is not part of the next figure
            if (i >= 0) {
                decode.push_back(decodeMs);
                open.push_back(openMs);
            }
        }
        return OpenFigures { medianOf(open), medianOf(decode) };
    }();
    return figures;
}

// One wheel step, a notch in (1) or out (-1): `prepare` brings the zoom where the step starts
// (untimed); the step is timed.
double wheelMs(const std::function<void(TestViewer&)>& prepare, int notch)
{
    TestViewer& viewer = viewerWithPhoto();
    openCold(viewer, photoPath());
    return medianMs(
        9, [&] { viewer.wheel(notch); }, [&] { prepare(viewer); });
}

void toFit(TestViewer& viewer)
{
    while (viewer.form->state().Zoom > viewer.form->state().MinZoomToFit * 1.01)
        viewer.wheel(-1);
}

void toJustBelow100(TestViewer& viewer)
{
    while (viewer.form->state().Zoom < 0.95)
        viewer.wheel(1);
    while (viewer.form->state().Zoom > 1.0)
        viewer.wheel(-1);
}

void to500(TestViewer& viewer)
{
    while (viewer.form->state().Zoom < 5.0)
        viewer.wheel(1);
}

// A folder of kHeldPhotos names for a held key to run through: hard links to the photos of
// photoFolder() in turn, so that it is made in a moment (each name is a picture of its own to the
// viewer). Made once per run.
constexpr int kHeldPhotos = 160;
QStringList heldFolder()
{
    static const QStringList paths = [] {
        const QStringList photos = photoFolder();
        const QString folder = benchScratchDir() + QStringLiteral("/held");
        QDir().mkpath(folder);
        QStringList made;
        for (int i = 0; i < kHeldPhotos; ++i) {
            made.append(folder + QStringLiteral("/h%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
            const QByteArray target = QFile::encodeName(photos[i % photos.size()]);
            if (::link(target.constData(), QFile::encodeName(made.last()).constData()) != 0)
                std::fprintf(stderr, "could not link %s\n", qPrintable(made.last()));
        }
        return made;
    }();
    return paths;
}

// A viewer of its own for the stepping figures, so that they start from a known state.
TestViewer& steppingViewer()
{
    static TestViewer& viewer = viewerForRun();
    return viewer;
}

// The Right key from photo `i` of the folder to photo i + 1, timed from the key to the picture
// rendered; `prepare` runs first (untimed), with photo i open and its decodes finished.
double stepMs(const std::function<void(TestViewer&)>& prepare,
    const std::function<void(TestViewer&)>& after = nullptr)
{
    const QStringList files = photoFolder();
    TestViewer& viewer = steppingViewer();
    std::vector<double> times;
    for (int i = 0; i + 1 < files.size(); ++i) {
        openCold(viewer, files[i]);
        prepare(viewer);
        times.push_back(elapsedMs([&] { viewer.key(Qt::Key_Right); }));
        if (viewer.form->state().CurrentFile != files[i + 1])
            std::fprintf(stderr, "step: photo %d did not open\n", i + 1);
        if (after)
            after(viewer);
        viewer.settle();
    }
    return medianOf(times);
}

// A 16000 × 16000 JPEG (976 MB decoded), written row by row, and a 96 × 64 picture beside it.
QStringList hugeAndSmall()
{
    static const QStringList paths = [] {
        const QString folder = benchScratchDir() + QStringLiteral("/huge");
        QDir().mkpath(folder);
        const QString huge = folder + QStringLiteral("/huge.jpg");
        const QString small = folder + QStringLiteral("/small.png");
        FILE* file = std::fopen(QFile::encodeName(huge).constData(), "wb");
        if (file) {
            jpeg_compress_struct info;
            jpeg_error_mgr errors;
            info.err = jpeg_std_error(&errors);
            jpeg_create_compress(&info);
            jpeg_stdio_dest(&info, file);
            info.image_width = 16000;
            info.image_height = 16000;
            info.input_components = 3;
            info.in_color_space = JCS_RGB;
            jpeg_set_defaults(&info);
            jpeg_set_quality(&info, 75, TRUE);
            jpeg_start_compress(&info, TRUE);
            std::vector<JSAMPLE> row(16000 * 3);
            while (info.next_scanline < info.image_height) {
                const int y = int(info.next_scanline);
                for (int x = 0; x < 16000; ++x) {
                    row[size_t(3 * x)] = JSAMPLE(x / 63);
                    row[size_t(3 * x + 1)] = JSAMPLE(y / 63);
                    row[size_t(3 * x + 2)] = JSAMPLE((x + y) / 126);
                }
                JSAMPROW rows[1] = { row.data() };
                jpeg_write_scanlines(&info, rows, 1);
            }
            jpeg_finish_compress(&info);
            jpeg_destroy_compress(&info);
            std::fclose(file);
        }
        QImage picture(96, 64, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        picture.save(small);
        return QStringList { huge, small };
    }();
    return paths;
}

const bool registered = [] {
    // Right to a photo that was decoded ahead while the one before was on show.
    registerBenchFigure(QStringLiteral("next_24mp_preloaded"), [] {
        const double ms = stepMs([](TestViewer&) {});
        return BenchResult { ms, std::nullopt, QString(), std::nullopt };
    });
    // Right to a photo that nothing decoded ahead: until its first view (from a reduced decode)
    // is rendered; the full resolution follows on the worker afterwards.
    registerBenchFigure(QStringLiteral("next_24mp_cold"), [] {
        const double ms = stepMs(
            [](TestViewer& viewer) {
                viewer.form->pictures().clear();
                viewer.form->pictures().setPaused(true);
            },
            [](TestViewer& viewer) { viewer.form->pictures().setPaused(false); });
        return BenchResult { ms, std::nullopt, QStringLiteral("decode_24mp_warm"),
            openFigures().decodeMs };
    });
    // Peak resident memory above what the process held before, while stepping with Right
    // through the ten photos, each step waiting for what is decoded ahead.
    registerBenchFigure(QStringLiteral("stepping_24mp_peak_mb"), [] {
        const QStringList files = photoFolder();
        auto viewer = benchViewer();
        releaseSpareMemory(0);
        const double before = residentMb();
        resetPeakResident();
        std::vector<double> times;
        viewer->open(files[0]);
        viewer->settle();
        for (int i = 1; i < files.size(); ++i) {
            times.push_back(elapsedMs([&] { viewer->key(Qt::Key_Right); }));
            viewer->settle();
        }
        const double peak = peakResidentMb() - before;
        viewer.reset();
        return BenchResult { medianOf(times), peak, QString(), std::nullopt };
    });
    // Peak resident memory above what the process held before, while Right is held through the
    // kHeldPhotos photos. The key repeats every 33 ms; repeats that come while a step is handled
    // wait in the window system's queue, and the window handles them back to back, before what
    // each step queued for later (the decodes ahead): the steps are driven that way here. The
    // median is a step's time. Target: three decoded pictures and their previews, 450 MB.
    registerBenchFigure(QStringLiteral("stepping_held_24mp_peak_mb"), [] {
        const QStringList files = heldFolder();
        auto viewer = benchViewer();
        releaseSpareMemory(0);
        const double before = residentMb();
        resetPeakResident();
        viewer->open(files[0]);
        QCoreApplication::processEvents();
        std::vector<double> times;
        QElapsedTimer held;
        held.start();
        for (int step = 1; step < files.size();) {
            const qint64 repeated = held.elapsed() / 33 + 1; // repeats the key has made so far
            if (step > repeated) {
                QCoreApplication::processEvents();
                QEventLoop idle;
                QTimer::singleShot(
                    int(std::max<qint64>(1, 33 - held.elapsed() % 33)), &idle, &QEventLoop::quit);
                idle.exec();
                continue;
            }
            times.push_back(elapsedMs([&] { viewer->key(Qt::Key_Right); }));
            ++step;
        }
        const double heldMs = double(held.elapsed());
        if (viewer->form->state().CurrentFile != files.last())
            std::fprintf(stderr, "stepping_held_24mp_peak_mb: the last photo is not on show\n");
        viewer->settle();
        const double peak = peakResidentMb() - before;
        std::fprintf(stderr, "stepping_held_24mp_peak_mb: %d steps in %.1f s\n",
            int(files.size()) - 1, heldMs / 1000);
        viewer.reset();
        return BenchResult { medianOf(times), peak, QString(), std::nullopt };
    });
    // A 16000 × 16000 photo, then a 96 × 64 picture from the same folder: the resident memory of
    // the whole process once the small one is on show (meaningful when run alone).
    registerBenchFigure(QStringLiteral("rss_small_after_huge"), [] {
        const QStringList files = hugeAndSmall();
        auto viewer = benchViewer();
        viewer->open(files[0]);
        viewer->settle();
        if (viewer->form->state().OriginalBitmap.size() != QSize(16000, 16000))
            std::fprintf(stderr, "rss_small_after_huge: the huge picture did not open\n");
        const double ms = elapsedMs([&] { viewer->open(files[1]); });
        viewer->settle();
        const double resident = residentMb();
        viewer.reset();
        BenchResult result { ms, std::nullopt, QString(), std::nullopt };
        result.residentMb = resident;
        return result;
    });

    registerBenchFigure(QStringLiteral("open_24mp"), [] {
        const OpenFigures& figures = openFigures();
        return BenchResult { figures.openMs, std::nullopt, QStringLiteral("decode_24mp_warm"),
            figures.decodeMs };
    });
    // The loader alone (header, two-thread decode, result), against Qt's decode into an image
    // that is already allocated and touched.
    registerBenchFigure(QStringLiteral("load_24mp"), [] {
        const QString path = photoPath();
        const double ms = medianMs(9, [&] {
            if (loadPicture(path).image.size() != kPhotoSize)
                std::fprintf(stderr, "load_24mp: the photo did not load\n");
        });
        return BenchResult { ms, std::nullopt, QStringLiteral("decode_24mp_warm"),
            openFigures().decodeMs };
    });
    registerBenchFigure(QStringLiteral("decode_24mp_warm"), [] {
        return BenchResult { openFigures().decodeMs, std::nullopt, QString(), std::nullopt };
    });
    // From the fit (0.25 here) one step in, to 27.5 %.
    registerBenchFigure(QStringLiteral("wheel_fit"), [] {
        return BenchResult { wheelMs(toFit, 1), std::nullopt, QString(), std::nullopt };
    });
    // From 94.9 % one step in, to 104.4 % (the fit ladder of this photo does not meet 100 %).
    registerBenchFigure(QStringLiteral("wheel_100"), [] {
        return BenchResult { wheelMs(toJustBelow100, 1), std::nullopt, QString(), std::nullopt };
    });
    // From 500 % one step out, to 454.5 %; the peak is the resident memory above what was
    // resident before the step (the working copy and the pyramid levels already built).
    registerBenchFigure(QStringLiteral("wheel_500"), [] {
        const double ms = wheelMs(to500, -1);
        TestViewer& viewer = viewerWithPhoto();
        to500(viewer);
        const double before = residentMb();
        resetPeakResident();
        viewer.wheel(-1);
        const double peak = std::max(0.0, peakResidentMb() - before);
        return BenchResult { ms, peak, QString(), std::nullopt };
    });
    registerBenchFigure(QStringLiteral("folder_100k"), [] {
        const QString folder = benchScratchDir() + QStringLiteral("/folder_100k");
        QDir().mkpath(folder);
        static const char* const kExtensions[]
            = { ".jpg", ".JPG", ".png", ".jpeg", ".Bmp", ".gif" };
        QRandomGenerator random(7);
        for (int i = 0; i < kFolderFiles; ++i) {
            const QString name
                = QStringLiteral("%1 %2%3")
                      .arg(i % 3 == 0 ? QStringLiteral("IMG") : QStringLiteral("photo"))
                      .arg(random.bounded(1000000))
                      .arg(QLatin1String(kExtensions[i % 6]));
            QFile file(folder + QLatin1Char('/') + QString::number(i) + QLatin1Char('_') + name);
            if (!file.open(QIODevice::WriteOnly))
                std::fprintf(stderr, "folder_100k: could not create %s\n", qPrintable(name));
        }
        qsizetype count = 0;
        const double ms = medianMs(7, [&] { count = listPictureFolder(folder).size(); });
        if (count != kFolderFiles)
            std::fprintf(stderr, "folder_100k: listed %lld files\n", qlonglong(count));
        return BenchResult { ms, std::nullopt, QString(), std::nullopt };
    });
    return true;
}();

} // namespace
