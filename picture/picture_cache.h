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

#include <chrono>
#include <memory>

#include "picture/picture_loader.h"

// Pictures that decode to more bytes than this are neither preloaded nor kept as neighbours.
inline constexpr qint64 kPreloadLimitBytes = qint64(256) << 20;

// How long the cache's destruction waits for its workers to stop.
inline constexpr std::chrono::milliseconds kStopWait { 2000 };

class PictureCache : public QObject {
    Q_OBJECT

public:
    explicit PictureCache(QObject* parent = nullptr);
    // Stops the workers after at most a few scan lines of work, and waits for them, but no longer
    // than kStopWait: a worker held in a system call (a file on a server that stopped answering)
    // is left to end on its own, and pictureCompleted() is not emitted after this.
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
    // Everything the workers touch, held by the workers too: a worker left running when the cache
    // is destroyed still finds its state (see ~PictureCache()).
    class Core;

    std::shared_ptr<Core> m_core;
};
