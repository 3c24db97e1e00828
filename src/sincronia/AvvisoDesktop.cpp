// SPDX-License-Identifier: GPL-3.0-or-later
#include "sincronia/AvvisoDesktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

// The call is synchronous and blocks for at most AttesaMs (5000 ms). The result is true only when
// a reply arrives; an error reply or a timeout gives false.
bool AvvisaDesktop(const QString& titolo, const QString& testo) {
    constexpr int AttesaMs = 5000;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage chiamata = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // These are Notify's arguments in order: app name, replaces-id 0 for a new notification, icon,
    // summary, body, no actions, no hints, and an expire timeout of -1, which leaves the length to
    // the server.
    chiamata << QStringLiteral("Taccuvelo") << 0u << QStringLiteral("taccuvelo") << titolo << testo
             << QStringList() << QVariantMap() << -1;
    return bus.call(chiamata, QDBus::Block, AttesaMs).type() == QDBusMessage::ReplyMessage;
}
