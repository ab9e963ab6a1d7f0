// The time a long command takes, made visible: the busy cursor from its start to its end, and
// the window painting on while the command's pixel work runs on worker threads. User input is not
// taken meanwhile: it waits in the queue until the command has ended, as it did when the command
// held the thread, and drops onto the window are refused.
#pragma once

#include <QObject>

#include "picture/parallel_work.h"

// Lives on the stack of a command, on the user-interface thread; restores the cursor however the
// command ends.
class BusyCommand final : public QObject, private WorkWaiter {
public:
    BusyCommand();
    ~BusyCommand() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Serves every event but user input (paint and expose among them) until `done`.
    void waitFor(const std::atomic<bool>& done) override;
    void wake() override;

    ScopedWorkWaiter m_waiter { *this };
};
