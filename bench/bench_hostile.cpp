// Benchmark figures of hostile files: how long the loader takes to refuse a tiny file that
// claims to be huge, and how much memory the refusal costs; and what checking a PNG's chunk
// headers before decoding costs for an ordinary large PNG.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <cstdio>

#include "bench/bench.h"
#include "picture/picture_headers.h"
#include "picture/picture_loader.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kRuns = 5;

QString scratchFile(const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(benchScratchDir() + QStringLiteral("/hostile"));
    const QString path = benchScratchDir() + QStringLiteral("/hostile/") + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    return path;
}

// Loads `path` `kRuns` times (after one warm-up) and reports the median time and the peak
// memory above what was resident before the first run; every load must fail with `reason`.
BenchResult refusal(const QString& figure, const QString& path, const QString& reason)
{
    const double before = residentMb();
    resetPeakResident();
    const double ms = medianMs(kRuns, [&] {
        const LoadedPicture loaded = loadPicture(path);
        if (loaded.error != reason)
            std::fprintf(stderr, "%s: \"%s\" instead of \"%s\"\n", qPrintable(figure),
                qPrintable(loaded.error), qPrintable(reason));
    });
    return BenchResult { ms, std::max(0.0, peakResidentMb() - before), QString(), std::nullopt };
}

// A 4000 x 3000 PNG of noise as Qt writes it (IDAT chunks of 8 KB: about 4,400 of them).
const QString& png12mp()
{
    static const QString path = [] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        QRandomGenerator random(11);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] = 0xff000000u | (random.generate() & 0x3f3f3fu) | (x * 255 / 4000) << 16;
        }
        QDir().mkpath(benchScratchDir() + QStringLiteral("/hostile"));
        const QString file = benchScratchDir() + QStringLiteral("/hostile/noise_12mp.png");
        QImageWriter writer(file, "png");
        writer.setCompression(1);
        if (!writer.write(image))
            std::fprintf(stderr, "could not write %s\n", qPrintable(file));
        return file;
    }();
    return path;
}

const bool registered = [] {
    // 82 bytes: a text chunk after the pixels that declares 2^31 - 1 bytes.
    registerBenchFigure(QStringLiteral("hostile_png_chunk"), [] {
        const QString path = scratchFile(QStringLiteral("chunk.png"),
            QByteArray::fromBase64(
                "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ"
                "/pLvf////3RFWHRDb21tZW50AGhlbGxvAAAAAA=="));
        return refusal(QStringLiteral("hostile_png_chunk"), path, QStringLiteral("файл повреждён"));
    });
    // 31 bytes: a GIF whose screen is 65535 x 65535 around a frame of one pixel.
    registerBenchFigure(QStringLiteral("hostile_gif_screen"), [] {
        QByteArray gif("GIF89a\xff\xff\xff\xff\x80\x00\x00\xff\x00\x00\x00\x00\xff", 19);
        gif += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x4c\x01\x00;", 16);
        const QString path = scratchFile(QStringLiteral("screen.gif"), gif);
        return refusal(QStringLiteral("hostile_gif_screen"), path,
            QStringLiteral("изображение слишком большое"));
    });
    // The chunk-header walk alone on an ordinary 12-megapixel PNG, against loading it.
    registerBenchFigure(QStringLiteral("png_chunk_walk_12mp"), [] {
        QFile file(png12mp());
        if (!file.open(QIODevice::ReadOnly))
            std::fprintf(stderr, "png_chunk_walk_12mp: cannot open the PNG\n");
        const double walkMs = medianMs(9, [&] {
            if (!pngChunksSound(file))
                std::fprintf(stderr, "png_chunk_walk_12mp: refused\n");
        });
        const double loadMs = medianMs(kRuns, [] {
            if (loadPicture(png12mp()).image.isNull())
                std::fprintf(stderr, "png_chunk_walk_12mp: the PNG did not load\n");
        });
        return BenchResult { walkMs, std::nullopt, QStringLiteral("load_png_12mp"), loadMs };
    });
    return true;
}();

} // namespace
