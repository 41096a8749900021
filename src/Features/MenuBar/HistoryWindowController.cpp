#include "Features/MenuBar/HistoryWindowController.h"

#include "Core/Theme/Surfaces.h"
#include "Features/History/HistoryStore.h"
#include "Features/History/HistoryView.h"
#include "Platform/Windows/WindowActivation.h"

#include <QGuiApplication>
#include <QScreen>

HistoryWindowController& HistoryWindowController::shared() {
    static HistoryWindowController controller;
    return controller;
}

void HistoryWindowController::show() {
    if (!m_window) {
        auto* window = new HistoryView(HistoryStore::shared());
        window->setWindowTitle(QStringLiteral("历史记录"));
        window->resize(800, 550);
        window->setMinimumSize(660, 460);
        zeWindowBackground(window);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), window->size());
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
        m_window = window;
    }
    WindowActivation::bringToFront(m_window);
}
