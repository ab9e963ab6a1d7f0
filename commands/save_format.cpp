// The save format table and the safe write.
#include "commands/save_format.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include "commands/pixel_kernels.h"

namespace {

struct SaveFormat {
    QLatin1String extension;
    const char* format;
    bool holdsAlpha; // whether the format keeps transparency
};

// Extensions that are written, and how. Readable-only formats (gif, ico, cur, icns) are absent
// on purpose: saving under their names fails.
constexpr SaveFormat kSaveFormats[] = {
    { QLatin1String("bmp"), "bmp", false },
    { QLatin1String("png"), "png", true },
    { QLatin1String("jpeg"), "jpeg", false },
    { QLatin1String("jpg"), "jpeg", false },
    { QLatin1String("jpe"), "jpeg", false },
    { QLatin1String("jfif"), "jpeg", false },
    { QLatin1String("tif"), "tiff", true },
    { QLatin1String("tiff"), "tiff", true },
    { QLatin1String("xpm"), "xpm", true },
    { QLatin1String("pbm"), "pbm", false },
    { QLatin1String("pgm"), "pgm", false },
    { QLatin1String("ppm"), "ppm", false },
};

// A name without an extension is written as BMP, the plain bitmap format.
constexpr const char* kNoExtensionFormat = "bmp";

// The table's entry for `path`'s extension; the BMP entry for a name without one.
const SaveFormat* saveFormatEntry(const QString& path, PathStyle style)
{
    const QString name = fileNamePart(path, style);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    for (const SaveFormat& entry : kSaveFormats) {
        if (extension.isEmpty() ? qstrcmp(entry.format, kNoExtensionFormat) == 0
                                : extension.compare(entry.extension, Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

} // namespace

std::optional<QByteArray> saveFormatFor(const QString& path, PathStyle style)
{
    const SaveFormat* entry = saveFormatEntry(path, style);
    if (!entry)
        return std::nullopt;
    return QByteArray(entry->format);
}

namespace {

// Whether `path` is an existing file the user may write in a folder the user may not: the one
// case where no temporary file can be made beside it, yet the file itself can be replaced.
bool writableFileInLockedFolder(const QString& path)
{
    const QFileInfo file(QFileInfo(path).canonicalFilePath());
    return file.isFile() && file.isWritable() && !QFileInfo(file.absolutePath()).isWritable();
}

// Writes `picture` into the file at `path` itself. The picture is encoded first, so an encoder
// failure leaves the file as it was; only a failure while the bytes are written (a full disk)
// can leave it damaged.
bool writeInPlace(const QImage& picture, const QString& path, const QByteArray& format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(picture))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

} // namespace

bool savePicture(QImage picture, const QString& path, const QColor& background)
{
    const SaveFormat* entry = saveFormatEntry(path, nativePathStyle());
    if (!entry || picture.isNull())
        return false;
    const QByteArray format(entry->format);
    if (!entry->holdsAlpha)
        paintOnBackground(picture, background.rgb());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return writableFileInLockedFolder(path) && writeInPlace(picture, path, format);
    QImageWriter writer(&file, format);
    if (!writer.write(picture)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
