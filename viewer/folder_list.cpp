// Listing and sorting a folder's pictures.
#include "viewer/folder_list.h"

#include <QCollator>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <filesystem>
#include <system_error>

bool isListedPictureName(const QString& name, PathStyle style)
{
    const QString extension = extensionPart(name, style);
    if (extension.size() < 4 || extension.size() > 5)
        return false;
    QString upper = extension;
    for (QChar& c : upper) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return upper == QLatin1String(".BMP") || upper == QLatin1String(".JPG")
        || upper == QLatin1String(".JPEG") || upper == QLatin1String(".GIF")
        || upper == QLatin1String(".PNG");
}

void sortFolderList(QStringList& paths)
{
    const QLocale locale;
    std::vector<size_t> order(size_t(paths.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;

    if (locale.language() != QLocale::C) {
        QCollator collator(locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(false);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(order.size());
        for (const QString& path : std::as_const(paths))
            keys.push_back(collator.sortKey(path));
        std::stable_sort(order.begin(), order.end(),
            [&keys](size_t a, size_t b) { return keys[a].compare(keys[b]) < 0; });
    } else {
        // Qt's collator compares plain code points under the C locale, which is
        // case-sensitive: fold case here instead.
        std::vector<QString> keys;
        keys.reserve(order.size());
        for (const QString& path : std::as_const(paths))
            keys.push_back(path.toCaseFolded());
        std::stable_sort(
            order.begin(), order.end(), [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
    }

    QStringList sorted;
    sorted.reserve(paths.size());
    for (size_t i : order)
        sorted.append(paths.at(qsizetype(i)));
    paths = std::move(sorted);
}

QStringList listPictureFolder(const QString& folder, PathStyle style)
{
    QStringList paths;
    std::error_code error;
    const std::filesystem::path dir(
        folder.isEmpty() ? std::string(".") : QFile::encodeName(folder).toStdString());
    std::filesystem::directory_iterator it(dir, error);
    if (error)
        return paths;
    // Stepping with an error code: a folder that fails part-way keeps what was read so far
    // instead of throwing.
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        const std::filesystem::directory_entry& entry = *it;
        std::error_code typeError;
        if (entry.is_directory(typeError))
            continue;
        const QString name = QFile::decodeName(entry.path().filename().native().c_str());
        if (isListedPictureName(name, style))
            paths.append(joinFolderEntry(folder, name, style));
    }
    sortFolderList(paths);
    return paths;
}
