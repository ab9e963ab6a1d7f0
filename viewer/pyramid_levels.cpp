// Building pyramid levels.
#include "viewer/pyramid_levels.h"

#include <system_error>
#include <utility>
#include <vector>

#include "picture/parallel_work.h"
#include "picture/scan_lines.h"

namespace {

std::atomic<qint64> g_backgroundPixels { kBackgroundLevelPixels };

// Produces scan lines of a level that lies `steps` halvings below `from`, one at a time,
// through two scratch lines per intermediate level (no intermediate level is stored).
class Halver {
public:
    Halver(const QImage& from, int steps)
        : m_from(from)
    {
        for (int s = 1; s < steps; ++s) {
            const size_t width = size_t(from.width() >> s);
            m_scratch.emplace_back(width);
            m_scratch.emplace_back(width);
        }
    }

    // Writes line `row` of the level `steps` halvings down into `out`.
    void line(int steps, int row, quint32* out) { produce(steps, row, 0, out); }

private:
    const quint32* produce(int step, int row, int slot, quint32* out)
    {
        if (step == 0)
            return reinterpret_cast<const quint32*>(m_from.constScanLine(row));
        const quint32* top = produce(step - 1, 2 * row, 0, nullptr);
        const quint32* bottom = produce(step - 1, 2 * row + 1, 1, nullptr);
        if (!out)
            out = m_scratch[2 * size_t(step - 1) + size_t(slot)].data();
        halveScanLines(top, bottom, out, m_from.width() >> step);
        return out;
    }

    const QImage& m_from;
    std::vector<std::vector<quint32>> m_scratch; // two lines for each intermediate level
};

} // namespace

bool halveInto(const QImage& finer, int steps, QImage& level, const std::atomic<bool>* cancel)
{
    // Each line of the level depends only on lines of the finer one.
    uchar* const bits = level.bits();
    const qsizetype bytesPerLine = level.bytesPerLine();
    std::atomic<bool> stopped { false };
    forEachBand(level.height(), qint64(finer.width()) * finer.height(), [&](int first, int last) {
        Halver halver(finer, steps);
        for (int y = first; y < last; ++y) {
            if (cancel && cancel->load(std::memory_order_relaxed)) {
                stopped.store(true, std::memory_order_relaxed);
                return;
            }
            halver.line(steps, y, reinterpret_cast<quint32*>(bits + y * bytesPerLine));
        }
    });
    return !stopped.load(std::memory_order_relaxed);
}

BackgroundLevel::BackgroundLevel(const QImage& finer, int steps, QImage level, int index,
    qint64 key, std::function<void()> built)
    : m_finer(finer) // a reference of its own, whatever becomes of the pyramid meanwhile
    , m_steps(steps)
    , m_index(index)
    , m_key(key)
    , m_level(std::move(level))
    , m_onBuilt(std::move(built))
{
}

void BackgroundLevel::start()
{
    if (m_started)
        return;
    m_started = true;
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        run(); // no thread to be had: built here
    }
}

BackgroundLevel::~BackgroundLevel()
{
    m_cancel.store(true, std::memory_order_relaxed);
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundLevel::run()
{
    if (!halveInto(m_finer, m_steps, m_level, &m_cancel))
        return;
    m_built.store(true, std::memory_order_release);
    if (m_onBuilt)
        m_onBuilt();
}

QImage BackgroundLevel::take()
{
    if (!isBuilt())
        return {};
    if (m_thread.joinable())
        m_thread.join();
    return std::exchange(m_level, QImage());
}

void setBackgroundLevelPixels(qint64 pixels)
{
    g_backgroundPixels.store(pixels > 0 ? pixels : kBackgroundLevelPixels);
}

qint64 backgroundLevelPixels()
{
    return g_backgroundPixels.load();
}
