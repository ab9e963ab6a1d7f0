// A held arrow key over pictures that take longer to open than the key repeats: the repeats that
// piled up while a step was under way are stale, so that letting go ends the stepping at once
// instead of working off the backlog.
#pragma once

#include <QtGlobal>

#include <optional>

// Decides which presses of the arrow keys step. Times are in milliseconds: an event's time stamp
// in the clock of the system that made it, `now` in a steady clock of this process. The two
// clocks are tied by the smallest difference seen between them during a hold, which is what a
// press costs to arrive when none is waiting.
class KeyRepeatFilter {
public:
    // Whether the press with `timestamp` (0: unknown) steps: false for an auto-repeat press that
    // was made before the last step ended. A press of its own (not a repeat) always steps.
    bool takes(quint64 timestamp, bool autoRepeat, qint64 now);
    // The step of the last press taken ended at `now`.
    void stepEnded(qint64 now);

private:
    std::optional<qint64> m_lag; // now - timestamp, the smallest seen during this hold
    std::optional<quint64> m_stepEnd; // in the events' clock
    quint64 m_lastTimestamp = 0;
};
