// The time a long command takes, made visible: the busy cursor from its start to its end, and
// the window painting on while the command's pixel work runs on worker threads. User input is not
// taken meanwhile (the message box that ends every such command would take it anyway), and drops
// onto the window are refused; a request to close the window does come through, and can stop the
// command's pixel work (stopRunning()).
#pragma once

#include <QObject>

#include <atomic>

#include "picture/parallel_work.h"

// Lives on the stack of a command, on the user-interface thread; restores the cursor however the
// command ends.
class BusyCommand final : public QObject, private WorkWaiter {
public:
    BusyCommand();
    ~BusyCommand() override;
    BusyCommand(const BusyCommand&) = delete;
    BusyCommand& operator=(const BusyCommand&) = delete;

    // Tells the running command, if any, that its result is no longer wanted: no further part of
    // its pixel work starts, and the work throws WorkStopped.
    static void stopRunning();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Serves the events (paint, expose and close among them) until `done`; user input only to
    // drop it.
    void waitFor(const std::atomic<bool>& done) override;
    void wake() override;
    bool stopped() const override;

    BusyCommand* m_outer; // the command this one runs within, if any
    std::atomic<bool> m_stopped { false };
    ScopedWorkWaiter m_waiter { *this };
};
