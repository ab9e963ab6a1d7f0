// Converting pictures to sRGB: the converter for a picture's profile (see ColourConverter), kept
// for the next picture of the folder, applied to its rows on all cores.
#include "picture/colour_conversion.h"

#include <QRgb>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "picture/colour_converter.h"
#include "picture/parallel_work.h"
#include "picture/scan_lines.h"

namespace {

// ColourConverter::fromProfile() for the last few profiles met: photos of one folder tend to share
// one.
std::shared_ptr<const ColourConverter> converterFor(const QByteArray& icc)
{
    constexpr size_t kKept = 4;
    static std::mutex mutex;
    static std::deque<std::pair<QByteArray, std::shared_ptr<const ColourConverter>>> recent;
    {
        const std::lock_guard lock(mutex);
        for (const auto& [profile, converter] : recent) {
            if (profile == icc)
                return converter;
        }
    }
    std::shared_ptr<const ColourConverter> made = ColourConverter::fromProfile(icc);
    const std::lock_guard lock(mutex);
    recent.emplace_front(icc, made);
    if (recent.size() > kKept)
        recent.pop_back();
    return made;
}

std::shared_ptr<const ColourConverter> converterFor(const QColorSpace& colours)
{
    if (colours == QColorSpace::SRgb)
        return nullptr;
    const QByteArray icc = colours.iccProfile();
    return icc.isEmpty() ? nullptr : converterFor(icc);
}

// Runs `work(first, last)` over [0, `count`) in pieces of `piece`, on all cores (see forEachBand):
// each thread takes the next piece once through with its own, so that a thread that gets less of
// a busy machine's processors does less of the work instead of holding up the end.
void forEachPiece(int count, int piece, qint64 pixels, const std::function<void(int, int)>& work)
{
    const int pieces = (count + piece - 1) / piece;
    std::atomic<int> next { 0 };
    forEachBand(pieces, pixels, [&](int, int) {
        for (int index = next++; index < pieces; index = next++)
            work(index * piece, std::min(count, (index + 1) * piece));
    });
}

// Converts the rows of `bits` with `converter`, on all cores, each pair of rows halved into
// `half` (when given) once converted. False when `cancel` turned true.
bool convertRows(uchar* bits, qsizetype bytesPerLine, QSize size, bool premultiplied,
    const ColourConverter& converter, const std::atomic<bool>* cancel, QImage* half)
{
    const QSize halfSize(size.width() / 2, size.height() / 2);
    if (half && !half->isNull() && (half->size() != halfSize || half->depth() != 32))
        *half = QImage();
    uchar* const halfBits = half && !half->isNull() ? half->bits() : nullptr;
    const qsizetype halfBytesPerLine = halfBits ? half->bytesPerLine() : 0;
    const int width = size.width();
    std::atomic<bool> stopped { false };
    constexpr int kPairsAPiece = 16;
    const qint64 pixels = qint64(width) * size.height();
    forEachPiece((size.height() + 1) / 2, kPairsAPiece, pixels, [&](int first, int last) {
        std::vector<quint32> straight(premultiplied ? size_t(width) : 0);
        for (int pair = first; pair < last; ++pair) {
            if (cancel && cancel->load(std::memory_order_relaxed)) {
                stopped = true;
                return;
            }
            for (int y = 2 * pair; y < std::min(2 * pair + 2, size.height()); ++y) {
                auto* row = reinterpret_cast<quint32*>(bits + qsizetype(y) * bytesPerLine);
                if (!premultiplied) {
                    converter.map(row, width);
                    continue;
                }
                for (int x = 0; x < width; ++x)
                    straight[size_t(x)] = qUnpremultiply(row[x]);
                converter.map(straight.data(), width);
                for (int x = 0; x < width; ++x)
                    row[x] = qPremultiply(straight[size_t(x)]);
            }
            if (halfBits && pair < halfSize.height()) {
                const uchar* top = bits + qsizetype(2 * pair) * bytesPerLine;
                halveScanLines(reinterpret_cast<const quint32*>(top),
                    reinterpret_cast<const quint32*>(top + bytesPerLine),
                    reinterpret_cast<quint32*>(halfBits + qsizetype(pair) * halfBytesPerLine),
                    halfSize.width());
            }
        }
    });
    return !stopped;
}

} // namespace

bool convertToSrgb(QImage& picture, const std::atomic<bool>* cancel, QImage* half)
{
    const QImage::Format format = picture.format();
    if (picture.isNull()
        || (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied))
        return true;
    const std::shared_ptr<const ColourConverter> converter = converterFor(picture.colorSpace());
    if (!converter)
        return true;
    if (!convertRows(picture.bits(), picture.bytesPerLine(), picture.size(),
            format == QImage::Format_ARGB32_Premultiplied, *converter, cancel, half))
        return false;
    picture.setColorSpace(QColorSpace());
    return true;
}

bool convertToSrgb(uchar* bits, qsizetype bytesPerLine, QSize size, const QColorSpace& colours,
    const std::atomic<bool>* cancel, QImage* half)
{
    const std::shared_ptr<const ColourConverter> converter = converterFor(colours);
    return !converter || convertRows(bits, bytesPerLine, size, false, *converter, cancel, half);
}

bool convertCmykToSrgb(uchar* bits, qsizetype bytesPerLine, QSize size, bool inverted,
    const QByteArray& iccProfile, const std::atomic<bool>* cancel)
{
    const std::unique_ptr<const ColourConverter> converter
        = ColourConverter::fromCmyk(iccProfile, inverted);
    const int width = size.width();
    std::atomic<bool> stopped { false };
    constexpr int kRowsAPiece = 32;
    forEachPiece(
        size.height(), kRowsAPiece, qint64(width) * size.height(), [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                if (cancel && cancel->load(std::memory_order_relaxed)) {
                    stopped = true;
                    return;
                }
                converter->map(
                    reinterpret_cast<quint32*>(bits + qsizetype(y) * bytesPerLine), width);
            }
        });
    return !stopped;
}
