#include "Features/CommandPalette/CommandPalettePresenter.h"

#include "Core/Theme/FloatingPanel.h"
#include "Core/Theme/Theme.h"
#include "Features/CommandPalette/CommandItem.h"
#include "Features/CommandPalette/CommandPaletteView.h"
#include "Features/CommandPalette/CommandPaletteViewModel.h"
#include "Platform/Windows/WorkspacePlacement.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

CommandPalettePanel::CommandPalettePanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("命令面板"));
}

void CommandPalettePanel::askToClose() {
    if (requestClose) {
        requestClose();
    }
}

void CommandPalettePanel::keyPressEvent(QKeyEvent* event) {
    // Consumed whether or not anyone listens.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        askToClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CommandPalettePanel::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowDeactivate && isVisible()) {
        askToClose();
    }
    return handled;
}

CommandPalettePresenter& CommandPalettePresenter::shared() {
    static CommandPalettePresenter instance;
    return instance;
}

void CommandPalettePresenter::show(AppState& appState) {
    if (QPointer<CommandPalettePanel> held = m_window) {
        m_window = nullptr;
        const bool wasVisible = held->isVisible();
        held->hide();
        held->deleteLater();
        if (wasVisible) {
            return;
        }
    }

    QPointer<CommandPalettePresenter> self(this);
    auto dismiss = [self] {
        if (self) {
            self->close();
        }
    };
    auto viewModel =
        std::make_shared<CommandPaletteViewModel>(CommandItem::defaultItems(appState), dismiss);

    auto* panel = new CommandPalettePanel;
    // The shadow is decided now: a change of appearance shows at the next opening.
    auto* shape =
        new FloatingPanel(panel, CommandPaletteView::cornerRadius, Theme::isDarkAppearance());
    auto* view = new CommandPaletteView(viewModel, panel);
    panel->resize(shape->windowSize(QSize(CommandPaletteView::width, CommandPaletteView::height)));
    view->setGeometry(shape->faceRect().toRect());
    shape->applyShadow(view);
    panel->requestClose = dismiss;
    WorkspacePlacement::showOnAllWorkspaces(panel);
    WorkspacePlacement::keepFloating(panel);

    // The screen the user works on: the one under the pointer.
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen != nullptr) {
        QRect frame(QPoint(), panel->size());
        frame.moveCenter(screen->availableGeometry().center());
        panel->move(frame.topLeft());
    }
    m_window = panel;
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void CommandPalettePresenter::close() {
    if (QPointer<CommandPalettePanel> held = m_window) {
        m_window = nullptr;
        held->hide();
        // Later: the view model that asked may still be on the stack.
        held->deleteLater();
    }
}
