// Benchmark figures of hostile files: how long the loader takes to refuse a tiny file that
// claims to be huge or whose structure would keep a decoder busy for minutes, and how much memory
// the refusal costs; and what checking a PNG's chunk headers and walking a progressive JPEG's
// markers before decoding cost for ordinary large pictures.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "bench/bench.h"
#include "picture/picture_headers.h"
#include "picture/picture_loader.h"
#include "tests/support/hostile_files.h"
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
    // Files that each took seconds to minutes and up to 2 GB before they were refused.
    struct Hostile {
        const char* figure;
        const char* name;
        std::function<QByteArray()> bytes;
    };
    const Hostile hostile[] = {
        // 50 KB: 8000 x 8000, progressive, 5000 scans without data.
        { "hostile_jpeg_scans", "scans.jpg", [] { return jpegWithEmptyScans(8000, 5000); } },
        // 1.4 MB: 100,000 comment segments before a small photo's frame.
        { "hostile_jpeg_comments", "comments.jpg",
            [] {
                return jpegWithComments(
                    jpegBytes(drawnPicture(QSize(64, 64), Texture::Photo)), 100000);
            } },
        // 600 bytes: a small photo whose frame declares 16000 x 16000.
        { "hostile_jpeg_declared", "declared.jpg",
            [] {
                return jpegDeclaring(
                    jpegBytes(drawnPicture(QSize(16, 16), Texture::Photo)), 16000, 16000);
            } },
        // 92 bytes: an animation's 16383 x 16383 canvas around one pixel.
        { "hostile_webp_canvas", "canvas.webp", [] { return webpCanvasAroundOnePixel(16383); } },
        // 121 bytes: a 16000 x 16000 frame around one pixel.
        { "hostile_mng_frame", "frame.mng", [] { return mngFrameAroundOnePixel(16000); } },
        // 43 bytes: a 16000 x 16000 screen around one pixel.
        { "hostile_gif_screen_16000", "screen16000.gif",
            [] { return gifScreenAroundOnePixel(16000); } },
        // 1 KB: 16000 x 16000, run-length coded, ending at once.
        { "hostile_bmp_rle", "rle.bmp", [] { return bmpEndingAtOnce(16000); } },
        // 80 bytes: 16000 x 16000 with one byte of bits.
        { "hostile_xbm", "bits.xbm", [] { return xbmWithOneByte(16000); } },
    };
    for (const Hostile& file : hostile) {
        const QString figure = QString::fromLatin1(file.figure);
        registerBenchFigure(
            figure, [figure, name = QString::fromLatin1(file.name), bytes = file.bytes] {
                return refusal(
                    figure, scratchFile(name, bytes()), QStringLiteral("файл повреждён"));
            });
    }
    // 4 KB on disk: a PNG header, then a gigabyte of zeros.
    registerBenchFigure(QStringLiteral("hostile_png_sparse"), [] {
        QDir().mkpath(benchScratchDir() + QStringLiteral("/hostile"));
        const QString path = writeSparsePng(
            benchScratchDir() + QStringLiteral("/hostile/sparse.png"), 1000, qint64(1) << 30);
        BenchResult result
            = refusal(QStringLiteral("hostile_png_sparse"), path, QStringLiteral("файл повреждён"));
        QFile::remove(path);
        return result;
    });
    // The marker walk over the whole of an ordinary 24-megapixel progressive JPEG (what happens
    // before Qt's reader decodes one), against loading it.
    registerBenchFigure(QStringLiteral("jpeg_marker_walk_24mp"), [] {
        const QString path = benchScratchDir() + QStringLiteral("/hostile/progressive_24mp.jpg");
        QDir().mkpath(benchScratchDir() + QStringLiteral("/hostile"));
        QImageWriter writer(path, "jpeg");
        writer.setProgressiveScanWrite(true);
        writer.setQuality(90);
        if (!writer.write(drawnPicture(QSize(6000, 4000), Texture::Photo, 5)))
            std::fprintf(stderr, "jpeg_marker_walk_24mp: could not write the JPEG\n");
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            std::fprintf(stderr, "jpeg_marker_walk_24mp: cannot open the JPEG\n");
        const double walkMs = medianMs(9, [&] {
            if (walkJpeg(readerOf(file), JpegWalk::WholeFile).scans < 2)
                std::fprintf(stderr, "jpeg_marker_walk_24mp: not progressive\n");
        });
        const double loadMs = medianMs(kRuns, [&path] {
            if (loadPicture(path).image.isNull())
                std::fprintf(stderr, "jpeg_marker_walk_24mp: the JPEG did not load\n");
        });
        return BenchResult { walkMs, std::nullopt, QStringLiteral("load_progressive_24mp"),
            loadMs };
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
