// Reading a picture file.
#include "viewer/picture_loader.h"

#include <QFile>
#include <QImageReader>

LoadedPicture loadPicture(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return { {}, QStringLiteral("не удалось открыть файл") };
    if (file.size() == 0)
        return { {}, QStringLiteral("файл пуст") };

    QImageReader reader(&file);
    reader.setAllocationLimit(kAllocationLimitMb);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        switch (reader.error()) {
        case QImageReader::UnsupportedFormatError:
            return { {}, QStringLiteral("неподдерживаемый формат") };
        case QImageReader::InvalidDataError:
            return { {}, QStringLiteral("файл повреждён") };
        default:
            return { {}, QStringLiteral("не удалось прочитать файл") };
        }
    }
    const QImage::Format fast
        = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != fast)
        image.convertTo(fast);
    return { image, {} };
}
