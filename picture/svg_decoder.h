// Drawing SVG and SVGZ pictures with Qt's SVG module, on transparent.
#pragma once

#include <QByteArrayView>
#include <QSize>
#include <QString>

#include <atomic>

#include "picture/picture_loader.h"

// The side a drawing that gives no size of its own is drawn at, along its longer side.
inline constexpr int kUnsizedDrawingSide = 1024;

// Whether `head`, the first bytes of a file, begin an SVG drawing: XML text whose root element,
// within those bytes, is <svg>; or such text gzip-compressed (SVGZ).
bool isSvgContent(QByteArrayView head);

// The size the drawing at `path` is drawn at (see decodeSvgFile); empty when it cannot be read.
QSize svgFileSize(const QString& path);

// Draws the SVG or SVGZ drawing at `path` into premultiplied ARGB32 on transparent, at the
// drawing's own size (its width and height, in pixels); a drawing that gives no width and height
// in absolute units is drawn kUnsizedDrawingSide pixels along its longer side, keeping its
// viewBox's aspect. The size limit is checked before the pixels are allocated; an SVGZ that
// inflates to more than kSvgTextLimitBytes is refused as too big. `cancel` is looked at while
// inflating, after parsing and before drawing. Failure reasons: "файл повреждён", "изображение
// слишком большое", and "не удалось открыть файл" when the file cannot be read or the work is
// cancelled.
LoadedPicture decodeSvgFile(const QString& path, const std::atomic<bool>* cancel = nullptr);

// The most SVG text a drawing may have, inflated.
inline constexpr qint64 kSvgTextLimitBytes = qint64(128) << 20;
