// The pool of released pixel buffers and its timer thread.
#include "picture/buffer_pool.h"

#if defined(Q_OS_UNIX)

#include <system_error>
#include <thread>

#include <sys/mman.h>

namespace {

void unmapAll(const std::vector<Buffer>& buffers)
{
    for (const Buffer& buffer : buffers)
        unmap(buffer);
}

} // namespace

// Maps `length` bytes plus, when `alignment` is above the page size, `alignment` more, then unmaps
// the unaligned head and the unused tail so that only [aligned, aligned + length) stays mapped.
// For example, with a 2 MiB alignment and a mapping that starts 4096 bytes past a 2 MiB boundary,
// the first 2 MiB − 4096 bytes and the last 4096 are given back.
void* mapFresh(size_t length, size_t alignment)
{
    const size_t extra = alignment > kPageSize ? alignment : 0;
    void* mapped
        = mmap(nullptr, length + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* const start = static_cast<char*>(mapped);
    const auto misalignment = reinterpret_cast<quintptr>(start) & (alignment - 1);
    char* const aligned = misalignment == 0 ? start : start + (alignment - misalignment);
    if (aligned > start)
        munmap(start, size_t(aligned - start));
    if (char* const end = start + length + extra; end > aligned + length)
        munmap(aligned + length, size_t(end - (aligned + length)));
    return aligned;
}

void unmap(const Buffer& buffer)
{
    if (buffer.data)
        munmap(buffer.data, buffer.length);
}

// Best fit: the shortest kept buffer that is at least `length` and at most a quarter longer, so a
// request of 8 MiB takes one of 8 to 10 MiB. With none, it returns a Buffer with null data.
Buffer BufferPool::take(size_t length)
{
    std::vector<Buffer> expired;
    Buffer taken;
    {
        const std::lock_guard lock(m_mutex);
        moveExpired(Clock::now(), expired);
        auto best = m_kept.end();
        for (auto kept = m_kept.begin(); kept != m_kept.end(); ++kept) {
            const size_t have = kept->buffer.length;
            if (have >= length && have - length <= length / 4
                && (best == m_kept.end() || have < best->buffer.length))
                best = kept;
        }
        if (best != m_kept.end()) {
            taken = best->buffer;
            m_keptBytes -= taken.length;
            m_kept.erase(best);
        }
    }
    // Expired buffers are unmapped only after the lock is released, so other threads are not held
    // up by munmap.
    unmapAll(expired);
    return taken;
}

void BufferPool::give(Buffer released, size_t budget, int places, size_t markFreeFrom)
{
    // Whatever the pool cannot keep at all goes straight back to the kernel.
    if (!released.keep || released.length > budget || places < 1) {
        unmap(released);
        return;
    }
#if defined(MADV_FREE)
    // Its pages stay mapped until the kernel needs them elsewhere.
    if (released.length >= markFreeFrom)
        madvise(released.data, released.length, MADV_FREE);
#else
    Q_UNUSED(markFreeFrom);
#endif
    std::vector<Buffer> dropped;
    {
        const std::lock_guard lock(m_mutex);
        const Clock::time_point now = Clock::now();
        moveExpired(now, dropped);
        // This cannot wrap around, since `released.length` is no more than `budget` here; `left`
        // counts the places that remain once `released` takes one.
        size_t room = budget - released.length;
        int left = places - 1;
        // Newest first: what is kept once room or places run out is older and goes.
        for (auto kept = m_kept.rbegin(); kept != m_kept.rend(); ++kept) {
            // A dropped buffer uses up no room, so an older, shorter one after it may still be
            // kept.
            kept->drop = left == 0 || kept->buffer.length > room;
            if (!kept->drop) {
                room -= kept->buffer.length;
                --left;
            }
        }
        moveOut([](const Kept& kept) { return kept.drop; }, dropped);
        // Appending keeps `m_kept` oldest first, which expireLoop relies on when it waits for the
        // front's expiry.
        m_kept.push_back({ released, now });
        m_keptBytes += released.length;
        startTimer();
    }
    // Wakes the timer thread so that it waits again, now for the new oldest deadline.
    m_changed.notify_all();
    unmapAll(dropped);
}

void BufferPool::dropLongerThan(size_t longest)
{
    std::vector<Buffer> dropped;
    {
        const std::lock_guard lock(m_mutex);
        moveOut([longest](const Kept& kept) { return kept.buffer.length > longest; }, dropped);
    }
    unmapAll(dropped);
}

size_t BufferPool::keptBytes()
{
    const std::lock_guard lock(m_mutex);
    return m_keptBytes;
}

std::chrono::milliseconds BufferPool::delay()
{
    const std::lock_guard lock(m_mutex);
    return m_delay;
}

void BufferPool::setDelay(std::chrono::milliseconds delay)
{
    {
        const std::lock_guard lock(m_mutex);
        m_delay = delay;
    }
    m_changed.notify_all();
}

template <typename Predicate> void BufferPool::moveOut(Predicate leaves, std::vector<Buffer>& out)
{
    for (auto kept = m_kept.begin(); kept != m_kept.end();) {
        if (leaves(*kept)) {
            out.push_back(kept->buffer);
            m_keptBytes -= kept->buffer.length;
            kept = m_kept.erase(kept);
        } else {
            ++kept;
        }
    }
}

void BufferPool::moveExpired(Clock::time_point now, std::vector<Buffer>& out)
{
    // With a delay of zero, every kept buffer expires at the next call.
    moveOut([now, this](const Kept& kept) { return now - kept.since >= m_delay; }, out);
}

void BufferPool::startTimer()
{
    // Never joined: the thread only waits between expiries and holds nothing that quitting needs.
    // Without it (no thread to be had) expired buffers go at the next take or give.
    if (m_timerStarted)
        return;
    try {
        // Creating the thread can throw; `m_timerStarted` then stays false and the next give tries
        // again.
        std::thread([this] { expireLoop(); }).detach();
        m_timerStarted = true;
    } catch (const std::system_error&) {
    }
}

void BufferPool::expireLoop()
{
    // The lock is held throughout, except while unmapping and while waiting. It waits with no
    // deadline while the pool is empty, and otherwise until the front buffer's expiry. A notify
    // from give or setDelay makes it work out the deadline again.
    std::unique_lock lock(m_mutex);
    for (;;) {
        std::vector<Buffer> expired;
        moveExpired(Clock::now(), expired);
        if (!expired.empty()) {
            lock.unlock();
            unmapAll(expired);
            lock.lock();
        } else if (m_kept.empty()) {
            m_changed.wait(lock);
        } else {
            m_changed.wait_until(lock, m_kept.front().since + m_delay);
        }
    }
}

BufferPool& bufferPool()
{
    // The pool is deliberately leaked, so it outlives static destruction.
    static auto* pool = new BufferPool;
    return *pool;
}

#endif
