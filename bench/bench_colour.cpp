// Benchmark figures of colour management: converting a 24-megapixel photo tagged Adobe RGB to
// sRGB, against Qt's decode of the same photo (also both on one thread); the same conversion by
// Qt and by Little CMS, the engines it was chosen against; and the loader on the tagged photo
// against the untagged one.
#include <QColorSpace>
#include <QElapsedTimer>
#include <QImageReader>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <lcms2.h>

#include "bench/bench.h"
#include "bench/bench_window.h"
#include "picture/colour_conversion.h"
#include "picture/parallel_work.h"
#include "picture/picture_loader.h"

namespace {

constexpr int kRuns = 9;

double elapsedMs(const std::function<void()>& body)
{
    QElapsedTimer timer;
    timer.start();
    body();
    return double(timer.nsecsElapsed()) / 1e6;
}

double medianOf(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times.empty() ? 0 : times[times.size() / 2];
}

// `body` and `reference` timed in turn, so that load from other processes hits both alike: their
// medians.
std::pair<double, double> alternating(const std::function<void()>& setup,
    const std::function<void()>& body, const std::function<void()>& reference)
{
    std::vector<double> times;
    std::vector<double> referenceTimes;
    for (int i = -1; i < kRuns; ++i) {
        setup();
        const double ms = elapsedMs(body);
        const double referenceMs = elapsedMs(reference);
        if (i >= 0) {
            times.push_back(ms);
            referenceTimes.push_back(referenceMs);
        }
    }
    return { medianOf(times), medianOf(referenceTimes) };
}

// The bench photo's pixels, to be taken as Adobe RGB.
const QImage& photoPixels()
{
    static const QImage pixels = loadPicture(photoPath()).image;
    return pixels;
}

// Qt's decode of the photo into an image already allocated and touched (decode_24mp_warm).
std::function<void()> warmDecode()
{
    auto warm = std::make_shared<QImage>(kPhotoSize, QImage::Format_RGB32);
    warm->fill(Qt::black);
    return [warm] {
        QImageReader reader(photoPath());
        if (reader.imageFormat() != warm->format() || !reader.read(warm.get()))
            std::fprintf(stderr, "decode_24mp_warm: read failed\n");
    };
}

// A fresh copy of the photo's pixels in `work`, tagged Adobe RGB (untimed).
std::function<void()> freshCopy(QImage& work)
{
    return [&work] {
        work = photoPixels().copy();
        work.setColorSpace(QColorSpace::AdobeRgb);
    };
}

const bool registered = [] {
    registerBenchFigure(QStringLiteral("icc_convert_24mp"), [] {
        QImage work;
        const auto [ms, decodeMs] = alternating(
            freshCopy(work),
            [&work] {
                if (!convertToSrgb(work) || work.colorSpace().isValid())
                    std::fprintf(stderr, "icc_convert_24mp: not converted\n");
            },
            warmDecode());
        return BenchResult { ms, std::nullopt, QStringLiteral("decode_24mp_warm"), decodeMs };
    });
    // The same on one thread, against the decode on one thread: half of icc_convert_24mp's ratio is
    // what two idle cores give, which a machine shared with other work does not show.
    registerBenchFigure(QStringLiteral("icc_convert_24mp_one_thread"), [] {
        QImage work;
        setSingleThreadedPixelWork(true);
        const auto [ms, decodeMs] = alternating(
            freshCopy(work), [&work] { convertToSrgb(work); }, warmDecode());
        setSingleThreadedPixelWork(false);
        return BenchResult { ms, std::nullopt, QStringLiteral("decode_24mp_warm"), decodeMs };
    });
    // Qt's own conversion (QImage::convertToColorSpace, on Qt's thread pool).
    registerBenchFigure(QStringLiteral("icc_convert_24mp_qt"), [] {
        QImage work;
        const auto [ms, ownMs] = alternating(
            freshCopy(work), [&work] { work.convertToColorSpace(QColorSpace::SRgb); },
            [&work] {
                work.setColorSpace(QColorSpace::AdobeRgb);
                convertToSrgb(work);
            });
        return BenchResult { ms, std::nullopt, QStringLiteral("icc_convert_24mp"), ownMs };
    });
    // Little CMS's transform of the same profile, on both cores as ours runs.
    registerBenchFigure(QStringLiteral("icc_convert_24mp_lcms"), [] {
        const QByteArray icc = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
        cmsHPROFILE source = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHTRANSFORM transform = cmsCreateTransform(
            source, TYPE_BGRA_8, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
        QImage work;
        const auto [ms, ownMs] = alternating(
            freshCopy(work),
            [&work, transform] {
                forEachBand(work.height(), qint64(work.width()) * work.height(),
                    [&work, transform](int first, int last) {
                        for (int y = first; y < last; ++y)
                            cmsDoTransform(transform, work.scanLine(y), work.scanLine(y),
                                cmsUInt32Number(work.width()));
                    });
            },
            [&work] {
                work.setColorSpace(QColorSpace::AdobeRgb);
                convertToSrgb(work);
            });
        cmsDeleteTransform(transform);
        cmsCloseProfile(srgb);
        cmsCloseProfile(source);
        return BenchResult { ms, std::nullopt, QStringLiteral("icc_convert_24mp"), ownMs };
    });
    // The loader on the photo with an Adobe RGB profile, against the same photo without.
    registerBenchFigure(QStringLiteral("load_24mp_adobe_rgb"), [] {
        static const QString tagged = [] {
            const QString path = benchScratchDir() + QStringLiteral("/viewer/adobe_rgb.jpg");
            QImage photo = photoPixels().copy();
            photo.setColorSpace(QColorSpace::AdobeRgb);
            if (!photo.save(path, "jpeg", 90))
                std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return path;
        }();
        const auto [ms, plainMs] = alternating([] {},
            [] {
                if (loadPicture(tagged).image.size() != kPhotoSize)
                    std::fprintf(stderr, "load_24mp_adobe_rgb: the photo did not load\n");
            },
            [] { loadPicture(photoPath()); });
        return BenchResult { ms, std::nullopt, QStringLiteral("load_24mp"), plainMs };
    });
    return true;
}();

} // namespace
