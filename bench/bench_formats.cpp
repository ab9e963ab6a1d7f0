// Benchmark figures of the formats the picture layer decodes itself: a phone's 4032 × 3024 photo
// as HEIC, AVIF and JPEG XL, made here with the formats' own encoders and opened by the loader,
// against the format's own command-line decoder on the same file in the same run (heif-convert,
// avifdec and djxl, each decoding to RGB and writing it: a JPEG for the first two, which have no
// plainer RGB output, a PPM for djxl); and a RAW file with a full-size preview against that
// preview decoded as a JPEG file.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

#include "bench/bench.h"
#include "picture/picture_loader.h"
#include "tests/support/encoded_fixtures.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kRuns = 5;
constexpr QSize kPhoneSize(4032, 3024);

const QImage& phonePhoto()
{
    static const QImage photo = drawnPicture(kPhoneSize, Texture::Photo, 17);
    return photo;
}

QString scratchFile(const QString& name, const QByteArray& bytes)
{
    const QString folder = benchScratchDir() + QStringLiteral("/formats");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "could not make %s\n", qPrintable(path));
    return path;
}

// The loader's median time for `path`, which must open at `size`.
double loadMs(const QString& figure, const QString& path, QSize size)
{
    return medianMs(kRuns, [&] {
        const LoadedPicture loaded = loadPicture(path);
        if (loaded.image.size() != size)
            std::fprintf(stderr, "%s: %s did not open (%s)\n", qPrintable(figure), qPrintable(path),
                qPrintable(loaded.error));
    });
}

// The median time `program` takes with `arguments`; nothing when it is not installed or fails.
std::optional<double> toolMs(const QString& program, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    bool failed = false;
    const double ms = medianMs(kRuns, [&] {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, arguments);
        failed = failed || !process.waitForFinished(120000) || process.exitCode() != 0;
    });
    if (failed)
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
    return failed ? std::nullopt : std::optional<double>(ms);
}

BenchResult againstTool(const QString& figure, const QString& path, const QString& program,
    const QStringList& arguments)
{
    const double ms = loadMs(figure, path, kPhoneSize);
    return BenchResult { ms, std::nullopt, program, toolMs(program, arguments) };
}

const bool registered = [] {
    registerBenchFigure(QStringLiteral("decode_heic_12mp"), [] {
        HeifSettings settings;
        settings.fast = true;
        const QString path
            = scratchFile(QStringLiteral("phone.heic"), heifBytes(phonePhoto(), settings));
        return againstTool(QStringLiteral("decode_heic_12mp"), path, QStringLiteral("heif-convert"),
            { QStringLiteral("--quiet"), path, benchScratchDir() + QStringLiteral("/heic.jpg") });
    });
    registerBenchFigure(QStringLiteral("decode_avif_12mp"), [] {
        HeifSettings settings;
        settings.codec = HeifCodec::Av1;
        settings.fast = true;
        const QString path
            = scratchFile(QStringLiteral("phone.avif"), heifBytes(phonePhoto(), settings));
        return againstTool(QStringLiteral("decode_avif_12mp"), path, QStringLiteral("avifdec"),
            { QStringLiteral("--jobs"), QStringLiteral("all"), path,
                benchScratchDir() + QStringLiteral("/avif.jpg") });
    });
    registerBenchFigure(QStringLiteral("decode_jxl_12mp"), [] {
        JxlSettings settings;
        settings.lossless = false;
        const QString path
            = scratchFile(QStringLiteral("phone.jxl"), jxlBytes(phonePhoto(), settings));
        return againstTool(QStringLiteral("decode_jxl_12mp"), path, QStringLiteral("djxl"),
            { path, benchScratchDir() + QStringLiteral("/jxl.ppm"), QStringLiteral("--quiet") });
    });
    // A DNG with a full-size preview, against the same preview as a JPEG file of its own.
    registerBenchFigure(QStringLiteral("decode_raw_preview"), [] {
        DngSettings settings;
        settings.preview = phonePhoto();
        const QString raw
            = scratchFile(QStringLiteral("camera.dng"), dngBytes(phonePhoto(), settings));
        const QString jpeg
            = scratchFile(QStringLiteral("preview.jpg"), jpegBytes(phonePhoto(), 95));
        const double ms = loadMs(QStringLiteral("decode_raw_preview"), raw, kPhoneSize);
        const double jpegMs = loadMs(QStringLiteral("decode_raw_preview"), jpeg, kPhoneSize);
        return BenchResult { ms, std::nullopt, QStringLiteral("the preview as a JPEG"), jpegMs };
    });
    return true;
}();

} // namespace
