#include "Platform/PlatformLayers.h"

#include "Platform/Autostart/LoginItem.h"
#include "Platform/Clipboard/Pasteboard.h"
#include "Platform/Clipboard/PrimarySelection.h"
#include "Platform/Input/KeyboardInjector.h"
#include "Platform/ScreenGrab/ScreenGrabber.h"
#include "Platform/Windows/ActiveWindow.h"

#include <QGuiApplication>

namespace {

std::shared_ptr<Pasteboard> currentPasteboard;
std::shared_ptr<PrimarySelection> currentPrimarySelection;
std::shared_ptr<KeyboardInjector> currentKeyboard;
std::shared_ptr<ActiveWindow> currentActiveWindow;
std::shared_ptr<ScreenGrabber> currentScreenGrabber;
std::shared_ptr<LoginItem> currentLoginItem;

bool onX11() {
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

} // namespace

namespace PlatformLayers {

std::shared_ptr<Pasteboard> pasteboard() {
    if (!currentPasteboard) {
        currentPasteboard = makeQtPasteboard();
    }
    return currentPasteboard;
}

std::shared_ptr<PrimarySelection> primarySelection() {
    if (!currentPrimarySelection) {
        currentPrimarySelection = onX11()       ? makeX11PrimarySelection()
                                  : onWayland() ? makeQtPrimarySelection()
                                                : makeNullPrimarySelection();
    }
    return currentPrimarySelection;
}

std::shared_ptr<KeyboardInjector> keyboard() {
    if (!currentKeyboard) {
        currentKeyboard = onX11() ? makeXTestKeyboard() : makeNullKeyboard();
    }
    return currentKeyboard;
}

std::shared_ptr<ActiveWindow> activeWindow() {
    if (!currentActiveWindow) {
        currentActiveWindow = onX11() ? makeX11ActiveWindow() : makeNullActiveWindow();
    }
    return currentActiveWindow;
}

std::shared_ptr<ScreenGrabber> screenGrabber() {
    if (!currentScreenGrabber) {
        currentScreenGrabber = onX11()       ? makeX11ScreenGrabber()
                               : onWayland() ? makePortalScreenGrabber()
                                             : makeNullScreenGrabber();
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
