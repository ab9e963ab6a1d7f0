// Fuzz target: the JPEG decoder at full size on one thread, split between two threads at a row
// the input chooses (with and without the top thread taking over the end), and at reduced size.
// Invariants: every decode that succeeds gives the same pixels as the one-thread decode, whose
// size is the header's; the reduced decode's size is the full size divided and rounded up.
#include <QCoreApplication>
#include <QImage>

#include <cstdint>

#include "picture/jpeg_decoder.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int split = data[0];
    const int takeover = split + data[1];
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    const QImage one = decodeJpeg(bytes, 0);
    const QString path = writeFuzzFile(bytes, QStringLiteral(".jpg"));
    const QSize declared = jpegFileSize(path);
    if (!one.isNull())
        fuzzCheck(one.size() == declared, "the decoded size is the header's");

    QImage half;
    const QImage two = decodeJpeg(bytes, split, nullptr, &half);
    if (!two.isNull()) {
        fuzzCheck(two == one, "two threads give the pixels of one");
        fuzzCheck(half.isNull() || half.size() == QSize(two.width() / 2, two.height() / 2),
            "the halved copy is half the size");
    }
    const QImage takenOver = decodeJpegWithTakeover(bytes, split, takeover);
    if (!takenOver.isNull())
        fuzzCheck(takenOver == one, "a takeover gives the pixels of one thread");

    const int shift = 1 + data[1] % 3;
    const QImage reduced = decodeJpegFileReduced(path, shift);
    if (!reduced.isNull() && !declared.isEmpty()) {
        const int divisor = 1 << shift;
        fuzzCheck(reduced.size()
                == QSize((declared.width() + divisor - 1) / divisor,
                    (declared.height() + divisor - 1) / divisor),
            "the reduced size is the full size divided and rounded up");
    }
    return 0;
}
