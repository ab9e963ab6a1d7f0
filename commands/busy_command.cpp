// Long commands that never look frozen.
#include "commands/busy_command.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>

namespace {
BusyCommand* g_running = nullptr; // the innermost command; user-interface thread only
} // namespace

BusyCommand::BusyCommand()
    : m_outer(g_running)
{
    g_running = this;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qApp->installEventFilter(this);
}

BusyCommand::~BusyCommand()
{
    qApp->removeEventFilter(this);
    QApplication::restoreOverrideCursor();
    g_running = m_outer;
}

void BusyCommand::stopRunning()
{
    for (BusyCommand* command = g_running; command; command = command->m_outer)
        command->m_stopped.store(true, std::memory_order_relaxed);
}

bool BusyCommand::stopped() const
{
    return m_stopped.load(std::memory_order_relaxed);
}

bool BusyCommand::eventFilter(QObject* watched, QEvent* event)
{
    // Keys, buttons and the wheel would start another command in the middle of this one; a drop
    // would open a picture.
    if (event->isInputEvent())
        return true;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        event->ignore();
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

void BusyCommand::waitFor(const std::atomic<bool>& done)
{
    // What is pending is served at once, even when the work is already done; then each event as
    // it comes until the work is done (its end posts one, see wake()). User input is served too,
    // only to be dropped by the filter: the platform counts a close from the window manager as
    // input, and holding input back would hold the close back with it.
    QCoreApplication::processEvents();
    while (!done.load(std::memory_order_acquire))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BusyCommand::wake()
{
    // Any posted event ends the wait for more events.
    QMetaObject::invokeMethod(
        qApp, [] {}, Qt::QueuedConnection);
}
