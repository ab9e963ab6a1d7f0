// Benchmark figures of the commands: the pixel work of rotate, mirror and grey on a 12-megapixel
// displayed picture against a plain copy of the same bytes, grey against a per-pixel version,
// and saving the picture as PNG and JPEG.
#include <QDir>
#include <QImage>
#include <QRandomGenerator>

#include <cstring>
#include <memory>
#include <optional>

#include "bench/bench.h"
#include "commands/pixel_kernels.h"
#include "commands/save_format.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kRuns = 7;
constexpr int kSaveRuns = 3;

// A 4000 x 3000 photo-like picture: smooth gradients with a little noise.
const QImage& picture12mp()
{
    static const QImage picture = [] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const quint32 n = random.generate();
                const int r = qBound(0, x * 255 / 4000 + int(n & 15) - 8, 255);
                const int g = qBound(0, y * 255 / 3000 + int((n >> 4) & 15) - 8, 255);
                const int b = qBound(0, (x + y) * 255 / 7000 + int((n >> 8) & 15) - 8, 255);
                row[x] = qRgb(r, g, b);
            }
        }
        return image;
    }();
    return picture;
}

// Runs `body` and reports the median and the peak memory above the resident size before it.
BenchResult measure(
    int runs, const std::function<void()>& body, const std::function<void()>& setup = nullptr)
{
    picture12mp();
    resetPeakResident();
    const double baseline = residentMb();
    BenchResult result;
    result.medianMs = medianMs(runs, body, setup);
    result.peakMb = peakResidentMb() - baseline;
    return result;
}

// A copy of the picture's bytes into a fresh buffer: the floor for any kernel that writes a
// new full-size picture (the fresh pages cost as much as the copying).
double memcpyMs()
{
    static std::optional<double> cached;
    if (!cached) {
        const QImage& source = picture12mp();
        const auto bytes = size_t(source.sizeInBytes());
        cached = medianMs(kRuns, [&] {
            std::unique_ptr<uchar[]> copy(new uchar[bytes]);
            std::memcpy(copy.get(), source.constBits(), bytes);
            // Keep the copy observable so that it is not optimised away.
            if (copy[bytes / 2] != source.constBits()[bytes / 2])
                qFatal("copy differs");
        });
    }
    return *cached;
}

BenchResult againstMemcpy(BenchResult result)
{
    result.reference = QStringLiteral("memcpy_12mp");
    result.referenceMs = memcpyMs();
    return result;
}

// The grey conversion pixel by pixel through QImage::pixel()/setPixel(), the way a naive
// kernel would do it.
void greyNaive(QImage& picture)
{
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            const int g = greyLevel(qRed(c), qGreen(c), qBlue(c));
            picture.setPixel(x, y, qRgba(g, g, g, qAlpha(c)));
        }
    }
}

// Each in-place kernel works on a private copy of the picture, made outside the timing: the
// command gets that copy from the image area.
QImage work;

void freshCopy()
{
    work = QImage();
    work = picture12mp().copy();
}

std::optional<double> greyCached;

BenchResult measureGrey()
{
    BenchResult result = measure(
        kRuns, [] { convertToGrey(work); }, freshCopy);
    greyCached = result.medianMs;
    return result;
}

double greyMs()
{
    return greyCached ? *greyCached : measureGrey().medianMs;
}

const bool registered = [] {
    registerBenchFigure(QStringLiteral("memcpy_12mp"), [] {
        BenchResult result;
        result.medianMs = memcpyMs();
        return result;
    });
    registerBenchFigure(QStringLiteral("rotate_12mp"), [] {
        return againstMemcpy(measure(kRuns, [] {
            const QImage turned = rotatedClockwise(picture12mp());
            if (turned.width() != 3000)
                qFatal("rotate gave a wrong size");
        }));
    });
    registerBenchFigure(QStringLiteral("mirror_12mp"), [] {
        return againstMemcpy(measure(
            kRuns, [] { mirrorHorizontally(work); }, freshCopy));
    });
    registerBenchFigure(QStringLiteral("grey_12mp"), [] { return againstMemcpy(measureGrey()); });
    registerBenchFigure(QStringLiteral("grey_12mp_naive"), [] {
        BenchResult result = measure(
            3, [] { greyNaive(work); }, freshCopy);
        // The ratio to the scan-line kernel is this figure's speed-up target (at least 15).
        result.reference = QStringLiteral("grey_12mp");
        result.referenceMs = greyMs();
        return result;
    });
    registerBenchFigure(QStringLiteral("save_png_12mp"), [] {
        const QString path = QDir(benchScratchDir()).filePath(QStringLiteral("save.png"));
        return measure(kSaveRuns, [&] {
            if (!savePicture(picture12mp(), path))
                qFatal("PNG save failed");
        });
    });
    registerBenchFigure(QStringLiteral("save_jpeg_12mp"), [] {
        const QString path = QDir(benchScratchDir()).filePath(QStringLiteral("save.jpg"));
        return measure(kSaveRuns, [&] {
            if (!savePicture(picture12mp(), path))
                qFatal("JPEG save failed");
        });
    });
    return true;
}();

} // namespace
