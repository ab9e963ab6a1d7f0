// Gallery entries: captions, building and the highlight.
#include "gallery/thumbnail_entries.h"

#include "folder/path_parts.h"

#include <algorithm>

QString thumbnailCaption(qsizetype index, const QString& path)
{
    // Written straight into one string: the view asks for a caption at every paint of its row.
    const QString name = fileNamePart(path);
    char16_t digits[24];
    int count = 0;
    for (qsizetype number = index + 1; number > 0 || count == 0; number /= 10)
        digits[count++] = char16_t(u'0' + number % 10);
    QString caption(count + 2 + name.size(), Qt::Uninitialized);
    QChar* out = caption.data();
    while (count > 0)
        *out++ = QChar(digits[--count]);
    *out++ = QLatin1Char('.');
    *out++ = QLatin1Char(' ');
    std::copy(name.cbegin(), name.cend(), out);
    return caption;
}

QString ThumbnailEntry::Caption() const
{
    return thumbnailCaption(Number - 1, Hint);
}

void appendThumbnails(std::vector<ThumbnailEntry>& entries, const QStringList& files)
{
    entries.reserve(entries.size() + size_t(files.size()));
    // The hint shares the list item's text; nothing is copied.
    for (qsizetype i = 0; i < files.size(); ++i)
        entries.push_back({ files.at(i), qint32(i + 1), clBtnFace });
}

ColourChanges highlightThumbnail(std::vector<ThumbnailEntry>& entries, int current)
{
    ColourChanges changes;
    const int count = int(entries.size());
    for (int i = 0; i < count; ++i) {
        const quint32 colour = i == current ? clYellow : clBtnFace;
        if (entries[size_t(i)].Color == colour)
            continue;
        entries[size_t(i)].Color = colour;
        if (changes.first < 0)
            changes.first = i;
        changes.last = i;
        ++changes.count;
    }
    return changes;
}
