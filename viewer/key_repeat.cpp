// Dropping the auto-repeats of an arrow key that piled up while a step was under way.
#include "viewer/key_repeat.h"

#include <algorithm>

bool KeyRepeatFilter::takes(quint64 timestamp, bool autoRepeat, qint64 now)
{
    if (timestamp == 0)
        return true;
    const qint64 lag = now - qint64(timestamp);
    // A new press starts a new hold; so does a clock that went back (a 32-bit time wrapping).
    if (!autoRepeat || timestamp < m_lastTimestamp) {
        m_lag = lag;
        m_stepEnd.reset();
    } else {
        m_lag = std::min(m_lag.value_or(lag), lag);
    }
    m_lastTimestamp = timestamp;
    return !autoRepeat || !m_stepEnd || timestamp >= *m_stepEnd;
}

void KeyRepeatFilter::stepEnded(qint64 now)
{
    if (m_lag)
        m_stepEnd = quint64(now - *m_lag);
}
