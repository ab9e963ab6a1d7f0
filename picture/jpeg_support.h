// What the JPEG decoders share: libjpeg's error handling, and what a file's header holds besides
// its pixels (texts, resolution, colour profile), attached to a picture as Qt's JPEG reader
// attaches it.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <utility>

#include <jpeglib.h>

// libjpeg reports errors through error_exit, which must not return; this one jumps to `jump`,
// set by the decoder with setjmp. Warnings (a damaged or truncated file) are only noted, and
// nothing is printed. A decoder keeps no C++ object with a destructor between the jump target
// and the libjpeg calls.
struct JpegErrors : jpeg_error_mgr {
    std::jmp_buf jump;
    bool warned = false;
};

// Makes `info` report through `errors`; call before jpeg_create_decompress.
void useJpegErrors(jpeg_decompress_struct& info, JpegErrors& errors);

struct JpegMarkers {
    int dotsPerMeterX = 0;
    int dotsPerMeterY = 0;
    QList<std::pair<QString, QString>> texts; // from COM segments
    QByteArray iccProfile; // the APP2 parts, in file order
};

// Asks libjpeg to keep the segments readJpegMarkers() reads; call before jpeg_read_header.
void saveJpegMarkers(j_decompress_ptr info);

JpegMarkers readJpegMarkers(const jpeg_decompress_struct& info);

// Sets the resolution and texts of `markers` on `image`; its colour space too when
// `withColourSpace`.
void applyJpegMarkers(QImage& image, const JpegMarkers& markers, bool withColourSpace = true);
