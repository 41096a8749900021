#include "Platform/SingleInstance/SingleInstance.h"

#include "Core/AppIdentity.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent) {}

QString SingleInstance::busName() {
    return QString::fromLatin1(AppIdentity::applicationId);
}

QString SingleInstance::objectPath() {
    return QStringLiteral("/org/zelto/Zelto");
}

bool SingleInstance::claim() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return true;
    }
    QDBusConnectionInterface* daemon = bus.interface();
    const auto reply = daemon->registerService(busName(), QDBusConnectionInterface::DontQueueService,
                                               QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        bus.registerObject(objectPath(), this, QDBusConnection::ExportScriptableSlots);
        return true;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(busName(), objectPath(),
                                                       QStringLiteral("org.zelto.Zelto.Application"),
                                                       QStringLiteral("Reopen"));
    bus.call(call, QDBus::Block, 5000);
    return false;
}

void SingleInstance::Reopen() {
    emit reopenRequested();
}
