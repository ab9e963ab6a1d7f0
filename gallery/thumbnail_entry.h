// One entry of the gallery column and the two colours an entry can have.
#pragma once

#include <QString>

// Colour values: red in bits 0-7, green in 8-15, blue in 16-23; bit 31 names a system colour.
inline constexpr quint32 clBtnFace = 0x8000000Fu; // the palette's button face
inline constexpr quint32 clYellow = 0x0000FFFFu;

struct ThumbnailEntry {
    QString Hint; // the full path: the list item the entry was built for
    qint32 Number = 0; // the list position + 1
    quint32 Color = clBtnFace;

    // "N. name": the number, a point and a blank, then the file-name part of Hint. Made when
    // asked for (the view asks only for the rows on screen), so that building the entries of
    // a 100,000-picture folder does no text work at all.
    QString Caption() const;
};
