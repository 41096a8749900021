#include "Features/Settings/SettingsWindowController.h"

#include "Core/Theme/Surfaces.h"
#include "Features/Settings/SettingsView.h"
#include "Platform/Windows/WindowActivation.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

void centreOnScreen(QWidget* window) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

} // namespace

SettingsWindowController& SettingsWindowController::shared() {
    static SettingsWindowController controller;
    return controller;
}

void SettingsWindowController::show() {
    if (!m_window) {
        auto* window = new SettingsView();
        window->setWindowTitle(QStringLiteral("Zelto 设置"));
        window->resize(820, 660);
        zeWindowBackground(window);
        centreOnScreen(window);
        m_window = window;
    }
    WindowActivation::bringToFront(m_window);
}

void SettingsWindowController::hide() {
    if (m_window) {
        m_window->hide();
    }
}
