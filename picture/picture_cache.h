// The one owner of decoded pictures besides the window: the picture named on the command line,
// decoded while the program starts; the neighbours of the picture on show, decoded before they
// are asked for; and the full resolution of a big photo that was first shown from a reduced
// decode. Decoding happens on worker threads, one per core up to two: a decode that has the
// machine to itself splits a big JPEG between two threads, two decodes at once take a core each.
// Everything else is called from the thread that made the cache.
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "picture/file_stamp.h"
#include "picture/picture_loader.h"

// Pictures that decode to more bytes than this are neither preloaded nor kept as neighbours.
inline constexpr qint64 kPreloadLimitBytes = qint64(256) << 20;

class PictureCache : public QObject {
    Q_OBJECT

public:
    explicit PictureCache(QObject* parent = nullptr);
    // Stops the worker after at most a few scan lines of work, and waits for it.
    ~PictureCache() override;
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    // Starts decoding `path` at once: the picture named on the command line, while Qt starts and
    // the window is built. May be called before the application object exists: until a view
    // bound is set (once the application exists) or the picture is opened, only its header is
    // read.
    void prefetch(const QString& path);

    // The largest area, in device pixels, that a picture will be fitted into. A big JPEG that is
    // not decoded yet when it is opened is shown first from a reduced decode that is still at
    // least its fitted size in this area.
    void setViewBound(QSize bound);

    // The picture at `path`, for the window to show now. A preload or prefetch of this very file
    // (same path text, and the same device, inode, size and modification time as when it was
    // read) is used when it is done, waited for while it runs; otherwise the file is decoded now:
    // a big JPEG at reduced size first (the result's `preview`, its `image` the right size with
    // the pixels still coming), its full resolution following on the worker. Failures are
    // loadPicture's.
    LoadedPicture open(const QString& path);

    // What to keep or decode next, most wanted first: the picture on show and its neighbours.
    // Anything else is dropped, and a decode of it is stopped. The picture on show (the last one
    // open() returned) is never dropped. Only the first two get their halved copy kept.
    void preload(const QStringList& wanted);

    // Whether `picture` (an image open() returned) has all its pixels.
    bool isComplete(const QImage& picture) const;
    // Makes sure `picture` has all its pixels, waiting for its decode or doing it now; returns its
    // halved copy when the decode made one.
    QImage complete(const QImage& picture);

    // Drops every picture not on show and stops decoding them (the benchmark's cold opens).
    void clear();
    // Returns once the worker has nothing left to do (tests).
    void waitUntilIdle();
    // While paused the worker starts nothing new, so that what is queued is decoded only when it
    // is asked for (tests).
    void setPaused(bool paused);

Q_SIGNALS:
    // A picture that open() returned with a preview has all its pixels now (see complete()).
    void pictureCompleted();

private:
    struct Entry;
    using EntryPtr = std::shared_ptr<Entry>;

    void startWorkers();
    void work();
    // The queued entry a free worker takes now, if any.
    EntryPtr nextJob() const;
    // Decodes `entry`, unlocking while it works; on one thread when `oneThread` (another decode
    // has the other core).
    void runEntry(Entry& entry, std::unique_lock<std::mutex>& lock, bool oneThread = false);
    // Decodes `entry` now on this thread (it was queued, not running).
    void decodeNow(const EntryPtr& entry, std::unique_lock<std::mutex>& lock);
    // The picture of a started startup decode or preload of the right file; null when it cannot
    // be used.
    LoadedPicture takeDecoded(const EntryPtr& entry, std::unique_lock<std::mutex>& lock);
    // Opens a big JPEG from a reduced decode, its full resolution queued; null when not one.
    LoadedPicture openWithPreview(const EntryPtr& entry);
    void waitFor(const Entry& entry, std::unique_lock<std::mutex>& lock);
    void dropEntry(const EntryPtr& entry);
    // Makes `entry` the picture on show.
    void makeCurrent(const EntryPtr& entry);
    // The entry whose image `picture` is (the same pixels), if any.
    EntryPtr entryOf(const QImage& picture) const;
    // The reduced decode's scale for a picture of `size` (upright either way), 0 for none.
    int previewShift(QSize size) const;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<QString, EntryPtr> m_entries;
    std::deque<EntryPtr> m_queue;
    EntryPtr m_current; // the picture last returned by open()
    QStringList m_wanted; // by the last preload()
    std::optional<QSize> m_viewBound;
    bool m_stopping = false;
    bool m_paused = false;
    int m_running = 0; // workers decoding now
    qint64 m_shownBytes = 0; // of the picture on show at the last preload()
    std::vector<std::thread> m_workers;
};
