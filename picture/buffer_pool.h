// Pixel buffers that are mappings of their own, and the pool that keeps released ones a moment for
// the next request of about their size (the policy is told in picture_memory.h). POSIX only.
#pragma once

#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "picture/picture_memory.h"

#if defined(Q_OS_UNIX)

inline constexpr size_t kPageSize = 4096;
inline constexpr size_t kHugePage = size_t(2) << 20;

// A mapping of its own, `length` bytes from `data`.
struct Buffer {
    void* data = nullptr;
    size_t length = 0;
    bool keep = true; // offered to the pool when released
};

// `length` bytes of fresh pages (zero) starting at a multiple of `alignment` (a power of two, at
// least the page size), or null.
void* mapFresh(size_t length, size_t alignment);
void unmap(const Buffer& buffer);

// The oldest kept buffers go first when room is needed; a timer thread gives back those that
// nothing took within the delay. All members may be called from any thread.
class BufferPool {
public:
    // The kept buffer that fits `length` most closely (its length down to a quarter less), or none.
    Buffer take(size_t length);
    // Keeps `released` (when its `keep` is set) among at most `places` buffers of at most `budget`
    // bytes together, making room as needed; gives back what is not kept. One of `markFreeFrom`
    // bytes or more is marked free for the kernel to take back under pressure.
    void give(Buffer released, size_t budget, int places, size_t markFreeFrom);
    // Gives back the kept buffers longer than `longest` bytes.
    void dropLongerThan(size_t longest);

    size_t keptBytes();
    std::chrono::milliseconds delay();
    void setDelay(std::chrono::milliseconds delay);

private:
    using Clock = std::chrono::steady_clock;
    struct Kept {
        Buffer buffer;
        Clock::time_point since;
        bool drop = false;
    };

    // Moves the kept buffers that `leaves` picks to `out`. Called locked.
    template <typename Predicate> void moveOut(Predicate leaves, std::vector<Buffer>& out);
    // Moves those kept for the whole delay by `now` to `out`. Called locked.
    void moveExpired(Clock::time_point now, std::vector<Buffer>& out);
    // Starts the timer thread unless it runs. Called locked.
    void startTimer();
    void expireLoop();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Kept> m_kept; // oldest first
    size_t m_keptBytes = 0;
    std::chrono::milliseconds m_delay = kKeptBufferDelay;
    bool m_timerStarted = false;
};

// The process's pool. Never destroyed: a picture released during the program's exit still finds
// it, and so does the timer thread.
BufferPool& bufferPool();

#endif
