// Writes the fuzz targets' seed corpus: small pictures of every format and variant the tests
// draw or encode, each prefixed as its target reads its input, and colour profiles. Usage:
// lumikadr-fuzz-corpus FOLDER [FILE...] (the files, the sample pictures for instance, are added
// to the seeds of the loader, the header checks and the target of their format).
#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>
#include <optional>
#include <utility>

#include "tests/fuzz/corpus_files.h"
#include "tests/support/encoded_fixtures.h"

namespace {

// The same table as the loader target's: the index of a suffix is its first byte.
const char* const kSuffixes[] = { "", ".png", ".jpg", ".jpeg", ".gif", ".bmp", ".tif", ".webp",
    ".ico", ".cur", ".xpm", ".ppm", ".pgm", ".pbm", ".tga", ".svg", ".svgz", ".heic", ".avif",
    ".jxl", ".dng", ".nef", ".icns", ".xbm", ".txt" };

// Finds the byte the loader target turns back into `suffix`: that target picks kSuffixes[data[0] %
// 25], so the index itself round-trips, e.g. ".png" gives 1. A suffix outside the table, such as
// one from a sample file, gives 0, and the loader then sees a file with no extension.
char suffixByte(const QString& suffix)
{
    for (size_t i = 0; i < std::size(kSuffixes); ++i) {
        if (suffix == QLatin1String(kSuffixes[i]))
            return char(i);
    }
    return 0;
}

// Paints on a transparent ARGB32 canvas and converts only at the end, so every `format` gets the
// same scene: an opaque red left half and a half-transparent blue ellipse inset by one pixel,
// which leaves transparent corners on the right.
QImage drawn(QSize size, QImage::Format format)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), QColor(200, 40, 30));
    painter.setBrush(QColor(30, 120, 220, 160));
    painter.drawEllipse(QRect(QPoint(1, 1), size - QSize(2, 2)));
    // Painting is ended before the image is read for the conversion below.
    painter.end();
    return image.convertToFormat(format);
}

// Encodes in memory with Qt's writer for `format`; a quality of -1 leaves the writer's default. An
// unsupported format or a failed write gives an empty array, which every add lambda skips, so a
// plugin missing from the Qt build only leaves its seeds out.
QByteArray encoded(
    const QImage& image, const char* format, int quality = -1, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image))
        return {};
    return bytes;
}

// `jpeg` with an EXIF segment saying `orientation` after its start marker.
QByteArray withOrientation(const QByteArray& jpeg, int orientation)
{
    // Fixed 24 bytes, then the orientation byte and six zero bytes: 31 bytes in all.
    QByteArray exif("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 24);
    exif += char(orientation);
    exif += QByteArray("\0\0\0\0\0\0", 6);
    QByteArray segment("\xff\xe1", 2);
    // The segment's two big-endian length bytes count themselves but not the marker: 31 + 2 = 33,
    // written as 0x00 0x21.
    segment += char((exif.size() + 2) >> 8);
    segment += char((exif.size() + 2) & 0xff);
    segment += exif;
    // The segment goes straight after the two bytes of the start marker, ahead of everything Qt
    // wrote.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

using Seed = CorpusFile;

// HEIC and AVIF, JPEG XL files of `picture` (even sides) and DNG files, encoded with their
// libraries.
void addEncoded(QList<Seed>& list, const QImage& picture)
{
    // heifBytes and jxlBytes return an empty array when their library cannot encode, for instance
    // when no encoder for a codec is present; such a seed is dropped.
    const auto add = [&list](const char* name, const char* suffix, const QByteArray& bytes) {
        if (!bytes.isEmpty())
            list.append({ QLatin1String(name), QLatin1String(suffix), bytes });
    };
    const QByteArray adobe = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
    // The arguments are the codec, the bit depth, the orientation, alpha, an ICC profile, and the
    // nclx primaries, where 0 leaves out the nclx profile, because heifBytes sets one only when
    // the primaries are nonzero.
    const auto heif = [](HeifCodec codec, int bitDepth, int orientation, bool alpha,
                          const QByteArray& icc, int primaries) {
        HeifSettings settings;
        settings.codec = codec;
        settings.bitDepth = bitDepth;
        settings.orientation = orientation;
        settings.alpha = alpha;
        settings.iccProfile = icc;
        settings.nclxPrimaries = primaries;
        settings.fast = true;
        return settings;
    };
    add("hevc", ".heic", heifBytes(picture, heif(HeifCodec::Hevc, 8, 1, false, {}, 0)));
    add("hevc_alpha_turned", ".heic", heifBytes(picture, heif(HeifCodec::Hevc, 8, 6, true, {}, 0)));
    add("hevc_icc_mirrored", ".heic",
        heifBytes(picture, heif(HeifCodec::Hevc, 8, 2, false, adobe, 0)));
    add("av1", ".avif", heifBytes(picture, heif(HeifCodec::Av1, 8, 1, false, {}, 0)));
    add("av1_alpha_p3", ".avif", heifBytes(picture, heif(HeifCodec::Av1, 8, 8, true, {}, 12)));
    // heifBytes switches a 10-bit AV1 picture to 4:2:2 chroma.
    add("av1_10", ".avif", heifBytes(picture, heif(HeifCodec::Av1, 10, 1, false, {}, 9)));

    const auto jxl = [](bool lossless, int orientation, bool alpha, const QByteArray& icc) {
        JxlSettings settings;
        settings.lossless = lossless;
        settings.orientation = orientation;
        settings.alpha = alpha;
        settings.iccProfile = icc;
        settings.effort = 1;
        return settings;
    };
    // effort 1 is the encoder's fastest setting, which keeps corpus generation short.
    add("lossless", ".jxl", jxlBytes(picture, jxl(true, 1, false, {})));
    add("lossy_alpha_turned", ".jxl", jxlBytes(picture, jxl(false, 6, true, {})));
    add("lossless_icc", ".jxl", jxlBytes(picture, jxl(true, 3, false, adobe)));
    add("lossy_icc", ".jxl", jxlBytes(picture, jxl(false, 1, false, adobe)));

    const auto dng = [](int orientation, std::optional<QImage> preview) {
        DngSettings settings;
        settings.orientation = orientation;
        settings.preview = std::move(preview);
        return settings;
    };
    // libraw takes no sensor under 22 pixels a side.
    const QImage opaque = drawn(QSize(64, 48), QImage::Format_RGB32);
    add("sensor", ".dng", dngBytes(opaque, dng(1, std::nullopt)));
    add("sensor_turned", ".dng", dngBytes(opaque, dng(6, std::nullopt)));
    add("preview", ".dng", dngBytes(opaque, dng(1, opaque)));
    add("preview_turned", ".dng", dngBytes(opaque, dng(8, opaque)));
    // A preview a quarter of the sensor's sides (16 × 12 against 64 × 48), so the preview and the
    // sensor data describe pictures of different sizes.
    add("small_preview", ".dng", dngBytes(opaque, dng(3, opaque.scaled(16, 12))));
}

QList<Seed> seeds()
{
    QList<Seed> list;
    const auto add = [&list](const QString& name, const QString& suffix, const QByteArray& bytes) {
        if (!bytes.isEmpty())
            list.append({ name, suffix, bytes });
    };
    // 24 × 16 has even sides, which addEncoded needs for HEIC, AVIF and JPEG XL.
    const QSize size(24, 16);
    const QImage rgb = drawn(size, QImage::Format_RGB32);
    const QImage alpha = drawn(size, QImage::Format_ARGB32);
    add(QStringLiteral("rgb"), QStringLiteral(".png"), encoded(rgb, "png"));
    add(QStringLiteral("alpha"), QStringLiteral(".png"), encoded(alpha, "png"));
    add(QStringLiteral("grey"), QStringLiteral(".png"),
        encoded(rgb.convertToFormat(QImage::Format_Grayscale8), "png"));
    add(QStringLiteral("deep"), QStringLiteral(".png"),
        encoded(alpha.convertToFormat(QImage::Format_RGBA64), "png"));
    add(QStringLiteral("palette"), QStringLiteral(".png"),
        encoded(rgb.convertToFormat(QImage::Format_Indexed8), "png"));
    add(QStringLiteral("baseline"), QStringLiteral(".jpg"), encoded(rgb, "jpeg", 90));
    add(QStringLiteral("baseline_big"), QStringLiteral(".jpg"),
        encoded(drawn(QSize(96, 80), QImage::Format_RGB32), "jpeg", 75));
    add(QStringLiteral("progressive"), QStringLiteral(".jpg"), encoded(rgb, "jpeg", 80, true));
    add(QStringLiteral("grey"), QStringLiteral(".jpg"),
        encoded(rgb.convertToFormat(QImage::Format_Grayscale8), "jpeg", 90));
    for (int orientation : { 3, 6, 8 })
        add(QStringLiteral("oriented%1").arg(orientation), QStringLiteral(".jpg"),
            withOrientation(encoded(rgb, "jpeg", 90), orientation));
    add(QStringLiteral("rgb"), QStringLiteral(".bmp"), encoded(rgb, "bmp"));
    add(QStringLiteral("alpha"), QStringLiteral(".bmp"), encoded(alpha, "bmp"));
    add(QStringLiteral("palette"), QStringLiteral(".bmp"),
        encoded(rgb.convertToFormat(QImage::Format_Indexed8), "bmp"));
    add(QStringLiteral("rgb"), QStringLiteral(".ppm"), encoded(rgb, "ppm"));
    add(QStringLiteral("grey"), QStringLiteral(".pgm"), encoded(rgb, "pgm"));
    add(QStringLiteral("mono"), QStringLiteral(".pbm"), encoded(rgb, "pbm"));
    add(QStringLiteral("rgb"), QStringLiteral(".xpm"), encoded(rgb, "xpm"));
    add(QStringLiteral("mono"), QStringLiteral(".xbm"), encoded(rgb, "xbm"));
    add(QStringLiteral("alpha"), QStringLiteral(".ico"), encoded(alpha, "ico"));
    add(QStringLiteral("alpha"), QStringLiteral(".tif"), encoded(alpha, "tiff"));
    add(QStringLiteral("alpha"), QStringLiteral(".webp"), encoded(alpha, "webp", 80));
    // Qt writes no GIF: a 2 × 2 one by hand, global palette of four colours.
    add(QStringLiteral("tiny"), QStringLiteral(".gif"),
        QByteArray("GIF89a\x02\x00\x02\x00\x81\x00\x00\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff"
                   "\xff\xff,\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x03\x44\x34\x05\x00;",
            43));
    add(QStringLiteral("drawing"), QStringLiteral(".svg"),
        QByteArrayLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='24' height='16'>"
                          "<rect width='12' height='16' fill='red'/></svg>"));
    // last() is the SVG added just above; that holds because its literal is never empty, so add
    // always appends it.
    const QByteArray drawing = list.last().bytes;
    add(QStringLiteral("drawing"), QStringLiteral(".svgz"), gzipBytes(drawing));
    // The ARGB32 picture, so the alpha variants of HEIC, AVIF and JPEG XL have transparency to
    // keep.
    addEncoded(list, alpha);
    list += pngFiles();
    list += tgaFiles();
    list += svgFiles();
    // A second SVGZ seed, gzipped from the third of the SVG fixtures.
    add(QStringLiteral("gradients"), QStringLiteral(".svgz"), gzipBytes(svgFiles().at(2).bytes));
    return list;
}

// The target that decodes files of `suffix` besides the loader and the header checks, and the
// bytes its input starts with; none for a format only those two read.
struct FormatTarget {
    // The folder under the output folder that holds this target's seeds.
    const char* target;
    // Bytes each seed starts with, read by the target as parameters before the file; for PNG and
    // TGA, 0xa0 gives cut = size × 160 / 256.
    QByteArray prefix;
};

// Linear search over a short table. Suffixes without an entry, ".gif" for instance and also
// ".jpeg" (only ".jpg" is listed), go only to the loader and header seeds.
std::optional<FormatTarget> formatTarget(const QString& suffix)
{
    static const struct {
        const char* suffix;
        FormatTarget target;
    } kTargets[] = {
        { ".jpg", { "jpeg", QByteArray("\x08\x10", 2) } }, // split at row 8, takeover at 24
        { ".heic", { "heif", {} } },
        { ".avif", { "heif", {} } },
        { ".jxl", { "jxl", {} } },
        { ".dng", { "raw", {} } },
        { ".svg", { "svg", {} } },
        { ".svgz", { "svg", {} } },
        { ".png", { "png", QByteArray(1, '\xa0') } }, // cut at 5/8 of the file
        { ".tga", { "tga", QByteArray(1, '\xa0') } },
    };
    for (const auto& entry : kTargets) {
        if (suffix == QLatin1String(entry.suffix))
            return entry.target;
    }
    return std::nullopt;
}

// True only when the file opens and every byte is written; opening for writing alone truncates, so
// a rerun replaces seeds of the same name.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Exits with 2 on wrong usage and 1 when any seed could not be written. The offscreen
// QGuiApplication is needed for QPainter and for the Qt image plugins without a display.
int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: lumikadr-fuzz-corpus FOLDER [FILE...]\n");
        return 2;
    }
    const QDir out(arguments.at(1));
    // mkpath's result is not checked; a folder that cannot be made shows up as failed writes into
    // it, and so as exit code 1.
    for (const char* target : { "loader", "jpeg", "headers", "orientation", "heif", "jxl", "raw",
             "svg", "icc", "png", "tga" })
        out.mkpath(QLatin1String(target));
    QList<Seed> all = seeds();
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        QFile file(arguments.at(i));
        // Unreadable files and files over 1 << 20 = 1,048,576 bytes are skipped without a message.
        if (file.open(QIODevice::ReadOnly) && file.size() <= (1 << 20))
            all.append({ QFileInfo(file).completeBaseName(),
                QLatin1Char('.') + QFileInfo(file).suffix().toLower(), file.readAll() });
    }
    bool ok = true;
    int count = 0;
    for (const Seed& seed : all) {
        // The suffix's dot becomes an underscore, e.g. "rgb" and ".png" give "rgb_png"; the
        // QString copy is needed because replace() changes its string in place.
        const QString name = seed.name + QString(seed.suffix).replace(QLatin1Char('.'), '_');
        // Only the loader's copy carries the suffix byte; the header checks read the file as it
        // is.
        ok &= writeFile(out.filePath(QStringLiteral("loader/") + name),
            QByteArray(1, suffixByte(seed.suffix)) + seed.bytes);
        ok &= writeFile(out.filePath(QStringLiteral("headers/") + name), seed.bytes);
        if (const std::optional<FormatTarget> format = formatTarget(seed.suffix))
            ok &= writeFile(out.filePath(QLatin1String(format->target) + QLatin1Char('/') + name),
                format->prefix + seed.bytes);
        // Counts seeds, not files: each seed writes two files, or three when a format target takes
        // it.
        ++count;
    }
    // Each profile for an opaque and a premultiplied picture, CMYK inks both ways.
    for (const CorpusFile& profile : iccFiles()) {
        for (const char flags : { '\0', '\3' }) {
            ok &= writeFile(
                out.filePath(QStringLiteral("icc/%1_%2").arg(profile.name).arg(int(flags))),
                QByteArray(1, flags) + profile.bytes);
            ++count;
        }
    }
    // Traced through the orientation target: 5 gives width 6, 3 gives height 4, 6 gives
    // transformation 6 and 0 gives RGB32; the 96 pixel bytes cycle through the 64 bytes of 0x5a.
    ok &= writeFile(out.filePath(QStringLiteral("orientation/small")),
        QByteArray("\x05\x03\x06\x00", 4) + QByteArray(64, '\x5a'));
    std::printf("%d seeds written to %s\n", count, qPrintable(out.path()));
    return ok ? 0 : 1;
}
