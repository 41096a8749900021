#include "Core/AppIdentity.h"
#include "Platform/Notifications/Notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace {

class DesktopNotifier final : public Notifier {
public:
    void post(const QString& title, const QString& body) override {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
        QVariantMap hints;
        hints.insert(QStringLiteral("desktop-entry"),
                     QString::fromLatin1(AppIdentity::applicationId));
        hints.insert(QStringLiteral("suppress-sound"), true);
        message << QString::fromLatin1(AppIdentity::applicationName) // app_name
                << uint(0)                                           // replaces_id
                << QString::fromLatin1(AppIdentity::applicationId)   // app_icon
                << title << body << QStringList() << hints
                << int(-1); // expire_timeout: the server's default
        // Fire and forget: the answer (or its absence) changes nothing.
        QDBusConnection::sessionBus().call(message, QDBus::NoBlock);
    }
};

} // namespace

std::unique_ptr<Notifier> makeDesktopNotifier() {
    return std::make_unique<DesktopNotifier>();
}
