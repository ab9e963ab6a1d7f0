// Decoding PNG files with libpng.
#include "picture/png_decoder.h"

#include <QColorSpace>
#include <QFile>
#include <QtEndian>

#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

#include "picture/picture_errors.h"
#include "picture/picture_loader.h"
#include "picture/picture_memory.h"
#include "picture/regular_file.h"

namespace {

constexpr QRgb kNeverReached = 0xff808080; // opaque grey 128, as libjpeg leaves missing blocks
constexpr size_t kBlock = size_t(64) * 1024; // bytes handed to libpng at a time

// Reads `length` bytes at `offset`, leaving the file's position as it was.
bool readAt(QFile& file, qint64 offset, char* data, qint64 length)
{
    const qint64 position = file.pos();
    const bool read = file.seek(offset) && file.read(data, length) == length;
    file.seek(position);
    return read;
}

// What the callbacks share with the function that feeds libpng.
struct Decode {
    QImage image;
    bool tooBig = false;
    bool ended = false;
    bool interlaced = false;
    int rowsDone = 0; // of a picture without interlacing: rows [0, rowsDone) are there
};

// libpng's rows, expanded to 8- or 16-bit RGBA, into premultiplied ARGB32 in place. Samples of
// 16 bits become v / 257 rounded down.
void toPremultipliedArgb(png_structp, png_row_infop row, png_bytep data)
{
    const png_uint_32 width = row->width;
    const bool wide = row->bit_depth == 16;
    for (png_uint_32 x = 0; x < width; ++x) {
        int sample[4];
        for (int c = 0; c < 4; ++c) {
            sample[c] = wide ? ((data[8 * x + 2 * c] << 8) | data[8 * x + 2 * c + 1]) / 257
                             : data[4 * x + c];
        }
        const QRgb pixel = qPremultiply(qRgba(sample[0], sample[1], sample[2], sample[3]));
        std::memcpy(data + 4 * size_t(x), &pixel, 4);
    }
    row->bit_depth = 8;
    row->pixel_depth = 32;
    row->rowbytes = size_t(width) * 4;
}

// The colour space and resolution of the PNG's chunks before its pixels.
void describe(png_structp png, png_infop info, QImage& image)
{
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    int intent = 0;
    double gamma = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) != 0) {
        image.setColorSpace(QColorSpace::fromIccProfile(
            QByteArray(reinterpret_cast<const char*>(profile), qsizetype(profileLength))));
    } else if (png_get_sRGB(png, info, &intent) != 0) {
        image.setColorSpace(QColorSpace::SRgb);
    } else if (png_get_gAMA(png, info, &gamma) != 0 && gamma > 0) {
        image.setColorSpace(QColorSpace(QColorSpace::Primaries::SRgb,
            QColorSpace::TransferFunction::Gamma, float(1.0 / gamma)));
    }
    png_uint_32 x = 0;
    png_uint_32 y = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x, &y, &unit) != 0 && unit == PNG_RESOLUTION_METER) {
        image.setDotsPerMeterX(int(x));
        image.setDotsPerMeterY(int(y));
    }
}

void onInfo(png_structp png, png_infop info)
{
    auto& decode = *static_cast<Decode*>(png_get_progressive_ptr(png));
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colourType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    if (exceedsPictureLimit(QSize(int(width), int(height)))) {
        decode.tooBig = true;
        png_error(png, "over the limit");
    }
    const bool alpha
        = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_expand(png); // palette and grey below 8 bits to 8 bits, a colour key to alpha
    png_set_gray_to_rgb(png);
    if (!alpha)
        png_set_add_alpha(png, 0xffff, PNG_FILLER_AFTER);
    decode.interlaced = png_set_interlace_handling(png) > 1;
    png_set_read_user_transform_fn(png, toPremultipliedArgb);
    png_set_user_transform_info(png, nullptr, 8, 4);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        png_error(png, "unexpected row size");

    decode.image = allocatePicture(QSize(int(width), int(height)),
        alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (decode.image.isNull()) {
        decode.tooBig = true;
        png_error(png, "out of memory");
    }
    // The passes of an interlaced picture each write some of the pixels of many rows.
    if (decode.interlaced)
        decode.image.fill(kNeverReached);
    describe(png, info, decode.image);
}

// NOLINTNEXTLINE(readability-non-const-parameter): libpng's type for a row callback.
void onRow(png_structp png, png_bytep row, png_uint_32 rowNumber, int pass)
{
    auto& decode = *static_cast<Decode*>(png_get_progressive_ptr(png));
    if (!row || decode.image.isNull() || rowNumber >= png_uint_32(decode.image.height()))
        return;
    auto* out = reinterpret_cast<QRgb*>(decode.image.scanLine(int(rowNumber)));
    const auto* in = reinterpret_cast<const QRgb*>(row);
    if (!decode.interlaced) {
        std::memcpy(out, in, size_t(decode.image.width()) * 4);
        decode.rowsDone = int(rowNumber) + 1;
        return;
    }
    // Only the pass's own pixels, of its own rows: libpng hands each pass row over for the rows
    // below it too, and its own combining spreads the pixels over those of later passes, for a
    // blocky first view that a file cut short would never replace. The pass's row comes spread
    // so that each of its pixels lies in its own column.
    if (!PNG_ROW_IN_INTERLACE_PASS(rowNumber, pass))
        return;
    for (int x = int(PNG_PASS_START_COL(pass)); x < decode.image.width();
         x += int(PNG_PASS_COL_OFFSET(pass)))
        out[x] = in[x];
}

void onEnd(png_structp png, png_infop)
{
    static_cast<Decode*>(png_get_progressive_ptr(png))->ended = true;
}

void silent(png_structp, png_const_charp) { }

void onError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Hands the file to libpng block by block until its end, the end of the picture, or `cancel`.
// False when libpng gave up on the data. Holds no object with a destructor: libpng's errors
// return here through longjmp.
bool feed(png_structp png, png_infop info, QFile& file, std::vector<char>& block,
    const std::atomic<bool>* cancel, Decode& decode)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    while (!decode.ended && !(cancel && cancel->load(std::memory_order_relaxed))) {
        const qint64 got = file.read(block.data(), qint64(block.size()));
        if (got <= 0)
            break;
        png_process_data(png, info, reinterpret_cast<png_bytep>(block.data()), size_t(got));
    }
    return true;
}

} // namespace

bool pngHasWideColourKey(QFile& file)
{
    // The signature, then IHDR: length, type, width, height, bit depth, colour type.
    char header[8 + 8 + 10];
    if (!readAt(file, 0, header, sizeof header) || std::memcmp(header + 12, "IHDR", 4) != 0)
        return false;
    if (header[24] != 16 || header[25] != PNG_COLOR_TYPE_RGB)
        return false;
    const qint64 size = file.size();
    qint64 offset = 8 + 12 + qFromBigEndian<quint32>(header + 8);
    for (int chunk = 0; chunk < 1000 && offset + 8 <= size; ++chunk) {
        char frame[8];
        if (!readAt(file, offset, frame, sizeof frame))
            return false;
        if (std::memcmp(frame + 4, "tRNS", 4) == 0)
            return true;
        if (std::memcmp(frame + 4, "IDAT", 4) == 0 || std::memcmp(frame + 4, "IEND", 4) == 0)
            return false;
        offset += 12 + qint64(qFromBigEndian<quint32>(frame));
    }
    return false;
}

QImage decodePngFile(const QString& path, const std::atomic<bool>* cancel, QString* error)
{
    QFile file;
    if (!openRegularFile(file, path)) {
        *error = kCannotOpenReason;
        return {};
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, silent);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        *error = kTooBigReason;
        return {};
    }
    Decode decode;
    png_set_progressive_read_fn(png, &decode, onInfo, onRow, onEnd);
#if defined(PNG_IGNORE_ADLER32)
    // A wrong checksum at the end of the pixel data would otherwise cost the row decoded with
    // it, which Qt's reader, reading the picture whole, shows.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    std::vector<char> block(kBlock);
    const bool read = feed(png, info, file, block, cancel, decode);
    png_destroy_read_struct(&png, &info, nullptr);

    if (cancel && cancel->load(std::memory_order_relaxed)) {
        *error = kCannotOpenReason;
        return {};
    }
    if (!read || decode.image.isNull()) {
        *error = decode.tooBig ? kTooBigReason : kDamagedReason;
        return {};
    }
    // Cut short, or pixel data that ends before the picture does: the rows never reached.
    if (!decode.interlaced) {
        for (int y = decode.rowsDone; y < decode.image.height(); ++y)
            std::fill_n(reinterpret_cast<QRgb*>(decode.image.scanLine(y)), decode.image.width(),
                kNeverReached);
    }
    return decode.image;
}
