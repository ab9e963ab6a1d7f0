// One entry of the gallery column and the two colours an entry can have.
#pragma once

#include <QString>

// Colour values: red in bits 0-7, green in 8-15, blue in 16-23; bit 31 names a system colour.
inline constexpr quint32 clBtnFace = 0x8000000Fu; // the palette's button face
inline constexpr quint32 clYellow = 0x0000FFFFu;

struct ThumbnailEntry {
    QString Caption; // "N. name"
    QString Hint; // the full path
    quint32 Color = clBtnFace;
};
