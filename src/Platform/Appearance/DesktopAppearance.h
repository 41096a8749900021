#pragma once

#include "Platform/Appearance/SystemAppearance.h"

#include <QDBusConnection>
#include <QString>
#include <QVariant>

#include <optional>

class QDBusPendingCallWatcher;
class QDBusVariant;

// The desktop's appearance as the settings portal publishes it
// (org.freedesktop.portal.Settings): the colour scheme and contrast of
// org.freedesktop.appearance, and Reduce Motion from its reduced-motion key,
// else GNOME's enable-animations, else KDE's animation speed. High contrast
// stands for Reduce Transparency (the desktops have no setting of that
// name). Until the portal answers, and without a portal, everything reads
// as the defaults. Compositing comes from the X11 display.
class DesktopAppearance final : public SystemAppearance {
    Q_OBJECT

public:
    static inline const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");

    explicit DesktopAppearance(const QDBusConnection& bus, const QString& service = portalService,
                               QObject* parent = nullptr);

    SystemColorScheme colorScheme() const override;
    bool reduceMotion() const override;
    bool reduceTransparency() const override;
    bool hasCompositor() const override;
    bool canBlurBehindWindows() const override;
    void blurBehind(QWidget* window) override;

    // The first answer of the portal (or its failure) has arrived.
    bool hasReadSettings() const { return m_hasRead; }

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void readAllFinished(QDBusPendingCallWatcher* watcher);
    // Takes one setting; true when it is one we follow.
    bool take(const QString& group, const QString& key, const QVariant& value);

    QDBusConnection m_bus;
    QString m_service;
    bool m_hasRead = false;
    std::optional<uint> m_colorScheme;
    std::optional<uint> m_contrast;
    std::optional<uint> m_reducedMotion;
    std::optional<bool> m_gnomeAnimations;
    std::optional<double> m_kdeAnimationFactor;
};
