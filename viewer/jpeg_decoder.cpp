// Decoding large JPEG photos with libjpeg directly, on two threads.
#include "viewer/jpeg_decoder.h"

#include <QColorSpace>
#include <QList>
#include <QString>

#include <algorithm>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <cstring>
#include <thread>

#include <jpeglib.h>

#include "viewer/picture_loader.h"

namespace {

// The split between the two threads. The thread that starts lower entropy-decodes every row
// above its part as well, so the top thread takes the larger share: with E the entropy
// decoding of the whole picture and R the rest of the work (transform, upsampling, colour),
// both finish together when the top share is (E + R) / (E + 2R). E grows with the compressed
// bytes and R with the pixels; on this machine a 24-megapixel q90 photo of 0.48 bytes a pixel
// finishes first near a share of 0.77, which the ratio below reproduces.
constexpr double kEntropyPerBytePerPixel = 4.9; // E / R for one compressed byte per pixel
constexpr double kLeastTopShare = 0.5;
constexpr double kMostTopShare = 0.85;

// libjpeg reports errors through error_exit, which must not return; this one jumps back to
// the decoder. Warnings (a damaged or truncated file) are only noted: such files go to Qt's
// reader, which decodes and reports them its own way.
struct ErrorManager : jpeg_error_mgr {
    std::jmp_buf jump;
    bool warned = false;
};

extern "C" void jumpOnError(j_common_ptr info)
{
    std::longjmp(static_cast<ErrorManager*>(info->err)->jump, 1);
}

extern "C" void noteWarning(j_common_ptr info, int level)
{
    if (level < 0)
        static_cast<ErrorManager*>(info->err)->warned = true;
}

extern "C" void printNothing(j_common_ptr) { }

// What Qt's reader attaches to the picture besides its pixels.
struct Extras {
    QSize size;
    int dotsPerMeterX = 0;
    int dotsPerMeterY = 0;
    QList<std::pair<QString, QString>> texts;
    QByteArray iccProfile;
};

// One pass of libjpeg over the file: the header alone (`target` null), or rows [first, last)
// written into `target`.
struct Pass {
    const uchar* data = nullptr;
    size_t size = 0;
    uchar* bits = nullptr;
    qsizetype bytesPerLine = 0;
    int first = 0;
    int last = 0;
    const std::atomic<bool>* cancel = nullptr;
    Extras* extras = nullptr; // filled by the header pass
    bool ok = false;
};

// Whether the decoder handles the file whose header `info` holds: a single-scan Huffman-coded
// YCbCr picture.
bool handled(const jpeg_decompress_struct& info)
{
    return !info.progressive_mode && !info.arith_code && info.num_components == 3
        && info.jpeg_color_space == JCS_YCbCr
        && !jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&info));
}

// Texts, colour profile and resolution as Qt's reader takes them from the header.
void readExtras(const jpeg_decompress_struct& info, Extras& extras)
{
    extras.size = QSize(int(info.image_width), int(info.image_height));
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        const char* data = reinterpret_cast<const char*>(marker->data);
        if (marker->marker == JPEG_COM) {
            const QString text = QString::fromUtf8(data, marker->data_length);
            const qsizetype colon = text.indexOf(QLatin1String(": "));
            if (colon == -1 || text.indexOf(QLatin1Char(' ')) < colon)
                extras.texts.append({ QStringLiteral("Description"), text });
            else
                extras.texts.append({ text.left(colon), text.mid(colon + 2) });
        } else if (marker->marker == JPEG_APP0 + 2) {
            if (marker->data_length > 128 + 4 + 14 && std::memcmp(data, "ICC_PROFILE", 12) == 0)
                extras.iccProfile.append(data + 14, marker->data_length - 14);
        }
    }
    if (info.density_unit == 1) {
        extras.dotsPerMeterX = int(100. * info.X_density / 2.54);
        extras.dotsPerMeterY = int(100. * info.Y_density / 2.54);
    } else if (info.density_unit == 2) {
        extras.dotsPerMeterX = int(100. * info.X_density);
        extras.dotsPerMeterY = int(100. * info.Y_density);
    }
}

// Runs `pass`; sets pass.ok when it went through without an error or a warning. Keeps no
// C++ object with a destructor between the jump target and the libjpeg calls.
void run(Pass& pass)
{
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    ErrorManager errors;
    info.err = jpeg_std_error(&errors);
    errors.error_exit = jumpOnError;
    errors.emit_message = noteWarning;
    errors.output_message = printNothing;
    pass.ok = false;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, pass.data, static_cast<unsigned long>(pass.size));
    if (pass.extras) {
        jpeg_save_markers(&info, JPEG_COM, 0xffff);
        jpeg_save_markers(&info, JPEG_APP0 + 2, 0xffff);
    }
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !handled(info) || errors.warned) {
        jpeg_destroy_decompress(&info);
        return;
    }
    if (pass.extras) {
        readExtras(info, *pass.extras);
        pass.ok = true;
        jpeg_destroy_decompress(&info);
        return;
    }

    // Qt's reader keeps the library's defaults here: the accurate integer DCT and fancy
    // upsampling. Four bytes a pixel in memory order B, G, R, 0xff are RGB32 on this machine.
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    const int height = int(info.output_height);
    if (info.output_components != 4 || pass.last > height) {
        jpeg_destroy_decompress(&info);
        return;
    }
    if (pass.first > 0 && int(jpeg_skip_scanlines(&info, JDIMENSION(pass.first))) != pass.first) {
        jpeg_destroy_decompress(&info);
        return;
    }
    constexpr int kBatch = 16;
    JSAMPROW rows[kBatch];
    while (int(info.output_scanline) < pass.last && !errors.warned) {
        if (pass.cancel && pass.cancel->load(std::memory_order_relaxed))
            break;
        const int y = int(info.output_scanline);
        const int count = std::min(kBatch, pass.last - y);
        for (int i = 0; i < count; ++i)
            rows[i] = pass.bits + qsizetype(y + i) * pass.bytesPerLine;
        if (jpeg_read_scanlines(&info, rows, JDIMENSION(count)) == 0)
            break;
    }
    const bool complete = int(info.output_scanline) == pass.last;
    if (complete && pass.last == height)
        jpeg_finish_decompress(&info); // reads to the end, where Qt's reader may warn
    else
        jpeg_abort_decompress(&info);
    pass.ok = complete && !errors.warned;
    jpeg_destroy_decompress(&info);
}

// The split row for a picture of `size` compressed into `bytes` bytes, or 0 for one thread.
int automaticSplit(QSize size, qsizetype bytes)
{
    const double pixels = double(size.width()) * double(size.height());
    if (pixels < double(kSplitMinimumPixels) || std::thread::hardware_concurrency() < 2)
        return 0;
    const double entropy = kEntropyPerBytePerPixel * double(bytes) / pixels;
    const double share = std::clamp((entropy + 1) / (entropy + 2), kLeastTopShare, kMostTopShare);
    constexpr int kGroup = 16; // the tallest row group of a JPEG (2 × 8 rows)
    const int row = int(size.height() * share) / kGroup * kGroup;
    return std::clamp(row, 1, size.height() - 1);
}

} // namespace

QImage decodeJpeg(QByteArrayView bytes, int splitRow, const std::atomic<bool>* cancel)
{
    if (bytes.size() < 4 || uchar(bytes[0]) != 0xff || uchar(bytes[1]) != 0xd8)
        return {};
    Extras extras;
    Pass header;
    header.data = reinterpret_cast<const uchar*>(bytes.data());
    header.size = size_t(bytes.size());
    header.extras = &extras;
    run(header);
    if (!header.ok || extras.size.isEmpty())
        return {};

    QImage image = allocatePicture(extras.size, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const int height = extras.size.height();
    if (splitRow == kAutomaticSplit)
        splitRow = automaticSplit(extras.size, bytes.size());
    splitRow = std::clamp(splitRow, 0, height);

    Pass top = header;
    top.extras = nullptr;
    top.bits = image.bits();
    top.bytesPerLine = image.bytesPerLine();
    top.cancel = cancel;
    top.first = 0;
    top.last = splitRow > 0 ? splitRow : height;
    Pass bottom = top;
    bottom.first = splitRow;
    bottom.last = height;
    if (splitRow > 0 && splitRow < height) {
        std::thread second;
        try {
            second = std::thread([&bottom] { run(bottom); });
        } catch (const std::system_error&) {
            run(bottom); // no thread to be had: one after the other
        }
        run(top);
        if (second.joinable())
            second.join();
        if (!bottom.ok)
            return {};
    } else {
        run(top);
    }
    if (!top.ok)
        return {};

    if (extras.dotsPerMeterX > 0 || extras.dotsPerMeterY > 0) {
        image.setDotsPerMeterX(extras.dotsPerMeterX);
        image.setDotsPerMeterY(extras.dotsPerMeterY);
    }
    for (const auto& [key, value] : extras.texts)
        image.setText(key, value);
    if (!extras.iccProfile.isEmpty())
        image.setColorSpace(QColorSpace::fromIccProfile(extras.iccProfile));
    return image;
}
