// The window manager's request to close the main window while a modal box is open over it. Qt
// drops such a request (the box blocks the window); the viewer takes it up, closing the box and
// then the window. Watched on X11; elsewhere nothing is.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QtGlobal>

#include <functional>

class QWidget;

class WindowManagerCloseWatch final : public QAbstractNativeEventFilter {
public:
    // Calls `onBlockedClose` for each request to close `window` that comes while a modal window
    // blocks it. Installs itself when the application runs on X11.
    WindowManagerCloseWatch(const QWidget* window, std::function<void()> onBlockedClose);
    ~WindowManagerCloseWatch() override;
    WindowManagerCloseWatch(const WindowManagerCloseWatch&) = delete;
    WindowManagerCloseWatch& operator=(const WindowManagerCloseWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    const QWidget* m_window;
    std::function<void()> m_onBlockedClose;
    quint32 m_protocolsAtom = 0; // WM_PROTOCOLS
    quint32 m_deleteAtom = 0; // WM_DELETE_WINDOW
};
