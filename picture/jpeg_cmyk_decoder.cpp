// Decoding CMYK and YCCK JPEG files with libjpeg, their colours converted to sRGB.
#include "picture/jpeg_cmyk_decoder.h"

#include <QFile>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "picture/colour_conversion.h"
#include "picture/jpeg_support.h"
#include "picture/picture_loader.h"
#include "picture/picture_memory.h"

namespace {

// One pass of libjpeg over the file in memory: the header alone (`markers` set), or every row
// written into `bits` as CMYK.
struct Pass {
    const QByteArray* file = nullptr;
    JpegMarkers* markers = nullptr;
    QSize size; // the header pass's findings
    bool inverted = false;
    uchar* bits = nullptr;
    qsizetype bytesPerLine = 0;
    const std::atomic<bool>* cancel = nullptr;
    bool ok = false;
};

// Runs `pass`; sets pass.ok when it went through without an error or a warning. Keeps no C++
// object with a destructor between the jump target and the libjpeg calls.
void run(Pass& pass)
{
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    JpegErrors errors;
    useJpegErrors(info, errors);
    pass.ok = false;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(pass.file->constData()),
        static_cast<unsigned long>(pass.file->size()));
    if (pass.markers)
        saveJpegMarkers(&info);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.num_components != 4
        || (info.jpeg_color_space != JCS_CMYK && info.jpeg_color_space != JCS_YCCK)
        || errors.warned) {
        jpeg_destroy_decompress(&info);
        return;
    }
    if (pass.markers) {
        pass.size = QSize(int(info.image_width), int(info.image_height));
        pass.inverted = info.saw_Adobe_marker;
        *pass.markers = readJpegMarkers(info);
        pass.ok = true;
        jpeg_destroy_decompress(&info);
        return;
    }

    // Qt's reader keeps the library's defaults here too: the accurate integer DCT and fancy
    // upsampling; libjpeg turns YCCK into CMYK.
    info.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&info);
    const int height = int(info.output_height);
    if (info.output_components != 4 || QSize(int(info.output_width), height) != pass.size) {
        jpeg_destroy_decompress(&info);
        return;
    }
    constexpr int kBatch = 16;
    JSAMPROW rows[kBatch];
    while (int(info.output_scanline) < height && !errors.warned
        && !(pass.cancel && pass.cancel->load(std::memory_order_relaxed))) {
        const int y = int(info.output_scanline);
        const int count = std::min(kBatch, height - y);
        for (int i = 0; i < count; ++i)
            rows[i] = pass.bits + qsizetype(y + i) * pass.bytesPerLine;
        if (jpeg_read_scanlines(&info, rows, JDIMENSION(count)) == 0)
            break;
    }
    const bool complete = int(info.output_scanline) == height;
    if (complete)
        jpeg_finish_decompress(&info);
    else
        jpeg_abort_decompress(&info);
    pass.ok = complete && !errors.warned;
    jpeg_destroy_decompress(&info);
}

// Whether the JPEG file open as `file` declares four colour components in its frame header. Reads
// only the segment headers up to it, so that other files cost a few small reads.
bool declaresFourComponents(QFile& file)
{
    qint64 at = 2;
    for (int segments = 0; segments < 4096; ++segments) {
        uchar head[4];
        if (!file.seek(at) || file.read(reinterpret_cast<char*>(head), 4) != 4 || head[0] != 0xff)
            return false;
        const uchar marker = head[1];
        if (marker == 0xff) { // a fill byte
            ++at;
            continue;
        }
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8
            && marker != 0xcc;
        if (frame) {
            uchar fields[6]; // precision, height, width, components
            return file.read(reinterpret_cast<char*>(fields), 6) == 6 && fields[5] == 4;
        }
        const int length = head[2] << 8 | head[3];
        if (marker == 0xd9 || marker == 0xda || length < 2)
            return false;
        at += 2 + length;
    }
    return false;
}

} // namespace

QImage decodeCmykJpegFile(const QString& path, const std::atomic<bool>* cancel)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray start = file.read(2);
    if (start.size() != 2 || uchar(start[0]) != 0xff || uchar(start[1]) != 0xd8
        || !declaresFourComponents(file) || !file.seek(0))
        return {};
    const QByteArray bytes = file.readAll();
    JpegMarkers markers;
    Pass header;
    header.file = &bytes;
    header.markers = &markers;
    run(header);
    if (!header.ok || header.size.isEmpty() || exceedsPictureLimit(header.size))
        return {};
    QImage image = allocatePicture(header.size, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    Pass pixels;
    pixels.file = &bytes;
    pixels.size = header.size;
    pixels.bits = image.bits();
    pixels.bytesPerLine = image.bytesPerLine();
    pixels.cancel = cancel;
    run(pixels);
    if (!pixels.ok
        || !convertCmykToSrgb(image.bits(), image.bytesPerLine(), image.size(), header.inverted,
            markers.iccProfile, cancel))
        return {};
    applyJpegMarkers(image, markers, false);
    return image;
}
