// The picture cache: the worker thread, what it decodes in which order, and what is kept.
#include "picture/picture_cache.h"

#include <QColorSpace>
#include <QImageIOHandler>
#include <QImageReader>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>

#include "picture/fit_rule.h"
#include "picture/jpeg_decoder.h"

struct PictureCache::Entry {
    enum class Kind {
        Startup, // the command line's picture: as a preload, but may begin before Qt is up
        Preload, // a neighbour of the picture on show
        Completion, // the full resolution of a picture that open() returned with a preview
    };
    enum class State { Queued, Running, Done };

    QString path;
    Kind kind = Kind::Preload;
    State state = State::Queued;
    std::optional<FileStamp> stamp; // the file's, taken before it was read
    LoadedPicture picture; // image, half and error once done (image earlier while incomplete)
    // The picture's pixels are still being written into `bits`, behind `picture.image`, which is
    // already handed out; `picture.preview` shows the whole picture meanwhile.
    bool incomplete = false;
    uchar* bits = nullptr;
    // The EXIF orientation is still to be applied (a startup decode made before Qt's reader
    // could be asked for it).
    bool unoriented = false;
    bool tooBigToKeep = false; // over kPreloadLimitBytes: never kept as a neighbour
    bool handedOut = false; // open() returned it while incomplete: announce its completion
    bool fromStartup = false; // made by prefetch(); its file is checked with Qt's reader once
    bool viewChecked = false;
    std::atomic<bool> cancel { false };
};

namespace {

// The bytes `image` occupies.
qint64 bytesOf(const QImage& image)
{
    return qint64(image.bytesPerLine()) * image.height();
}

// Copies what a reader attaches to a picture besides its pixels.
void copyMetadata(const QImage& from, QImage& to)
{
    to.setDotsPerMeterX(from.dotsPerMeterX());
    to.setDotsPerMeterY(from.dotsPerMeterY());
    for (const QString& key : from.textKeys())
        to.setText(key, from.text(key));
    to.setColorSpace(from.colorSpace());
}

// A reduced decode at 1/2^shift of a picture of `size` covers the picture with whole pixels
// only up to the pyramid level's size (each side shifted down): a last partial column or row
// would shift the preview against the picture when it is scaled. Dropping it makes the preview
// cover exactly what that level covers.
QImage previewCropped(const QImage& reduced, QSize size, int shift)
{
    const QSize level(size.width() >> shift, size.height() >> shift);
    if (reduced.isNull() || reduced.size() == level || level.isEmpty())
        return reduced;
    return reduced.copy(QRect(QPoint(0, 0), level));
}

// Writes `source` (32-bit, `size`) row by row into `bits`.
void copyRows(const QImage& source, uchar* bits, qsizetype bytesPerLine)
{
    const size_t rowBytes = size_t(source.width()) * 4;
    for (int y = 0; y < source.height(); ++y)
        std::memcpy(bits + qsizetype(y) * bytesPerLine, source.constScanLine(y), rowBytes);
}

// Fills `bits` (RGB32 of `size`) for `path` when the two-thread decode into them failed: Qt's
// reader, or failing that the preview enlarged, so that the pixels are never left undefined.
void fillFallback(
    const QString& path, const QImage& preview, uchar* bits, qsizetype bytesPerLine, QSize size)
{
    QImage source = loadPicture(path).image;
    if (source.size() != size || source.format() != QImage::Format_RGB32)
        source = preview.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_RGB32);
    if (source.size() == size)
        copyRows(source, bits, bytesPerLine);
}

// The EXIF orientation of `path` and whether loadPicture decodes it with the JPEG decoder (the
// content is a JPEG that Qt reads as RGB32), as Qt's reader sees its header.
struct ReaderView {
    bool decodedAsJpeg = false;
    int transformation = 0;
};

ReaderView readerView(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    ReaderView view;
    view.decodedAsJpeg = reader.format() == "jpeg" && reader.imageFormat() == QImage::Format_RGB32;
    view.transformation = int(reader.transformation());
    return view;
}

} // namespace

PictureCache::PictureCache(QObject* parent)
    : QObject(parent)
{
}

PictureCache::~PictureCache()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (const auto& [path, entry] : m_entries)
            entry->cancel = true;
        m_queue.clear();
    }
    m_changed.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

void PictureCache::startWorkers()
{
    if (!m_workers.empty())
        return;
    const unsigned count = std::thread::hardware_concurrency() >= 2 ? 2 : 1;
    for (unsigned i = 0; i < count; ++i) {
        try {
            m_workers.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // No thread to be had: queued pictures are decoded when they are asked for.
        }
    }
}

void PictureCache::prefetch(const QString& path)
{
    {
        const std::lock_guard lock(m_mutex);
        auto entry = std::make_shared<Entry>();
        entry->path = path;
        entry->kind = Entry::Kind::Startup;
        entry->fromStartup = true;
        entry->stamp = fileStampOf(path);
        if (!entry->stamp)
            return;
        m_entries[path] = entry;
        m_queue.push_front(entry);
    }
    startWorkers();
    m_changed.notify_all();
}

void PictureCache::setViewBound(QSize bound)
{
    {
        const std::lock_guard lock(m_mutex);
        m_viewBound = bound;
    }
    m_changed.notify_all();
}

int PictureCache::previewShift(QSize size) const
{
    if (!m_viewBound || qint64(size.width()) * size.height() < kSplitMinimumPixels)
        return 0;
    const std::optional<double> fit = fitZoom(size, *m_viewBound);
    if (!fit)
        return 0;
    const QSize fitted = zoomedSize(size, *fit);
    for (int shift = 3; shift >= 1; --shift) {
        const int divisor = 1 << shift;
        const QSize reduced(
            (size.width() + divisor - 1) / divisor, (size.height() + divisor - 1) / divisor);
        if (reduced.width() >= fitted.width() && reduced.height() >= fitted.height())
            return shift;
    }
    return 0;
}

void PictureCache::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        EntryPtr entry;
        m_changed.wait(lock, [this, &entry] {
            entry = m_stopping ? nullptr : nextJob();
            return m_stopping || entry;
        });
        if (m_stopping)
            return;
        m_queue.erase(std::find(m_queue.begin(), m_queue.end(), entry));
        entry->state = Entry::State::Running;
        ++m_running;
        runEntry(*entry, lock, m_running > 1);
        if (entry->state == Entry::State::Running)
            entry->state = Entry::State::Done;
        --m_running;
        m_changed.notify_all();
    }
}

PictureCache::EntryPtr PictureCache::nextJob() const
{
    if (m_paused)
        return {};
    // The rest of a picture already on screen from its preview only improves what is seen: it
    // waits while another decode runs, so that a picture not on screen yet has both cores.
    for (const EntryPtr& entry : m_queue) {
        if (entry->kind != Entry::Kind::Completion || m_running == 0)
            return entry;
    }
    return {};
}

void PictureCache::runEntry(Entry& entry, std::unique_lock<std::mutex>& lock, bool oneThread)
{
    const QString path = entry.path;
    const std::atomic<bool>* cancel = &entry.cancel;

    if (entry.kind == Entry::Kind::Completion) {
        const QImage target = entry.picture.image; // keeps the pixels alive while written
        const QImage preview = entry.picture.preview;
        uchar* const bits = entry.bits;
        lock.unlock();
        QImage half;
        const bool decoded = decodeJpegFileInto(path, bits, target.bytesPerLine(), target.size(),
            oneThread ? 0 : kAutomaticSplit, cancel, &half);
        if (!decoded && !cancel->load())
            fillFallback(path, preview, bits, target.bytesPerLine(), target.size());
        lock.lock();
        entry.picture.half = std::move(half);
        entry.picture.preview = QImage();
        entry.incomplete = false;
        if (entry.handedOut && !cancel->load())
            QMetaObject::invokeMethod(
                this, [this] { Q_EMIT pictureCompleted(); }, Qt::QueuedConnection);
        return;
    }

    if (entry.kind == Entry::Kind::Startup) {
        // Before Qt is up only the JPEG decoder may run; the view bound, set once the
        // application exists, decides a big photo's preview scale. A photo too small for a
        // preview, which the JPEG decoder takes, need not wait for it.
        lock.unlock();
        const QSize size = jpegFileSize(path);
        const bool previewless
            = !size.isEmpty() && qint64(size.width()) * size.height() < kSplitMinimumPixels;
        lock.lock();
        m_changed.wait(lock, [this, &entry, previewless] {
            return m_stopping || entry.cancel || previewless || m_viewBound.has_value();
        });
        if (m_stopping || entry.cancel)
            return;
        const int shift = size.isEmpty() ? 0 : previewShift(size);
        if (!size.isEmpty()) {
            lock.unlock();
            QImage image = allocatePicture(size, QImage::Format_RGB32);
            QImage preview = shift > 0 && !image.isNull()
                ? previewCropped(decodeJpegFileReduced(path, shift, cancel), size, shift)
                : QImage();
            QImage half;
            bool decoded = false;
            if (!preview.isNull()) {
                // The preview is out; the rest of the decode waits its turn like any completion
                // (preload() puts it in line once the window shows the preview, after the next
                // picture: see TForm1::preloadNeighbours), or is done when it is asked for.
                copyMetadata(preview, image);
                uchar* const bits = image.bits();
                lock.lock();
                entry.picture.image = image;
                entry.picture.preview = preview;
                entry.bits = bits;
                entry.incomplete = true;
                entry.unoriented = true;
                entry.kind = Entry::Kind::Completion;
                entry.state = Entry::State::Queued;
                return;
            } else {
                image = decodeJpegFile(path, kAutomaticSplit, cancel, &half);
                decoded = !image.isNull();
            }
            lock.lock();
            if (decoded) {
                entry.picture.image = image;
                entry.picture.half = std::move(half);
                entry.picture.preview = QImage();
                entry.incomplete = false;
                entry.unoriented = true;
                if (entry.handedOut && !cancel->load())
                    QMetaObject::invokeMethod(
                        this, [this] { Q_EMIT pictureCompleted(); }, Qt::QueuedConnection);
                return;
            }
        }
        // Not a photo the JPEG decoder takes: the loader reads it like any other.
        lock.unlock();
        LoadedPicture picture = loadPicture(path, cancel);
        lock.lock();
        entry.picture = std::move(picture);
        entry.unoriented = false;
        return;
    }

    // A neighbour: not one that would take more than its share of memory. Its stamp is known
    // before the decode begins, so that opening it meanwhile waits for this decode instead of
    // starting another.
    lock.unlock();
    const std::optional<FileStamp> stamp = fileStampOf(path);
    lock.lock();
    entry.stamp = stamp;
    lock.unlock();
    QImageReader reader(path);
    const QSize size = reader.size();
    const bool tooBig
        = size.isValid() && qint64(size.width()) * size.height() * 4 > kPreloadLimitBytes;
    LoadedPicture picture;
    if (!tooBig)
        picture = loadPicture(path, cancel, oneThread);
    lock.lock();
    entry.tooBigToKeep = tooBig || bytesOf(picture.image) > kPreloadLimitBytes;
    if (entry.tooBigToKeep)
        picture = LoadedPicture {};
    entry.picture = std::move(picture);
}

void PictureCache::decodeNow(const EntryPtr& entry, std::unique_lock<std::mutex>& lock)
{
    m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), entry), m_queue.end());
    entry->state = Entry::State::Running;
    runEntry(*entry, lock);
    if (entry->state == Entry::State::Running)
        entry->state = Entry::State::Done;
    m_changed.notify_all();
}

void PictureCache::waitFor(const Entry& entry, std::unique_lock<std::mutex>& lock)
{
    m_changed.wait(lock, [&entry] { return entry.state == Entry::State::Done; });
}

void PictureCache::dropEntry(const EntryPtr& entry)
{
    // The picture on show still waiting for its pixels is finished whatever happens: the window
    // goes on showing it.
    if (entry != m_current || !entry->incomplete) {
        entry->cancel = true;
        m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), entry), m_queue.end());
    }
    const auto found = m_entries.find(entry->path);
    if (found != m_entries.end() && found->second == entry)
        m_entries.erase(found);
}

LoadedPicture PictureCache::open(const QString& path)
{
    const std::optional<FileStamp> stamp = fileStampOf(path);
    std::unique_lock lock(m_mutex);
    if (!m_viewBound) {
        m_viewBound = QSize(); // no area known: no preview, and a startup decode need not wait
        m_changed.notify_all();
    }
    const auto found = m_entries.find(path);
    if (found != m_entries.end()) {
        const EntryPtr entry = found->second;
        // A completion is usable before it starts: its preview is there.
        const bool started
            = entry->state != Entry::State::Queued || entry->kind == Entry::Kind::Completion;
        if (started && stamp && entry->stamp == stamp) {
            if (LoadedPicture picture = takeDecoded(entry, lock); !picture.image.isNull())
                return picture;
        }
        // Not begun yet, changed on disk since, or failed (read again, so that what goes wrong is
        // reported as it is now): read afresh.
        dropEntry(entry);
    }

    // Decoded now, on this thread: whatever the worker is at is not what is wanted now.
    std::vector<EntryPtr> running;
    for (const auto& [otherPath, other] : m_entries) {
        if (other->state == Entry::State::Running && other != m_current)
            running.push_back(other);
    }
    for (const EntryPtr& other : running)
        dropEntry(other);
    m_changed.notify_all();
    lock.unlock();

    auto entry = std::make_shared<Entry>();
    entry->path = path;
    entry->stamp = stamp;
    if (LoadedPicture picture = openWithPreview(entry); !picture.image.isNull())
        return picture;
    entry->picture = loadPicture(path);
    entry->state = Entry::State::Done;
    if (entry->picture.image.isNull())
        return entry->picture;
    lock.lock();
    entry->tooBigToKeep = bytesOf(entry->picture.image) > kPreloadLimitBytes;
    m_entries[path] = entry;
    m_current = entry;
    return entry->picture;
}

LoadedPicture PictureCache::takeDecoded(const EntryPtr& entry, std::unique_lock<std::mutex>& lock)
{
    if (entry->fromStartup && !entry->viewChecked) {
        // Whether the loader would have decoded this file as the startup decode did, and how
        // it turns; asked once, when the file is first opened.
        lock.unlock();
        const ReaderView view = readerView(entry->path);
        lock.lock();
        entry->viewChecked = true;
        // The startup decode publishes a preview (and waits) or the whole picture.
        m_changed.wait(lock, [&entry] { return entry->state != Entry::State::Running; });
        if (entry->unoriented && !view.decodedAsJpeg)
            return {};
        const bool upright = view.transformation == QImageIOHandler::TransformationNone;
        if (entry->unoriented && !upright && !entry->picture.image.isNull()) {
            if (entry->incomplete && entry->state == Entry::State::Queued)
                decodeNow(entry, lock);
            m_changed.wait(lock, [&entry] { return !entry->incomplete; });
            LoadedPicture& picture = entry->picture;
            const QImage& image = picture.image;
            const bool evenSides = image.width() % 2 == 0 && image.height() % 2 == 0;
            picture.half = evenSides && !picture.half.isNull()
                ? orientedPicture(picture.half, view.transformation)
                : QImage();
            picture.image = orientedPicture(image, view.transformation);
            if (picture.image.isNull())
                return {};
        }
        entry->unoriented = false;
    }
    if (entry->kind == Entry::Kind::Completion) {
        // The picture on show again, or one shown before: its preview while it is incomplete.
        if (entry->picture.image.isNull())
            return {};
        entry->handedOut = entry->handedOut || entry->incomplete;
        m_current = entry;
        return entry->picture;
    }
    waitFor(*entry, lock);
    if (entry->picture.image.isNull())
        return {};
    m_current = entry;
    return entry->picture;
}

LoadedPicture PictureCache::openWithPreview(const EntryPtr& entry)
{
    const QString& path = entry->path;
    const QSize size = jpegFileSize(path);
    if (size.isEmpty())
        return {};
    std::unique_lock lock(m_mutex);
    const int shift = previewShift(size);
    lock.unlock();
    if (shift == 0)
        return {};
    const ReaderView view = readerView(path);
    if (!view.decodedAsJpeg || view.transformation != QImageIOHandler::TransformationNone)
        return {};
    const QImage preview = previewCropped(decodeJpegFileReduced(path, shift), size, shift);
    if (preview.isNull())
        return {};
    QImage image = allocatePicture(size, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    copyMetadata(preview, image);
    entry->kind = Entry::Kind::Completion;
    entry->bits = image.bits(); // before the picture is shared: bits() of a shared one copies it
    entry->picture.image = image;
    entry->picture.preview = preview;
    entry->incomplete = true;
    entry->handedOut = true;
    lock.lock();
    if (m_stopping)
        return {};
    // Its full resolution is decoded when asked for, or once preload() has put it in line (the
    // window does that after it has shown the preview).
    m_entries[path] = entry;
    m_current = entry;
    return entry->picture;
}

void PictureCache::preload(const QStringList& wanted)
{
    qint64 shownBytes = 0;
    bool smaller = false;
    {
        const std::lock_guard lock(m_mutex);
        std::vector<EntryPtr> kept;
        for (const QString& path : wanted) {
            if (std::any_of(kept.begin(), kept.end(),
                    [&path](const EntryPtr& entry) { return entry->path == path; }))
                continue;
            const auto found = m_entries.find(path);
            EntryPtr entry;
            if (found != m_entries.end()) {
                entry = found->second;
            } else {
                entry = std::make_shared<Entry>();
                entry->path = path;
                m_entries[path] = entry;
            }
            if (entry != m_current
                && (entry->tooBigToKeep || bytesOf(entry->picture.image) > kPreloadLimitBytes))
                continue;
            // Beyond the two most wanted, a neighbour keeps its pixels but not its halved copy:
            // stepping back to it builds that again.
            if (kept.size() >= 2 && entry != m_current && entry->state == Entry::State::Done)
                entry->picture.half = QImage();
            kept.push_back(entry);
        }
        if (m_current && std::find(kept.begin(), kept.end(), m_current) == kept.end())
            kept.push_back(m_current);

        std::vector<EntryPtr> dropped;
        for (const auto& [path, entry] : m_entries) {
            if (std::find(kept.begin(), kept.end(), entry) == kept.end())
                dropped.push_back(entry);
        }
        for (const EntryPtr& entry : dropped)
            dropEntry(entry);

        m_queue.clear();
        for (const EntryPtr& entry : kept) {
            if (entry->state == Entry::State::Queued)
                m_queue.push_back(entry);
        }
        shownBytes = m_current ? bytesOf(m_current->picture.image) : 0;
        smaller = shownBytes < m_shownBytes / 2;
        m_shownBytes = shownBytes;
    }
    if (!wanted.isEmpty())
        startWorkers();
    m_changed.notify_all();
    // When a smaller picture replaced a big one, the buffers kept for the big one and the heap
    // it left go back to the system.
    if (smaller)
        releaseSpareMemory(shownBytes + shownBytes / 4);
}

PictureCache::EntryPtr PictureCache::entryOf(const QImage& picture) const
{
    if (picture.isNull())
        return {};
    if (m_current && m_current->picture.image.cacheKey() == picture.cacheKey())
        return m_current;
    for (const auto& [path, entry] : m_entries) {
        if (entry->picture.image.cacheKey() == picture.cacheKey())
            return entry;
    }
    return {};
}

bool PictureCache::isComplete(const QImage& picture) const
{
    const std::lock_guard lock(m_mutex);
    const EntryPtr entry = entryOf(picture);
    return !entry || !entry->incomplete;
}

QImage PictureCache::complete(const QImage& picture)
{
    std::unique_lock lock(m_mutex);
    const EntryPtr entry = entryOf(picture);
    if (!entry)
        return {};
    if (entry->incomplete) {
        if (entry->state == Entry::State::Queued)
            decodeNow(entry, lock);
        m_changed.wait(lock, [&entry] { return !entry->incomplete; });
    }
    return entry->picture.half;
}

void PictureCache::clear()
{
    const std::lock_guard lock(m_mutex);
    std::vector<EntryPtr> dropped;
    for (const auto& [path, entry] : m_entries) {
        if (entry != m_current)
            dropped.push_back(entry);
    }
    for (const EntryPtr& entry : dropped)
        dropEntry(entry);
    if (m_current && !m_current->incomplete)
        dropEntry(m_current);
}

void PictureCache::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(
        lock, [this] { return m_stopping || ((m_paused || m_queue.empty()) && m_running == 0); });
}

void PictureCache::setPaused(bool paused)
{
    {
        const std::lock_guard lock(m_mutex);
        m_paused = paused;
    }
    m_changed.notify_all();
}
