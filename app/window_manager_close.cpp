// Watching X11's close requests (a WM_DELETE_WINDOW client message) for the main window.
#include "app/window_manager_close.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>

#include <xcb/xcb.h>

namespace {

// The atom named `name` on `connection`; 0 when it cannot be had.
quint32 internAtom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie
        = xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return 0;
    const quint32 atom = reply->atom;
    std::free(reply); // NOLINT(cppcoreguidelines-no-malloc): xcb's replies are malloc'ed
    return atom;
}

} // namespace

WindowManagerCloseWatch::WindowManagerCloseWatch(
    const QWidget* window, std::function<void()> onBlockedClose)
    : m_window(window)
    , m_onBlockedClose(std::move(onBlockedClose))
{
    const auto* x11
        = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    m_protocolsAtom = internAtom(connection, "WM_PROTOCOLS");
    m_deleteAtom = internAtom(connection, "WM_DELETE_WINDOW");
    if (m_protocolsAtom && m_deleteAtom)
        qApp->installNativeEventFilter(this);
}

WindowManagerCloseWatch::~WindowManagerCloseWatch()
{
    if (qApp)
        qApp->removeNativeEventFilter(this);
}

bool WindowManagerCloseWatch::nativeEventFilter(
    const QByteArray& eventType, void* message, qintptr* /*result*/)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    if (client->format != 32 || client->type != m_protocolsAtom
        || client->data.data32[0] != m_deleteAtom || client->window != m_window->internalWinId())
        return false;
    // Qt goes on to drop the request when a modal window blocks this one; otherwise it delivers
    // it as a close event.
    const QWindow* modal = QGuiApplication::modalWindow();
    if (modal && modal != m_window->windowHandle())
        m_onBlockedClose();
    return false;
}
