// The gallery entries as rows of a list view: only the visible rows are ever painted, so a
// folder of 100,000 pictures costs no more to show than one of 100.
#pragma once

#include <QAbstractListModel>

#include <vector>

#include "gallery/thumbnail_entry.h"

class GalleryModel : public QAbstractListModel {
    Q_OBJECT

public:
    // `entries` is owned by the window and outlives the model.
    explicit GalleryModel(const std::vector<ThumbnailEntry>* entries, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Wrap a change of the entries' number or contents.
    void beginRebuild();
    void endRebuild();
    // The colours of rows first..last changed.
    void coloursChanged(int first, int last);

private:
    const std::vector<ThumbnailEntry>* m_entries;
};
