// Sharing pixel work among the cores.
#include "picture/parallel_work.h"

#include <QtNumeric>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(Q_OS_UNIX)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

thread_local WorkWaiter* t_waiter = nullptr;
std::atomic<bool> g_singleThreaded { false };

// Below this much work a thread's start costs more than it saves.
constexpr qint64 kSharePixels = qint64(1) << 20;
int cores()
{
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
}

// Counts the parts of a piece of work that are still running; the one that ends last sets
// `done` and, when it ran on a worker, wakes the waiter.
class Completion {
public:
    explicit Completion(WorkWaiter* waiter)
        : m_waiter(waiter)
    {
    }
    void add() { m_pending.fetch_add(1, std::memory_order_relaxed); }
    void end(bool onWorker)
    {
        if (m_pending.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        m_done.store(true, std::memory_order_release);
        if (onWorker && m_waiter)
            m_waiter->wake();
    }
    // Waits through the waiter, which is unset meanwhile so that a nested wait blocks. What the
    // waiter throws is handed back, for after the threads have been joined.
    std::exception_ptr wait()
    {
        if (!m_waiter)
            return {};
        std::exception_ptr error;
        t_waiter = nullptr;
        try {
            m_waiter->waitFor(m_done);
        } catch (...) {
            error = std::current_exception();
        }
        t_waiter = m_waiter;
        return error;
    }

private:
    WorkWaiter* m_waiter;
    std::atomic<int> m_pending { 1 }; // the handing-out thread's own part
    std::atomic<bool> m_done { false };
};

} // namespace

ScopedWorkWaiter::ScopedWorkWaiter(WorkWaiter& waiter)
    : m_previous(t_waiter)
{
    t_waiter = &waiter;
}

ScopedWorkWaiter::~ScopedWorkWaiter()
{
    t_waiter = m_previous;
}

void forEachBand(int count, qint64 pixels, const std::function<void(int first, int last)>& work)
{
    if (count <= 0)
        return;
    const int bands = g_singleThreaded.load(std::memory_order_relaxed) || pixels < kSharePixels
        ? 1
        : std::min(cores(), count);
    if (bands == 1) {
        work(0, count);
        return;
    }
    WorkWaiter* const waiter = t_waiter;
    std::vector<std::exception_ptr> errors(static_cast<size_t>(bands));
    const auto band = [&](int index) {
        try {
            work(int(qint64(count) * index / bands), int(qint64(count) * (index + 1) / bands));
        } catch (...) {
            errors[size_t(index)] = std::current_exception();
        }
    };
    Completion completion(waiter);
    std::vector<std::thread> threads;
    threads.reserve(size_t(bands));
    for (int index = waiter ? 0 : 1; index < bands; ++index) {
        completion.add();
        try {
            threads.emplace_back([&band, &completion, index] {
                band(index);
                completion.end(true);
            });
        } catch (const std::system_error&) {
            // No thread to be had: this one does the band.
            band(index);
            completion.end(false);
        }
    }
    if (!waiter)
        band(0);
    completion.end(false);
    const std::exception_ptr waitError = completion.wait();
    for (std::thread& thread : threads)
        thread.join();
    if (waitError)
        std::rethrow_exception(waitError);
    for (const std::exception_ptr& error : errors) {
        if (error)
            std::rethrow_exception(error);
    }
}

void runBeside(const std::function<void()>& work)
{
    WorkWaiter* const waiter = t_waiter;
    if (!waiter) {
        work();
        return;
    }
    std::exception_ptr error;
    Completion completion(waiter);
    completion.add();
    std::thread thread;
    try {
        thread = std::thread([&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            completion.end(true);
        });
    } catch (const std::system_error&) {
        completion.end(false);
        work();
        return;
    }
    completion.end(false);
    const std::exception_ptr waitError = completion.wait();
    thread.join();
    if (waitError)
        std::rethrow_exception(waitError);
    if (error)
        std::rethrow_exception(error);
}

void setSingleThreadedPixelWork(bool single)
{
    g_singleThreaded.store(single, std::memory_order_relaxed);
}

bool singleThreadedPixelWork()
{
    return g_singleThreaded.load(std::memory_order_relaxed);
}
