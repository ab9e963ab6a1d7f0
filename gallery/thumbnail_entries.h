// Building the gallery entries from the folder list and moving the highlight among them.
// Widget-free, so the window, the tests and the benchmark share it.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

#include "gallery/thumbnail_entry.h"

// The caption of the entry for list item `index` (0-based): "N. name" with N = index + 1 and
// the file-name part of `path`.
QString thumbnailCaption(qsizetype index, const QString& path);

// Appends one button-face entry per item of `files`, in list order: numbered from 1, hint the
// full path (its caption "N. name" follows from these).
void appendThumbnails(std::vector<ThumbnailEntry>& entries, const QStringList& files);

// Rows whose colour a highlight changed: none (count 0), or `count` rows from `first` to
// `last`. With count <= 2 exactly `first` and `last` changed.
struct ColourChanges {
    int first = -1;
    int last = -1;
    int count = 0;
};

// Colours entry `current` yellow and every other entry button face. `current` must be a valid
// index of `entries`.
ColourChanges highlightThumbnail(std::vector<ThumbnailEntry>& entries, int current);
