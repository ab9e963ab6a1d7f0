// The save format table and the safe write.
#include "commands/save_format.h"

#include <QImageWriter>
#include <QSaveFile>

namespace {

struct SaveFormat {
    QLatin1String extension;
    const char* format;
};

// Extensions that are written, and how. Readable-only formats (gif, ico, cur, icns) are absent
// on purpose: saving under their names fails.
constexpr SaveFormat kSaveFormats[] = {
    { QLatin1String("bmp"), "bmp" },
    { QLatin1String("png"), "png" },
    { QLatin1String("jpeg"), "jpeg" },
    { QLatin1String("jpg"), "jpeg" },
    { QLatin1String("jpe"), "jpeg" },
    { QLatin1String("jfif"), "jpeg" },
    { QLatin1String("tif"), "tiff" },
    { QLatin1String("tiff"), "tiff" },
    { QLatin1String("xpm"), "xpm" },
    { QLatin1String("pbm"), "pbm" },
    { QLatin1String("pgm"), "pgm" },
    { QLatin1String("ppm"), "ppm" },
};

// The format of a name without an extension: the displayed picture's own form.
constexpr const char* kNoExtensionFormat = "bmp";

} // namespace

std::optional<QByteArray> saveFormatFor(const QString& path, PathStyle style)
{
    const QString name = fileNamePart(path, style);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    if (extension.isEmpty())
        return QByteArray(kNoExtensionFormat);
    for (const SaveFormat& entry : kSaveFormats) {
        if (extension.compare(entry.extension, Qt::CaseInsensitive) == 0)
            return QByteArray(entry.format);
    }
    return std::nullopt;
}

bool savePicture(const QImage& picture, const QString& path)
{
    const std::optional<QByteArray> format = saveFormatFor(path);
    if (!format || picture.isNull())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, *format);
    if (!writer.write(picture)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
