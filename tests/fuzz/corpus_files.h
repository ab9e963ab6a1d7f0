// Seed files for the fuzz targets that Qt does not write: PNG variants through libpng, TGA files
// written byte by byte, colour profiles (Qt's and Little CMS's) and SVG drawings.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct CorpusFile {
    QString name; // without extension
    QString suffix; // ".png", ".tga", ".icc", ...
    QByteArray bytes;
};

// PNGs of every colour type and depth, with a colour key, interlaced, with colour chunks, and
// 16-bit RGB with a colour key cut inside its pixel data.
QList<CorpusFile> pngFiles();

// TGAs of every type (colour-mapped, true colour, grey, each run-length coded or not), depth and
// origin.
QList<CorpusFile> tgaFiles();

// Colour profiles: RGB ones of curves and a matrix (Qt's), grey, tables of colours, CMYK, Lab.
QList<CorpusFile> iccFiles();

// SVG drawings using the elements and attributes Qt SVG draws.
QList<CorpusFile> svgFiles();
