// Building the levels of the zoomed picture's pyramid: a finer level halved, either at once with
// the rows shared among the cores, or on a thread of its own while the window goes on painting.
#pragma once

#include <QImage>

#include <atomic>
#include <functional>
#include <thread>

// Writes `finer` halved `steps` times (each halving the rounded mean of every 2 × 2 block, see
// halveScanLines) into `level`, a 32-bit image of that size. The rows are shared among the cores
// (forEachBand). False when `cancel` turned true first; `level` is then partly written.
bool halveInto(
    const QImage& finer, int steps, QImage& level, const std::atomic<bool>* cancel = nullptr);

// One level built by halveInto() on a thread of its own.
class BackgroundLevel {
public:
    // Will write `finer` halved `steps` times into `level` (of that size, held by nothing else)
    // once started. `built` is called on the building thread once the level is complete; never
    // after a cancel. `index` and `key` only label the level for its owner.
    BackgroundLevel(const QImage& finer, int steps, QImage level, int index, qint64 key,
        std::function<void()> built);
    // Cancels the build and waits for its thread, which stops within a few rows.
    ~BackgroundLevel();
    BackgroundLevel(const BackgroundLevel&) = delete;
    BackgroundLevel& operator=(const BackgroundLevel&) = delete;

    // Starts the build (once; later calls do nothing).
    void start();
    int index() const { return m_index; }
    qint64 key() const { return m_key; }
    bool isBuilt() const { return m_built.load(std::memory_order_acquire); }
    // The complete level once isBuilt(); a null image before.
    QImage take();

private:
    void run();

    const QImage m_finer;
    const int m_steps;
    const int m_index;
    const qint64 m_key;
    QImage m_level;
    std::function<void()> m_onBuilt;
    std::atomic<bool> m_cancel { false };
    std::atomic<bool> m_built { false };
    bool m_started = false;
    std::thread m_thread;
};

// From how many pixels of the finer level read a level is built in the background when the
// image area asks for it (see ZoomedPicture::renderIntoSoon): about 50 ms of work and up.
inline constexpr qint64 kBackgroundLevelPixels = qint64(32) << 20;

// For tests: the bound above, set lower so that small pictures take the background path; 0 sets
// it back.
void setBackgroundLevelPixels(qint64 pixels);
qint64 backgroundLevelPixels();
