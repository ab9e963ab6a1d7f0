// Listing and sorting a folder's pictures.
#include "folder/folder_list.h"

#include <QCollator>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#if defined(Q_OS_UNIX)
#include <dirent.h>
#include <sys/stat.h>
#endif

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

namespace {

// Whether a directory entry's name, as raw bytes, has one of the listed extensions under the
// POSIX path style: the same test as isListedPictureName, without decoding the name first.
bool hasListedExtension(const char* name, size_t length)
{
    size_t dot = length;
    while (dot > 0 && name[dot - 1] != '.')
        --dot;
    if (dot <= 1) // no dot, or the name's first character is its only dot
        return false;
    const size_t size = length - dot;
    if (size < 3 || size > 4)
        return false;
    char upper[4] = {};
    for (size_t i = 0; i < size; ++i) {
        const char c = name[dot + i];
        upper[i] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
    const std::string_view extension(upper, size);
    return extension == "BMP" || extension == "JPG" || extension == "JPEG" || extension == "GIF"
        || extension == "PNG";
}

// The names of the entries of `folder` that open as files (regular files, or links to them) and
// have a listed extension, in listing order. A folder that cannot be read gives none; one that
// fails part-way keeps what was read.
QStringList listedNames(const QString& folder, PathStyle style)
{
    QStringList names;
    const QByteArray encoded = folder.isEmpty() ? QByteArray(".") : QFile::encodeName(folder);
#if defined(Q_OS_UNIX)
    DIR* dir = opendir(encoded.constData());
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir)) {
        const size_t length = std::strlen(entry->d_name);
        if (style == PathStyle::Posix && !hasListedExtension(entry->d_name, length))
            continue;
        // A link, or an entry whose type the file system does not tell, is followed; one that
        // leads nowhere (dangling, a loop, no permission) could not be opened and is left out,
        // as are folders, pipes, sockets and devices.
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat info;
            const QByteArray path = encoded + '/' + QByteArray(entry->d_name, qsizetype(length));
            regular = stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode);
        }
        if (!regular)
            continue;
        const QByteArray raw = QByteArray::fromRawData(entry->d_name, qsizetype(length));
        QString name = QFile::decodeName(raw);
        // Qt reads file names as UTF-8 and puts U+FFFD for bytes that are not; that name
        // encodes to other bytes, so no path Qt can hold reaches the file.
        if (name.contains(QChar::ReplacementCharacter) && QFile::encodeName(name) != raw)
            continue;
        if (style == PathStyle::Posix || isListedPictureName(name, style))
            names.append(std::move(name));
    }
    closedir(dir);
#else
    std::error_code error;
    std::filesystem::directory_iterator it(std::filesystem::path(encoded.toStdString()), error);
    if (error)
        return names;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        const std::filesystem::directory_entry& entry = *it;
        std::error_code typeError;
        if (!entry.is_regular_file(typeError))
            continue;
        QString name = QString::fromStdU16String(entry.path().filename().u16string());
        if (isListedPictureName(name, style))
            names.append(std::move(name));
    }
#endif
    return names;
}

} // namespace

void sortFolderList(QStringList& paths, const QLocale& locale)
{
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
        // The folded keys lie side by side in one buffer; each entry carries its key's first
        // eight code units packed into two integers, which settle most comparisons without
        // reading the buffer. Ties keep the original order.
        struct Entry {
            quint64 head[2];
            qsizetype offset;
            qsizetype length;
            size_t index;
        };
        QString folded;
        std::vector<Entry> entries(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            const QString& path = paths.at(qsizetype(i));
            Entry& entry = entries[i];
            entry.offset = folded.size();
            const bool ascii
                = std::all_of(path.begin(), path.end(), [](QChar c) { return c.unicode() < 0x80; });
            if (ascii) {
                for (const QChar c : path)
                    folded += c >= QLatin1Char('A') && c <= QLatin1Char('Z')
                        ? QChar(c.unicode() - 'A' + 'a')
                        : c;
            } else {
                folded += path.toCaseFolded();
            }
            entry.length = folded.size() - entry.offset;
            entry.index = i;
        }
        for (Entry& entry : entries) {
            for (qsizetype unit = 0; unit < 8; ++unit) {
                const quint64 value
                    = unit < entry.length ? folded.at(entry.offset + unit).unicode() : 0;
                entry.head[unit / 4] = (entry.head[unit / 4] << 16) | value;
            }
        }
        std::sort(entries.begin(), entries.end(), [&folded](const Entry& a, const Entry& b) {
            if (a.head[0] != b.head[0])
                return a.head[0] < b.head[0];
            if (a.head[1] != b.head[1])
                return a.head[1] < b.head[1];
            const int compared = QStringView(folded)
                                     .mid(a.offset, a.length)
                                     .compare(QStringView(folded).mid(b.offset, b.length));
            return compared != 0 ? compared < 0 : a.index < b.index;
        });
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = entries[i].index;
    }

    QStringList sorted;
    sorted.reserve(paths.size());
    for (size_t i : order)
        sorted.append(paths.at(qsizetype(i)));
    paths = std::move(sorted);
}

QStringList listPictureFolder(const QString& folder, PathStyle style)
{
    // All entries share the folder text, so sorting the names gives the order of the entries;
    // the names are shorter to compare.
    QStringList names = listedNames(folder, style);
    sortFolderList(names, collationLocale());
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& name : std::as_const(names))
        paths.append(joinFolderEntry(folder, name, style));
    return paths;
}
