#include "Platform/SingleInstance/SingleInstance.h"

#include "Core/AppIdentity.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

SingleInstance::SingleInstance(QObject* parent)
    : SingleInstance(QDBusConnection::sessionBus(), busName(), parent) {
}

SingleInstance::SingleInstance(const QDBusConnection& bus, const QString& name, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_name(name) {
}

QString SingleInstance::busName() {
    return QString::fromLatin1(AppIdentity::applicationId);
}

QString SingleInstance::objectPath() {
    return QStringLiteral("/org/zelto/Zelto");
}

bool SingleInstance::claim() {
    if (!m_bus.isConnected()) {
        return true;
    }
    QDBusConnectionInterface* daemon = m_bus.interface();
    const auto reply = daemon->registerService(m_name, QDBusConnectionInterface::DontQueueService,
                                               QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        return true;
    }
    if (reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_bus.registerObject(objectPath(), this, QDBusConnection::ExportScriptableSlots);
        return true;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        m_name, objectPath(), QStringLiteral("org.zelto.Zelto.Application"),
        QStringLiteral("Reopen"));
    // Keeps delivering events while waiting, so the answer also arrives when
    // the running instance lives in this same process (the tests).
    m_bus.call(call, QDBus::BlockWithGui, 5000);
    return false;
}

void SingleInstance::Reopen() {
    emit reopenRequested();
}
