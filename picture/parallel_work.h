// Pixel work shared among the cores: the rows of a picture cut into bands, one thread a band,
// and the way the thread that handed the work out waits for it.
#pragma once

#include <QImage>
#include <QSize>

#include <atomic>
#include <functional>

// How a thread that handed work to other threads spends the time until the work is done.
// Without one it blocks; the window installs one for the time of a long command, so that it
// goes on painting meanwhile.
class WorkWaiter {
public:
    virtual ~WorkWaiter() = default;
    // Returns once `done` is true. Runs on the thread that installed the waiter; work handed
    // out from inside it (a nested wait) blocks instead.
    virtual void waitFor(const std::atomic<bool>& done) = 0;
    // Called on a worker thread right after it set a `done` flag that waitFor() may be watching.
    virtual void wake() = 0;
};

// Makes `waiter` the calling thread's waiter while the object lives.
class ScopedWorkWaiter {
public:
    explicit ScopedWorkWaiter(WorkWaiter& waiter);
    ~ScopedWorkWaiter();
    ScopedWorkWaiter(const ScopedWorkWaiter&) = delete;
    ScopedWorkWaiter& operator=(const ScopedWorkWaiter&) = delete;

private:
    WorkWaiter* m_previous;
};

// Runs `work(first, last)` over [0, `count`) cut into contiguous bands, one per core, and
// returns when every band is done. `pixels` is the size of the whole work: below a megapixel
// the calling thread does it alone. With a waiter installed every band runs on a worker thread
// while the waiter waits; without one the calling thread does the first band itself. The first
// exception a band throws is rethrown here once all bands have ended.
void forEachBand(int count, qint64 pixels, const std::function<void(int first, int last)>& work);

// Runs `work` on a worker thread while the calling thread's waiter waits, or on the calling
// thread itself when it has no waiter. Rethrows what `work` throws.
void runBeside(const std::function<void()>& work);

// Fills `band`, a 32-bit image as wide as a picture, with that picture's rows from `firstRow` on
// (as many as `band` has). False when they cannot be had. Lets a kernel stream a picture that is
// never held whole (see ZoomedPicture::rowSource); may be called from several threads at once.
using RowSource = std::function<bool(QImage& band, int firstRow)>;

// The one-thread path, for the benchmark's comparison: every band on the calling thread, big
// buffers without the huge-page hint and not kept, and streamed pictures made whole first, as
// before the work was shared. Off by default.
void setSingleThreadedPixelWork(bool single);
bool singleThreadedPixelWork();
