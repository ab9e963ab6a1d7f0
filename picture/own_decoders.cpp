// Choosing decoders of our own.
#include "picture/own_decoders.h"

#include <QFile>

#include "picture/png_decoder.h"
#include "picture/tga_decoder.h"

OwnDecoder ownDecoderFor(const QString& path, const QByteArray& contentFormat,
    const QByteArray& format, QFile& file, bool pngCut)
{
    // Settled by `format` before `contentFormat` is looked at: a cut PNG is ours without further
    // checks, otherwise pngHasWideColourKey decides.
    if (format == "png")
        return pngCut || pngHasWideColourKey(file) ? OwnDecoder::Png : OwnDecoder::None;
    if (contentFormat == "tga")
        return OwnDecoder::Tga;
    // A TGA extension wins only over content that Qt does not recognise or matches by a few bytes
    // a TGA header can also hold; other recognised content stays with Qt.
    const bool weakContent = contentFormat.isEmpty() || contentFormat == "ico"
        || contentFormat == "cur" || contentFormat == "wbmp";
    return weakContent && hasTgaExtension(path) ? OwnDecoder::Tga : OwnDecoder::None;
}

QImage decodeWithOwnDecoder(
    OwnDecoder decoder, const QString& path, const std::atomic<bool>* cancel, QString* error)
{
    switch (decoder) {
    case OwnDecoder::Png:
        return decodePngFile(path, cancel, error);
    case OwnDecoder::Tga:
        return decodeTgaFile(path, cancel, error);
    case OwnDecoder::None:
        break;
    }
    // None yields a null image and leaves `*error` untouched.
    return {};
}
