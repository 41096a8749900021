#include "Platform/Appearance/DesktopAppearance.h"

#include "Platform/Appearance/X11Compositor.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QStringList>

namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString gnomeInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kdeGlobalsGroup = QStringLiteral("org.kde.kdeglobals.KDE");

// Portals wrap values in variants, sometimes twice.
QVariant unwrapped(QVariant value) {
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = qvariant_cast<QDBusVariant>(value).variant();
    }
    return value;
}

std::optional<uint> unsignedValue(const QVariant& value) {
    bool ok = false;
    const uint number = value.toUInt(&ok);
    return ok ? std::optional<uint>(number) : std::nullopt;
}

std::optional<bool> booleanValue(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<bool>()) {
        return value.toBool();
    }
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true")) {
        return true;
    }
    if (text == QLatin1String("false")) {
        return false;
    }
    return std::nullopt;
}

std::optional<double> doubleValue(const QVariant& value) {
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    if (ok) {
        return number;
    }
    const double direct = value.toDouble(&ok);
    return ok ? std::optional<double>(direct) : std::nullopt;
}

} // namespace

DesktopAppearance::DesktopAppearance(const QDBusConnection& bus, const QString& service,
                                     QObject* parent)
    : SystemAppearance(parent)
    , m_bus(bus)
    , m_service(service) {
    if (!m_bus.isConnected()) {
        m_hasRead = true;
        return;
    }
    m_bus.connect(m_service, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(settingChanged(QString, QString, QDBusVariant)));

    QDBusMessage call = QDBusMessage::createMethodCall(m_service, portalPath, settingsInterface,
                                                       QStringLiteral("ReadAll"));
    call << QStringList{appearanceGroup, gnomeInterfaceGroup, kdeGlobalsGroup};
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DesktopAppearance::readAllFinished);
}

void DesktopAppearance::readAllFinished(QDBusPendingCallWatcher* watcher) {
    watcher->deleteLater();
    m_hasRead = true;
    const QDBusMessage reply = watcher->reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // No portal, or one without settings: keep the defaults.
        emit changed();
        return;
    }
    const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a{sa{sv}}")) {
        emit changed();
        return;
    }
    argument.beginMap();
    while (!argument.atEnd()) {
        QString group;
        QVariantMap values;
        argument.beginMapEntry();
        argument >> group >> values;
        argument.endMapEntry();
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            take(group, it.key(), unwrapped(it.value()));
        }
    }
    argument.endMap();
    emit changed();
}

void DesktopAppearance::settingChanged(const QString& group, const QString& key,
                                       const QDBusVariant& value) {
    if (take(group, key, unwrapped(value.variant()))) {
        emit changed();
    }
}

bool DesktopAppearance::take(const QString& group, const QString& key, const QVariant& value) {
    if (group == appearanceGroup) {
        if (key == QLatin1String("color-scheme")) {
            m_colorScheme = unsignedValue(value);
            return true;
        }
        if (key == QLatin1String("contrast")) {
            m_contrast = unsignedValue(value);
            return true;
        }
        if (key == QLatin1String("reduced-motion")) {
            m_reducedMotion = unsignedValue(value);
            return true;
        }
    } else if (group == gnomeInterfaceGroup && key == QLatin1String("enable-animations")) {
        m_gnomeAnimations = booleanValue(value);
        return true;
    } else if (group == kdeGlobalsGroup && key == QLatin1String("AnimationDurationFactor")) {
        m_kdeAnimationFactor = doubleValue(value);
        return true;
    }
    return false;
}

SystemColorScheme DesktopAppearance::colorScheme() const {
    switch (m_colorScheme.value_or(0)) {
    case 1:
        return SystemColorScheme::dark;
    case 2:
        return SystemColorScheme::light;
    default:
        return SystemColorScheme::noPreference;
    }
}

bool DesktopAppearance::reduceMotion() const {
    if (m_reducedMotion) {
        return *m_reducedMotion == 1;
    }
    if (m_gnomeAnimations) {
        return !*m_gnomeAnimations;
    }
    if (m_kdeAnimationFactor) {
        return *m_kdeAnimationFactor <= 0.0;
    }
    return false;
}

bool DesktopAppearance::reduceTransparency() const {
    return m_contrast.value_or(0) == 1;
}

bool DesktopAppearance::hasCompositor() const {
    return X11Compositor::windowsAreComposited();
}

bool DesktopAppearance::canBlurBehindWindows() const {
    return X11Compositor::probe().blurBehind;
}

void DesktopAppearance::blurBehind(QWidget* window) {
    if (canBlurBehindWindows()) {
        X11Compositor::setBlurBehind(window, true);
    }
}
