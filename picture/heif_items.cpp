// Reading a HEIF file's item boxes, its grids' and overlays' canvases, the sequence parameters of
// its HEVC frames and the sequence headers of its AV1 frames.
#include "picture/heif_items.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QSize>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "picture/picture_loader.h"

namespace {

// The item boxes of a picture are a few kilobytes; more is not read here.
constexpr qint64 kMaxMetaBytes = qint64(16) << 20;
constexpr int kMaxTopLevelBoxes = 1024;
// The largest coding block: a frame's coded sides are its picture's rounded up to a multiple of
// its smallest coding block, at most this.
constexpr int kLargestBlock = 64;
// A grid of 256 × 256 tiles, its alpha and theirs.
constexpr size_t kMaxItems = 2 * 256 * 256 + 2;

using ItemId = quint32;

quint32 be16(QByteArrayView data, qsizetype at)
{
    return qFromBigEndian<quint16>(data.data() + at);
}

quint32 be32(QByteArrayView data, qsizetype at)
{
    return qFromBigEndian<quint32>(data.data() + at);
}

// Calls visit(type, contents) for each box in `data`, one after another, up to one that does not
// fit.
template <typename Visit> void forEachBox(QByteArrayView data, Visit visit)
{
    qsizetype offset = 0;
    while (data.size() - offset >= 8) {
        quint64 size = be32(data, offset);
        qsizetype header = 8;
        if (size == 1) {
            if (data.size() - offset < 16)
                return;
            size = qFromBigEndian<quint64>(data.data() + offset + 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(data.size() - offset);
        }
        if (size < quint64(header) || size > quint64(data.size() - offset))
            return;
        visit(data.sliced(offset + 4, 4), data.sliced(offset + header, qsizetype(size) - header));
        offset += qsizetype(size);
    }
}

// The contents of the file's top-level "meta" box; empty when there is none to read.
QByteArray metaBox(QIODevice& file)
{
    const qint64 end = file.size();
    qint64 offset = 0;
    for (int boxes = 0; boxes < kMaxTopLevelBoxes && end - offset >= 8; ++boxes) {
        char header[16];
        if (!file.seek(offset) || file.read(header, 8) != 8)
            return {};
        quint64 size = qFromBigEndian<quint32>(header);
        int headerSize = 8;
        if (size == 1) {
            if (file.read(header + 8, 8) != 8)
                return {};
            size = qFromBigEndian<quint64>(header + 8);
            headerSize = 16;
        } else if (size == 0) {
            size = quint64(end - offset);
        }
        if (size < quint64(headerSize) || size > quint64(end - offset))
            return {};
        if (std::memcmp(header + 4, "meta", 4) == 0) {
            if (qint64(size) > kMaxMetaBytes || !file.seek(offset + headerSize))
                return {};
            return file.read(qint64(size) - headerSize);
        }
        offset += qint64(size);
    }
    return {};
}

struct Reference {
    QByteArray type;
    ItemId from = 0;
    ItemId to = 0;
};

// Where an item's data begins: in the file, or in the "meta" box's own data.
struct Location {
    bool inItemData = false;
    quint64 offset = 0; // of its first extent
    quint64 end = 0; // where its furthest extent ends
};

// What the "meta" box says of the items: the primary one, the references between items and each
// item's properties.
struct Items {
    std::optional<ItemId> primary;
    std::unordered_map<ItemId, QByteArray> types; // "hvc1", "grid", "iovl"...
    std::unordered_map<ItemId, Location> locations;
    QByteArrayView itemData; // the contents of the "idat" box
    std::vector<Reference> references;
    std::vector<std::pair<QByteArray, QByteArrayView>> properties; // type and contents, in order
    std::unordered_map<ItemId, std::vector<int>> associations; // indexes into properties

    // The contents of the property of `type` associated with `item`, if any.
    std::optional<QByteArrayView> property(ItemId item, QByteArrayView type) const
    {
        const auto found = associations.find(item);
        if (found == associations.end())
            return std::nullopt;
        for (const int index : found->second) {
            if (index >= 0 && size_t(index) < properties.size()
                && properties[size_t(index)].first == type)
                return properties[size_t(index)].second;
        }
        return std::nullopt;
    }
};

void readReferences(QByteArrayView box, Items& items)
{
    if (box.size() < 4)
        return;
    const int idBytes = box[0] == 0 ? 2 : 4;
    forEachBox(box.sliced(4), [&](QByteArrayView type, QByteArrayView data) {
        if (data.size() < idBytes + 2)
            return;
        const auto id
            = [&](qsizetype at) { return idBytes == 2 ? be16(data, at) : be32(data, at); };
        const ItemId from = id(0);
        const quint32 count = be16(data, idBytes);
        for (quint32 i = 0; i < count; ++i) {
            const qsizetype at = idBytes + 2 + qsizetype(i) * idBytes;
            if (at + idBytes > data.size() || items.references.size() >= kMaxItems * 2)
                return;
            items.references.push_back({ type.toByteArray(), from, id(at) });
        }
    });
}

void readAssociations(QByteArrayView box, Items& items)
{
    if (box.size() < 8)
        return;
    const int idBytes = box[0] == 0 ? 2 : 4;
    const int indexBytes = (box[3] & 1) != 0 ? 2 : 1;
    const quint32 entries = be32(box, 4);
    qsizetype at = 8;
    for (quint32 entry = 0; entry < entries && at + idBytes + 1 <= box.size(); ++entry) {
        const ItemId item = idBytes == 2 ? be16(box, at) : be32(box, at);
        const int count = quint8(box[at + idBytes]);
        at += idBytes + 1;
        if (at + qsizetype(count) * indexBytes > box.size()
            || items.associations.size() >= kMaxItems)
            return;
        std::vector<int>& indexes = items.associations[item];
        for (int i = 0; i < count; ++i, at += indexBytes) {
            // The high bit marks an essential property; indexes count from 1.
            const int index
                = indexBytes == 2 ? int(be16(box, at) & 0x7fff) : quint8(box[at]) & 0x7f;
            indexes.push_back(index - 1);
        }
    }
}

void readItemTypes(QByteArrayView box, Items& items)
{
    if (box.size() < 6)
        return;
    const qsizetype entries = box[0] == 0 ? 6 : 8;
    if (box.size() < entries)
        return;
    forEachBox(box.sliced(entries), [&](QByteArrayView type, QByteArrayView entry) {
        // Versions 2 and 3 name the type: an id of 16 or 32 bits, a protection index, the type.
        const int version = entry.isEmpty() ? 0 : quint8(entry[0]);
        const int idBytes = version == 2 ? 2 : 4;
        if (type != "infe" || version < 2 || entry.size() < 4 + idBytes + 2 + 4
            || items.types.size() >= kMaxItems)
            return;
        const ItemId item = idBytes == 2 ? be16(entry, 4) : be32(entry, 4);
        items.types[item] = entry.sliced(4 + idBytes + 2, 4).toByteArray();
    });
}

// Reads the number of `bytes` (0, 4 or 8) bytes at `*at`, big-endian, and steps over it; false
// when the box ends before it or `bytes` is another count.
bool readNumber(QByteArrayView box, qsizetype* at, int bytes, quint64* value)
{
    if ((bytes != 0 && bytes != 4 && bytes != 8) || *at + bytes > box.size())
        return false;
    *value = bytes == 0 ? 0
        : bytes == 4    ? be32(box, *at)
                        : qFromBigEndian<quint64>(box.data() + *at);
    *at += bytes;
    return true;
}

void readLocations(QByteArrayView box, Items& items)
{
    if (box.size() < 8)
        return;
    const int version = quint8(box[0]);
    const int offsetBytes = quint8(box[4]) >> 4;
    const int lengthBytes = quint8(box[4]) & 15;
    const int baseBytes = quint8(box[5]) >> 4;
    const int indexBytes = version == 1 || version == 2 ? quint8(box[5]) & 15 : 0;
    const int idBytes = version < 2 ? 2 : 4;
    qsizetype at = 6;
    if (at + idBytes > box.size())
        return;
    const quint32 count = idBytes == 2 ? be16(box, at) : be32(box, at);
    at += idBytes;
    for (quint32 i = 0; i < count && items.locations.size() < kMaxItems; ++i) {
        if (at + idBytes > box.size())
            return;
        const ItemId item = idBytes == 2 ? be16(box, at) : be32(box, at);
        at += idBytes;
        int method = 0; // 0: in the file, 1: in the "idat" box
        if (version == 1 || version == 2) {
            if (at + 2 > box.size())
                return;
            method = int(be16(box, at) & 15);
            at += 2;
        }
        quint64 base = 0;
        at += 2; // the data reference index
        if (!readNumber(box, &at, baseBytes, &base) || at + 2 > box.size())
            return;
        const quint32 extents = be16(box, at);
        at += 2;
        Location location { method == 1, 0, 0 };
        for (quint32 extent = 0; extent < extents; ++extent) {
            quint64 index = 0;
            quint64 offset = 0;
            quint64 length = 0;
            if ((indexBytes > 0 && !readNumber(box, &at, indexBytes, &index))
                || !readNumber(box, &at, offsetBytes, &offset)
                || !readNumber(box, &at, lengthBytes, &length))
                return;
            const quint64 start = offset > UINT64_MAX - base ? UINT64_MAX : base + offset;
            if (extent == 0)
                location.offset = start;
            location.end
                = std::max(location.end, length > UINT64_MAX - start ? UINT64_MAX : start + length);
        }
        if (extents > 0 && (method == 0 || method == 1))
            items.locations[item] = location;
    }
}

Items readItems(QByteArrayView meta)
{
    Items items;
    if (meta.size() < 4)
        return items;
    forEachBox(meta.sliced(4), [&](QByteArrayView type, QByteArrayView box) {
        if (type == "pitm" && box.size() >= 6)
            items.primary = box[0] == 0 ? be16(box, 4) : (box.size() >= 8 ? be32(box, 4) : 0);
        else if (type == "iref")
            readReferences(box, items);
        else if (type == "iinf")
            readItemTypes(box, items);
        else if (type == "iloc")
            readLocations(box, items);
        else if (type == "idat")
            items.itemData = box;
        else if (type == "iprp")
            forEachBox(box, [&](QByteArrayView childType, QByteArrayView child) {
                if (childType == "ipco")
                    forEachBox(child, [&](QByteArrayView propertyType, QByteArrayView property) {
                        items.properties.emplace_back(propertyType.toByteArray(), property);
                    });
                else if (childType == "ipma")
                    readAssociations(child, items);
            });
    });
    return items;
}

// The size an "ispe" box declares.
std::optional<QSize> declaredSize(QByteArrayView ispe)
{
    if (ispe.size() < 12)
        return std::nullopt;
    const quint32 width = be32(ispe, 4);
    const quint32 height = be32(ispe, 8);
    if (width > quint32(INT_MAX) || height > quint32(INT_MAX))
        return QSize(INT_MAX, INT_MAX);
    return QSize(int(width), int(height));
}

// Whether an auxiliary item is an alpha plane, as its "auxC" box names it.
bool isAlpha(QByteArrayView auxC)
{
    if (auxC.size() < 5)
        return false;
    const QByteArrayView name(
        auxC.data() + 4, qsizetype(qstrnlen(auxC.data() + 4, size_t(auxC.size() - 4))));
    return name == "urn:mpeg:hevc:2015:auxid:1" || name == "urn:mpeg:avc:2015:auxid:1"
        || name == "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha";
}

// The bits of a parameter set or sequence header; for HEVC, its emulation-prevention bytes taken
// out.
class BitReader {
public:
    enum class Escaped { No, Hevc };

    BitReader(QByteArrayView data, Escaped escaped)
    {
        int zeros = 0;
        for (const char c : data) {
            if (escaped == Escaped::Hevc && zeros >= 2 && c == 3) {
                zeros = 0;
                continue;
            }
            m_bytes.push_back(quint8(c));
            zeros = c == 0 ? zeros + 1 : 0;
        }
    }

    bool failed() const { return m_failed; }

    quint32 bits(int count)
    {
        quint32 value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_position >= m_bytes.size() * 8) {
                m_failed = true;
                return 0;
            }
            const quint8 byte = m_bytes[m_position / 8];
            value = value << 1 | ((byte >> (7 - m_position % 8)) & 1);
            ++m_position;
        }
        return value;
    }

    void skip(int count)
    {
        for (int i = 0; i < count; ++i)
            bits(1);
    }

    // An Exp-Golomb number; failed beyond 32 bits.
    quint32 unsignedGolomb()
    {
        int zeros = 0;
        while (bits(1) == 0 && !m_failed) {
            if (++zeros > 31) {
                m_failed = true;
                return 0;
            }
        }
        return m_failed ? 0 : (quint32(1) << zeros) - 1 + bits(zeros);
    }

    // AV1's variable-length number.
    quint64 av1Number()
    {
        int zeros = 0;
        while (bits(1) == 0 && !m_failed)
            ++zeros;
        if (zeros >= 32)
            return quint64(UINT32_MAX);
        return m_failed ? 0 : (quint64(1) << zeros) - 1 + bits(zeros);
    }

private:
    std::vector<quint8> m_bytes;
    size_t m_position = 0;
    bool m_failed = false;
};

// The coded picture size of a sequence parameter set (its NAL unit, header included).
std::optional<QSize> sequenceSize(QByteArrayView nal)
{
    if (nal.size() < 3)
        return std::nullopt;
    BitReader reader(nal.sliced(2), BitReader::Escaped::Hevc);
    reader.skip(4); // the video parameter set's id
    const int subLayers = int(reader.bits(3));
    reader.skip(1);
    // profile_tier_level: the general profile and level, then what each sub-layer adds.
    reader.skip(88);
    reader.skip(8);
    bool profilePresent[8] = {};
    bool levelPresent[8] = {};
    for (int i = 0; i < subLayers; ++i) {
        profilePresent[i] = reader.bits(1) != 0;
        levelPresent[i] = reader.bits(1) != 0;
    }
    if (subLayers > 0)
        reader.skip(2 * (8 - subLayers));
    for (int i = 0; i < subLayers; ++i) {
        if (profilePresent[i])
            reader.skip(88);
        if (levelPresent[i])
            reader.skip(8);
    }
    reader.unsignedGolomb(); // the sequence parameter set's id
    if (reader.unsignedGolomb() == 3) // chroma_format_idc 4:4:4
        reader.skip(1);
    const quint32 width = reader.unsignedGolomb();
    const quint32 height = reader.unsignedGolomb();
    if (reader.failed() || width > quint32(INT_MAX) || height > quint32(INT_MAX))
        return std::nullopt;
    return QSize(int(width), int(height));
}

// The largest coded size the sequence parameter sets of an "hvcC" box give.
std::optional<QSize> codedSize(QByteArrayView hvcC)
{
    constexpr int kSequenceParameterSet = 33;
    if (hvcC.size() < 23)
        return std::nullopt;
    std::optional<QSize> largest;
    const int arrays = quint8(hvcC[22]);
    qsizetype at = 23;
    for (int array = 0; array < arrays && at + 3 <= hvcC.size(); ++array) {
        const int type = quint8(hvcC[at]) & 0x3f;
        const quint32 count = be16(hvcC, at + 1);
        at += 3;
        for (quint32 i = 0; i < count && at + 2 <= hvcC.size(); ++i) {
            const qsizetype length = be16(hvcC, at);
            at += 2;
            if (at + length > hvcC.size())
                return largest;
            const std::optional<QSize> size = type == kSequenceParameterSet
                ? sequenceSize(hvcC.sliced(at, length))
                : std::nullopt;
            if (size)
                largest = largest ? largest->expandedTo(*size) : *size;
            at += length;
        }
    }
    return largest;
}

// The largest frame an AV1 sequence header allows (its OBU's payload).
std::optional<QSize> av1SequenceSize(QByteArrayView header)
{
    BitReader reader(header, BitReader::Escaped::No);
    reader.skip(4); // the profile and whether it is a still picture
    if (reader.bits(1) != 0) { // a reduced still picture header: its level only
        reader.skip(5);
    } else {
        bool decoderModel = false;
        int bufferDelayBits = 0;
        if (reader.bits(1) != 0) { // timing info
            reader.skip(64);
            if (reader.bits(1) != 0)
                reader.av1Number();
            decoderModel = reader.bits(1) != 0;
            if (decoderModel) {
                bufferDelayBits = int(reader.bits(5)) + 1;
                reader.skip(32 + 5 + 5);
            }
        }
        const bool displayDelay = reader.bits(1) != 0;
        const int operatingPoints = int(reader.bits(5)) + 1;
        for (int point = 0; point < operatingPoints && !reader.failed(); ++point) {
            reader.skip(12);
            if (reader.bits(5) > 7) // a level with a tier
                reader.skip(1);
            if (decoderModel && reader.bits(1) != 0)
                reader.skip(2 * bufferDelayBits + 1);
            if (displayDelay && reader.bits(1) != 0)
                reader.skip(4);
        }
    }
    const int widthBits = int(reader.bits(4)) + 1;
    const int heightBits = int(reader.bits(4)) + 1;
    const quint64 width = quint64(reader.bits(widthBits)) + 1;
    const quint64 height = quint64(reader.bits(heightBits)) + 1;
    if (reader.failed())
        return std::nullopt;
    return QSize(int(std::min<quint64>(width, INT_MAX)), int(std::min<quint64>(height, INT_MAX)));
}

// The largest frame the AV1 sequence headers among `obus`, a run of OBUs, allow.
std::optional<QSize> av1FrameSize(QByteArrayView obus)
{
    constexpr int kSequenceHeader = 1;
    constexpr int kMaxUnits = 16;
    std::optional<QSize> largest;
    qsizetype at = 0;
    for (int unit = 0; unit < kMaxUnits && at < obus.size(); ++unit) {
        // The header: its type, whether an extension byte follows, whether a size does.
        const quint8 header = quint8(obus[at]);
        const int type = header >> 3 & 15;
        const bool sized = (header & 2) != 0;
        at += (header & 4) != 0 ? 2 : 1;
        quint64 length = 0;
        if (sized) {
            for (int byte = 0;; ++byte) { // LEB128
                if (at >= obus.size() || byte == 8)
                    return largest;
                const quint8 part = quint8(obus[at++]);
                length |= quint64(part & 0x7f) << (7 * byte);
                if ((part & 0x80) == 0)
                    break;
            }
        }
        if (at > obus.size())
            return largest;
        const qsizetype available = obus.size() - at;
        const qsizetype payload
            = sized ? qsizetype(std::min<quint64>(length, quint64(available))) : available;
        if (type == kSequenceHeader) {
            const std::optional<QSize> size = av1SequenceSize(obus.sliced(at, payload));
            if (size)
                largest = largest ? largest->expandedTo(*size) : *size;
        }
        if (!sized || length > quint64(available))
            return largest;
        at += qsizetype(length);
    }
    return largest;
}

// The first `length` bytes of an item's data (fewer where it ends); empty when its place cannot be
// read.
QByteArray itemBytes(QIODevice& file, const Items& items, ItemId item, qint64 length)
{
    const auto location = items.locations.find(item);
    if (location == items.locations.end())
        return {};
    const quint64 offset = location->second.offset;
    if (location->second.inItemData) {
        if (offset >= quint64(items.itemData.size()))
            return {};
        return items.itemData.sliced(qsizetype(offset))
            .first(std::min<qsizetype>(length, items.itemData.size() - qsizetype(offset)))
            .toByteArray();
    }
    if (offset >= quint64(file.size()) || !file.seek(qint64(offset)))
        return {};
    return file.read(length);
}

// The canvas size a "grid" or "iovl" item's data gives; nothing for another item, or data that
// cannot be read.
std::optional<QSize> canvasSize(QIODevice& file, const Items& items, ItemId item)
{
    const auto type = items.types.find(item);
    if (type == items.types.end())
        return std::nullopt;
    const bool grid = type->second == "grid";
    if (!grid && type->second != "iovl")
        return std::nullopt;
    const QByteArray data = itemBytes(file, items, item, 24);
    // A grid: version, flags, rows - 1, columns - 1, then the width and height; an overlay:
    // version, flags, four fill values of 16 bits, then the same. The sides take 32 bits when the
    // flags' lowest bit is set, else 16.
    const qsizetype at = grid ? 4 : 10;
    const bool wide = data.size() >= 2 && (data[1] & 1) != 0;
    const qsizetype sideBytes = wide ? 4 : 2;
    if (data.size() < at + 2 * sideBytes)
        return std::nullopt;
    const quint32 width = wide ? be32(data, at) : be16(data, at);
    const quint32 height = wide ? be32(data, at + 4) : be16(data, at + 2);
    if (width > quint32(INT_MAX) || height > quint32(INT_MAX))
        return QSize(INT_MAX, INT_MAX);
    return QSize(int(width), int(height));
}

// The sizes the frames of items are coded at, each worked out once: the tiles of a grid share
// their parameter sets, and may share their data.
class FrameSizes {
public:
    FrameSizes(QIODevice& file, const Items& items)
        : m_file(file)
        , m_items(items)
    {
    }

    // The largest frame the HEVC parameter sets of `item` give.
    std::optional<QSize> hevc(ItemId item)
    {
        const std::optional<QByteArrayView> hvcC = m_items.property(item, "hvcC");
        if (!hvcC)
            return std::nullopt;
        const auto [known, added] = m_properties.try_emplace(hvcC->data());
        if (added)
            known->second = codedSize(*hvcC);
        return known->second;
    }

    // The largest frame the AV1 sequence headers of `item` allow: those in its "av1C" box and
    // those its data begins with.
    std::optional<QSize> av1(ItemId item)
    {
        // A sequence header comes first, after at most a delimiter and metadata.
        constexpr qint64 kHeaderBytes = 512;
        const std::optional<QByteArrayView> av1C = m_items.property(item, "av1C");
        if (!av1C || av1C->size() < 4)
            return std::nullopt;
        const auto [configured, added] = m_properties.try_emplace(av1C->data());
        if (added)
            configured->second = av1FrameSize(av1C->sliced(4));
        std::optional<QSize> inData;
        const auto location = m_items.locations.find(item);
        if (location != m_items.locations.end()) {
            const auto [known, read] = m_data.try_emplace(
                std::pair(location->second.inItemData, location->second.offset));
            if (read)
                known->second = av1FrameSize(itemBytes(m_file, m_items, item, kHeaderBytes));
            inData = known->second;
        }
        if (configured->second && inData)
            return configured->second->expandedTo(*inData);
        return configured->second ? configured->second : inData;
    }

private:
    QIODevice& m_file;
    const Items& m_items;
    std::unordered_map<const char*, std::optional<QSize>> m_properties;
    std::map<std::pair<bool, quint64>, std::optional<QSize>> m_data;
};

// The items the primary picture is decoded from: itself, its alpha, and the tiles (or the source)
// of either.
std::vector<ItemId> pictureItems(const Items& items)
{
    std::vector<ItemId> found;
    std::unordered_set<ItemId> seen;
    const auto add = [&](ItemId item) {
        if (found.size() < kMaxItems && seen.insert(item).second)
            found.push_back(item);
    };
    add(*items.primary);
    for (const Reference& reference : items.references) {
        if (reference.type == "auxl" && reference.to == *items.primary) {
            const std::optional<QByteArrayView> auxC = items.property(reference.from, "auxC");
            if (auxC && isAlpha(*auxC))
                add(reference.from);
        }
    }
    std::unordered_map<ItemId, std::vector<ItemId>> derived;
    for (const Reference& reference : items.references) {
        if (reference.type == "dimg")
            derived[reference.from].push_back(reference.to);
    }
    for (size_t i = 0; i < found.size(); ++i) {
        const auto sources = derived.find(found[i]);
        if (sources != derived.end())
            for (const ItemId source : sources->second)
                add(source);
    }
    return found;
}

} // namespace

bool heifItemsKeepToTheirSizes(QIODevice& file)
{
    const QByteArray meta = metaBox(file);
    const Items items = readItems(meta);
    if (!items.primary)
        return true;
    const auto roundedUp = [](int side) {
        return (qint64(side) + kLargestBlock - 1) / kLargestBlock * kLargestBlock;
    };
    const auto within = [&](QSize made, QSize declared) {
        return !exceedsPictureLimit(made) && made.width() <= roundedUp(declared.width())
            && made.height() <= roundedUp(declared.height());
    };
    FrameSizes frames(file, items);
    for (const ItemId item : pictureItems(items)) {
        // Data said to lie in the "idat" box but running past it: libheif would read on into
        // the boxes after it.
        const auto location = items.locations.find(item);
        if (location != items.locations.end() && location->second.inItemData
            && location->second.end > quint64(items.itemData.size()))
            return false;
        const std::optional<QByteArrayView> ispe = items.property(item, "ispe");
        const std::optional<QSize> declared = ispe ? declaredSize(*ispe) : std::nullopt;
        if (!declared)
            continue;
        const std::optional<QSize> hevc = frames.hevc(item);
        const std::optional<QSize> av1 = frames.av1(item);
        const std::optional<QSize> canvas = canvasSize(file, items, item);
        for (const std::optional<QSize>& made : { hevc, av1, canvas }) {
            if (made && !within(*made, *declared))
                return false;
        }
    }
    return true;
}
