// Decoding the picture named on the command line while the program starts up.
#include "viewer/picture_prefetch.h"

#include <QFile>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/stat.h>

#include "viewer/jpeg_decoder.h"

namespace {

// What tells a file's version apart.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {};

    bool operator==(const FileStamp& other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec
            && modified.tv_nsec == other.modified.tv_nsec;
    }
};

std::optional<FileStamp> stampOf(const QString& path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return FileStamp { status.st_dev, status.st_ino, status.st_size, status.st_mtim };
}

struct Prefetch {
    QString path;
    FileStamp stamp;
    std::atomic<bool> cancel { false };
    QImage image; // written by the worker, read after it is joined
    std::thread worker;

    // Stops the worker (when `stop`) and waits for it.
    void finish(bool stop)
    {
        if (stop)
            cancel = true;
        if (worker.joinable())
            worker.join();
    }
};

std::mutex& prefetchMutex()
{
    static auto* mutex = new std::mutex; // never destroyed: usable during the program's exit
    return *mutex;
}

std::unique_ptr<Prefetch>& current()
{
    static auto* prefetch = new std::unique_ptr<Prefetch>;
    return *prefetch;
}

std::unique_ptr<Prefetch> takeCurrent()
{
    const std::lock_guard lock(prefetchMutex());
    return std::move(current());
}

} // namespace

void startPicturePrefetch(const QString& path)
{
    dropPicturePrefetch();
    // Qt counts the first thread that asks for its thread data as the main thread; this one
    // asks before the worker exists, whatever the worker touches.
    QThread::currentThread();
    const std::optional<FileStamp> stamp = stampOf(path);
    if (!stamp)
        return;
    auto prefetch = std::make_unique<Prefetch>();
    prefetch->path = path;
    prefetch->stamp = *stamp;
    Prefetch* running = prefetch.get();
    try {
        prefetch->worker = std::thread([running] {
            // decodeJpegFile creates no Qt object: the worker never takes the place of the
            // main thread in Qt's eyes.
            running->image = decodeJpegFile(running->path, kAutomaticSplit, &running->cancel);
        });
    } catch (const std::system_error&) {
        return; // no thread: the picture loads the usual way
    }
    const std::lock_guard lock(prefetchMutex());
    current() = std::move(prefetch);
}

QImage takePrefetchedPicture(const QString& path)
{
    const std::unique_ptr<Prefetch> prefetch = takeCurrent();
    if (!prefetch)
        return {};
    const bool same = prefetch->path == path;
    prefetch->finish(!same);
    if (!same || prefetch->cancel || stampOf(path) != prefetch->stamp)
        return {};
    return std::move(prefetch->image);
}

void dropPicturePrefetch()
{
    if (const std::unique_ptr<Prefetch> prefetch = takeCurrent())
        prefetch->finish(true);
}
