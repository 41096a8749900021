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

SingleInstance::Claim SingleInstance::claim(const QString& action) {
    if (!m_bus.isConnected()) {
        return Claim::claimed;
    }
    // The object is there before the name: a second launch that finds the
    // name must find what answers under it too.
    m_bus.registerObject(objectPath(), this, QDBusConnection::ExportScriptableSlots);
    QDBusConnectionInterface* daemon = m_bus.interface();
    const auto reply = daemon->registerService(m_name, QDBusConnectionInterface::DontQueueService,
                                               QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        return Claim::claimed;
    }
    m_bus.unregisterObject(objectPath());
    QDBusMessage call = QDBusMessage::createMethodCall(
        m_name, objectPath(), QStringLiteral("org.zelto.Zelto.Application"),
        action.isEmpty() ? QStringLiteral("Reopen") : QStringLiteral("Run"));
    if (!action.isEmpty()) {
        call << action;
    }
    // Keeps delivering events while waiting, so the answer also arrives when
    // the running instance lives in this same process (the tests).
    const QDBusMessage answer = m_bus.call(call, QDBus::BlockWithGui, 5000);
    if (!action.isEmpty() && answer.type() == QDBusMessage::ErrorMessage) {
        m_handOverError =
            answer.errorMessage().isEmpty() ? answer.errorName() : answer.errorMessage();
        return Claim::notHandedOver;
    }
    return Claim::handedOver;
}

void SingleInstance::Reopen() {
    emit reopenRequested();
}

void SingleInstance::Run(const QString& action) {
    emit runRequested(action);
}
