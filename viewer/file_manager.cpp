// The desktop's file manager, asked over D-Bus where Qt's D-Bus module was built in.
#include "viewer/file_manager.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#ifdef LUMIKADR_HAS_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

namespace {

void openFolder(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace

void showInFileManager(const QString& path)
{
#ifdef LUMIKADR_HAS_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call
            = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                QStringLiteral("/org/freedesktop/FileManager1"),
                QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // The items as URIs, and no startup notification id.
        call << QStringList { QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) } << QString();
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
            [path](QDBusPendingCallWatcher* finished) {
                if (finished->isError())
                    openFolder(path);
                finished->deleteLater();
            });
        return;
    }
#endif
    openFolder(path);
}
