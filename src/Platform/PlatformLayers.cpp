#include "Platform/PlatformLayers.h"

#include "Platform/Autostart/LoginItem.h"
#include "Platform/Clipboard/Pasteboard.h"
#include "Platform/Clipboard/PrimarySelection.h"
#include "Platform/Environment/Environment.h"
#include "Platform/Input/KeyboardInjector.h"
#include "Platform/ScreenGrab/ScreenGrabber.h"
#include "Platform/Windows/ActiveWindow.h"

#include <QCoreApplication>
#include <QCoroDBusPendingCall>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QGuiApplication>

namespace {

std::shared_ptr<Pasteboard> currentPasteboard;
std::shared_ptr<PrimarySelection> currentPrimarySelection;
std::shared_ptr<KeyboardInjector> currentKeyboard;
std::shared_ptr<ActiveWindow> currentActiveWindow;
std::shared_ptr<ScreenGrabber> currentScreenGrabber;
std::shared_ptr<LoginItem> currentLoginItem;

PlatformLayers::Choice currentChoice() {
    return PlatformLayers::choose(PlatformLayers::currentSession());
}

} // namespace

namespace PlatformLayers {

Session session(const QString& qtPlatform) {
    Session result;
    result.qtPlatform = qtPlatform;
    const bool hasDisplay =
        !Environment::value(QStringLiteral("WAYLAND_DISPLAY")).value_or(QString()).isEmpty();
    const bool saysWayland =
        Environment::value(QStringLiteral("XDG_SESSION_TYPE")).value_or(QString()) ==
        QLatin1String("wayland");
    result.wayland = hasDisplay || saysWayland || qtPlatform.startsWith(QLatin1String("wayland"));
    return result;
}

Session currentSession() {
    return session(QGuiApplication::platformName());
}

bool isWaylandSession() {
    return currentSession().wayland;
}

Choice choose(const Session& session) {
    if (session.wayland) {
        return {Choice::Capture::portal, false};
    }
    if (session.qtPlatform == QLatin1String("xcb")) {
        return {Choice::Capture::x11, true};
    }
    return {Choice::Capture::none, false};
}

bool qtHasWaylandPlugin() {
    const QStringList folders = QCoreApplication::libraryPaths();
    for (const QString& folder : folders) {
        const QDir platforms(folder + QStringLiteral("/platforms"));
        if (!platforms.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty()) {
            return true;
        }
    }
    return false;
}

QCoro::Task<PortalScreenshots> portalScreenshots(QDBusConnection bus,
                                                 std::chrono::milliseconds timeout) {
    if (!bus.isConnected()) {
        co_return PortalScreenshots::unknown;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.portal.Screenshot") << QStringLiteral("version");
    const QDBusMessage reply = co_await bus.asyncCall(call, static_cast<int>(timeout.count()));
    if (reply.type() == QDBusMessage::ReplyMessage) {
        co_return PortalScreenshots::offered;
    }
    const QString error = reply.errorName();
    if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        error.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."))) {
        co_return PortalScreenshots::noPortal;
    }
    // A portal without the interface: GDBus answers InvalidArgs ("No such
    // interface"), other servers UnknownInterface or UnknownObject.
    if (error == QLatin1String("org.freedesktop.DBus.Error.InvalidArgs") ||
        error == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
        error == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
        error == QLatin1String("org.freedesktop.DBus.Error.UnknownProperty") ||
        error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
        co_return PortalScreenshots::notOffered;
    }
    co_return PortalScreenshots::unknown;
}

std::shared_ptr<Pasteboard> pasteboard() {
    if (!currentPasteboard) {
        currentPasteboard = makeQtPasteboard();
    }
    return currentPasteboard;
}

std::shared_ptr<PrimarySelection> primarySelection() {
    if (!currentPrimarySelection) {
        const QString platform = currentSession().qtPlatform;
        currentPrimarySelection = platform == QLatin1String("xcb") ? makeX11PrimarySelection()
                                  : platform.startsWith(QLatin1String("wayland"))
                                      ? makeQtPrimarySelection()
                                      : makeNullPrimarySelection();
    }
    return currentPrimarySelection;
}

std::shared_ptr<KeyboardInjector> keyboard() {
    if (!currentKeyboard) {
        currentKeyboard = currentChoice().x11Input ? makeXTestKeyboard() : makeNullKeyboard();
    }
    return currentKeyboard;
}

std::shared_ptr<ActiveWindow> activeWindow() {
    if (!currentActiveWindow) {
        currentActiveWindow =
            currentChoice().x11Input ? makeX11ActiveWindow() : makeNullActiveWindow();
    }
    return currentActiveWindow;
}

std::shared_ptr<ScreenGrabber> screenGrabber() {
    if (!currentScreenGrabber) {
        switch (currentChoice().capture) {
        case Choice::Capture::x11:
            currentScreenGrabber = makeX11ScreenGrabber();
            break;
        case Choice::Capture::portal:
            currentScreenGrabber = makePortalScreenGrabber();
            break;
        case Choice::Capture::none:
            currentScreenGrabber = makeNullScreenGrabber();
            break;
        }
    }
    return currentScreenGrabber;
}

std::shared_ptr<LoginItem> loginItem() {
    if (!currentLoginItem) {
        currentLoginItem = makeXdgAutostartLoginItem();
    }
    return currentLoginItem;
}

void setPasteboard(std::shared_ptr<Pasteboard> layer) {
    currentPasteboard = std::move(layer);
}

void setPrimarySelection(std::shared_ptr<PrimarySelection> layer) {
    currentPrimarySelection = std::move(layer);
}

void setKeyboard(std::shared_ptr<KeyboardInjector> layer) {
    currentKeyboard = std::move(layer);
}

void setActiveWindow(std::shared_ptr<ActiveWindow> layer) {
    currentActiveWindow = std::move(layer);
}

void setScreenGrabber(std::shared_ptr<ScreenGrabber> layer) {
    currentScreenGrabber = std::move(layer);
}

void setLoginItem(std::shared_ptr<LoginItem> layer) {
    currentLoginItem = std::move(layer);
}

} // namespace PlatformLayers
