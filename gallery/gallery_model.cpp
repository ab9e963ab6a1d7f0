// The gallery entries as list rows.
#include "gallery/gallery_model.h"

GalleryModel::GalleryModel(const std::vector<ThumbnailEntry>* entries, QObject* parent)
    : QAbstractListModel(parent)
    , m_entries(entries)
{
}

int GalleryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries->size());
}

QVariant GalleryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_entries->size())
        return {};
    const ThumbnailEntry& entry = (*m_entries)[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return entry.Caption;
    case Qt::ToolTipRole:
        return entry.Hint;
    default:
        return {};
    }
}

void GalleryModel::beginRebuild() { beginResetModel(); }

void GalleryModel::endRebuild() { endResetModel(); }

void GalleryModel::coloursChanged(int first, int last)
{
    if (first <= last)
        Q_EMIT dataChanged(index(first), index(last), { Qt::BackgroundRole });
}
