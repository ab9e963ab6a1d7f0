// libjpeg's error handling for the decoders, and a JPEG file's texts, resolution and colour
// profile from libjpeg's saved markers.
#include "picture/jpeg_support.h"

#include <QColorSpace>

#include <cstring>

namespace {

// info->err is the JpegErrors that useJpegErrors installed, so the cast holds for any decoder set
// up through it.
extern "C" void jumpOnError(j_common_ptr info)
{
    std::longjmp(static_cast<JpegErrors*>(info->err)->jump, 1);
}

extern "C" void noteWarning(j_common_ptr info, int level)
{
    // libjpeg passes -1 for a warning and 0 or more for trace messages, which are ignored.
    if (level < 0)
        static_cast<JpegErrors*>(info->err)->warned = true;
}

extern "C" void printNothing(j_common_ptr) { }

} // namespace

void useJpegErrors(jpeg_decompress_struct& info, JpegErrors& errors)
{
    // jpeg_std_error fills every handler with libjpeg's defaults, so the three overrides must come
    // after it.
    info.err = jpeg_std_error(&errors);
    errors.error_exit = jumpOnError;
    errors.emit_message = noteWarning;
    errors.output_message = printNothing;
}

void saveJpegMarkers(j_decompress_ptr info)
{
    // 0xffff is the largest segment length, so each segment is kept whole.
    jpeg_save_markers(info, JPEG_COM, 0xffff);
    jpeg_save_markers(info, JPEG_APP0 + 2, 0xffff);
}

JpegMarkers readJpegMarkers(const jpeg_decompress_struct& info)
{
    JpegMarkers markers;
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        const char* data = reinterpret_cast<const char*>(marker->data);
        if (marker->marker == JPEG_COM) {
            const QString text = QString::fromUtf8(data, marker->data_length);
            const qsizetype colon = text.indexOf(QLatin1String(": "));
            // "Author: Ann" splits into key "Author" and value "Ann"; "a note: x" has a space
            // before the colon, so the whole text becomes a Description.
            if (colon == -1 || text.indexOf(QLatin1Char(' ')) < colon)
                markers.texts.append({ QStringLiteral("Description"), text });
            else
                markers.texts.append({ text.left(colon), text.mid(colon + 2) });
        } else if (marker->marker == JPEG_APP0 + 2) {
            // The 12 compared bytes include the identifier's terminating zero; the 14-byte segment
            // header is skipped and the rest appended.
            if (marker->data_length > 128 + 4 + 14 && std::memcmp(data, "ICC_PROFILE", 12) == 0)
                markers.iccProfile.append(data + 14, marker->data_length - 14);
        }
    }
    // Unit 1 is dots per inch, 2 per centimetre: 72 dpi gives int(7200 / 2.54) = 2834; unit 0
    // leaves both at 0.
    if (info.density_unit == 1) {
        markers.dotsPerMeterX = int(100. * info.X_density / 2.54);
        markers.dotsPerMeterY = int(100. * info.Y_density / 2.54);
    } else if (info.density_unit == 2) {
        markers.dotsPerMeterX = int(100. * info.X_density);
        markers.dotsPerMeterY = int(100. * info.Y_density);
    }
    return markers;
}

void applyJpegMarkers(QImage& image, const JpegMarkers& markers, bool withColourSpace)
{
    // Without a stated density the picture keeps its own default resolution.
    if (markers.dotsPerMeterX > 0 || markers.dotsPerMeterY > 0) {
        image.setDotsPerMeterX(markers.dotsPerMeterX);
        image.setDotsPerMeterY(markers.dotsPerMeterY);
    }
    for (const auto& [key, value] : markers.texts)
        image.setText(key, value);
    if (withColourSpace && !markers.iccProfile.isEmpty())
        image.setColorSpace(QColorSpace::fromIccProfile(markers.iccProfile));
}
