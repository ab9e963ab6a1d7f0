// SVG and SVGZ drawings through QSvgRenderer; SVGZ inflated here, within a bound.
#include "picture/svg_decoder.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <functional>

#include <zlib.h>

#include "picture/picture_errors.h"
#include "picture/picture_memory.h"

namespace {

bool isGzip(QByteArrayView bytes)
{
    return bytes.size() >= 2 && quint8(bytes[0]) == 0x1f && quint8(bytes[1]) == 0x8b;
}

enum class Inflated { Done, Damaged, TooBig, Cancelled };

// Inflates the gzip stream `compressed` a piece at a time, handing each piece to `take`, up to
// `limit` bytes in all (too big beyond, its first `limit` bytes handed over); `cancel` is looked
// at after each piece. A cut stream is damaged, what came out of it before handed over all the
// same.
Inflated inflateGzip(QByteArrayView compressed, qint64 limit,
    const std::function<void(const char*, qsizetype)>& take, const std::atomic<bool>* cancel)
{
    z_stream stream {};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return Inflated::Damaged;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = uInt(compressed.size());
    char piece[1 << 16];
    qint64 total = 0;
    Inflated outcome = Inflated::Damaged;
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof piece;
        const int status = inflate(&stream, Z_NO_FLUSH);
        const qsizetype length = qsizetype(sizeof piece - stream.avail_out);
        if (total + length > limit) {
            take(piece, qsizetype(limit - total));
            outcome = Inflated::TooBig;
            break;
        }
        total += length;
        take(piece, length);
        if (status == Z_STREAM_END) {
            outcome = Inflated::Done;
            break;
        }
        if (status != Z_OK) // a cut stream ends in Z_BUF_ERROR: nothing more to inflate
            break;
        if (loadCancelled(cancel)) {
            outcome = Inflated::Cancelled;
            break;
        }
    }
    inflateEnd(&stream);
    return outcome;
}

// Whether `text` is XML whose first element, within `text`, is <svg>.
bool startsSvgDocument(QByteArrayView text)
{
    QXmlStreamReader reader(QByteArray::fromRawData(text.data(), text.size()));
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            return reader.name() == QLatin1String("svg");
        case QXmlStreamReader::Invalid:
            return false;
        default:
            break;
        }
    }
    return false;
}

// The drawing's text from the file at `path`, inflated when it is SVGZ; `*reason` set when it
// cannot be had.
QByteArray svgText(const QString& path, const std::atomic<bool>* cancel, QString* reason)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = kCannotOpenReason;
        return {};
    }
    if (file.size() > kSvgTextLimitBytes) {
        *reason = kTooBigReason;
        return {};
    }
    QByteArray bytes = file.readAll();
    if (!isGzip(bytes))
        return bytes;
    // Measured first, so that a small file that inflates beyond the limit is refused before the
    // text is held, and the text is held once, at its size.
    qint64 size = 0;
    Inflated outcome = inflateGzip(
        bytes, kSvgTextLimitBytes, [&size](const char*, qsizetype length) { size += length; },
        cancel);
    QByteArray text;
    if (outcome == Inflated::Done) {
        text.reserve(size);
        outcome = inflateGzip(
            bytes, kSvgTextLimitBytes,
            [&text](const char* data, qsizetype length) { text.append(data, length); }, cancel);
    }
    switch (outcome) {
    case Inflated::Done:
        return text;
    case Inflated::TooBig:
        *reason = kTooBigReason;
        return {};
    case Inflated::Cancelled:
        *reason = kCannotOpenReason;
        return {};
    case Inflated::Damaged:
        break;
    }
    *reason = kDamagedReason;
    return {};
}

// Whether the root element of the drawing `text` gives its width and height, in absolute units
// (a percentage is of a viewport the file does not have).
bool givesOwnSize(const QByteArray& text)
{
    QXmlStreamReader reader(text);
    if (!reader.readNextStartElement())
        return false;
    const QXmlStreamAttributes attributes = reader.attributes();
    const auto absolute = [&attributes](const char* name) {
        const QStringView value = attributes.value(QLatin1String(name)).trimmed();
        return !value.isEmpty() && !value.endsWith(u'%');
    };
    return absolute("width") && absolute("height");
}

// The size `renderer`'s drawing is drawn at (see decodeSvgFile).
QSize drawingSize(const QSvgRenderer& renderer, bool ownSize)
{
    const QSize own = renderer.defaultSize();
    if (ownSize)
        return own.expandedTo(QSize(1, 1));
    QSizeF box = renderer.viewBoxF().size();
    if (box.isEmpty())
        box = QSizeF(own);
    if (box.isEmpty())
        return { kUnsizedDrawingSide, kUnsizedDrawingSide };
    const double scale = kUnsizedDrawingSide / std::max(box.width(), box.height());
    return QSize(int(std::lround(box.width() * scale)), int(std::lround(box.height() * scale)))
        .expandedTo(QSize(1, 1));
}

} // namespace

bool isSvgContent(QByteArrayView head)
{
    if (!isGzip(head))
        return startsSvgDocument(head);
    // The start of the inflated text is enough: the stream is cut where the head ends.
    QByteArray text;
    inflateGzip(
        head, 4 * head.size(),
        [&text](const char* data, qsizetype length) { text.append(data, length); }, nullptr);
    return startsSvgDocument(text);
}

QSize svgFileSize(const QString& path)
{
    QString reason;
    const QByteArray text = svgText(path, nullptr, &reason);
    const QSvgRenderer renderer(text);
    if (!reason.isEmpty() || !renderer.isValid())
        return {};
    return drawingSize(renderer, givesOwnSize(text));
}

LoadedPicture decodeSvgFile(const QString& path, const std::atomic<bool>* cancel)
{
    QString reason;
    const QByteArray text = svgText(path, cancel, &reason);
    if (!reason.isEmpty())
        return failedLoad(reason);
    QSvgRenderer renderer(text);
    if (loadCancelled(cancel))
        return failedLoad(kCannotOpenReason);
    if (!renderer.isValid())
        return failedLoad(kDamagedReason);
    const QSize size = drawingSize(renderer, givesOwnSize(text));
    if (exceedsPictureLimit(size))
        return failedLoad(kTooBigReason);

    LoadedPicture result;
    result.image = allocatePicture(size, QImage::Format_ARGB32_Premultiplied);
    if (result.image.isNull())
        return failedLoad(kTooBigReason);
    result.image.fill(Qt::transparent);
    QPainter painter(&result.image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    if (loadCancelled(cancel))
        return failedLoad(kCannotOpenReason);
    return result;
}
