#include "Features/CommandPalette/CommandPalettePresenter.h"

#include "Core/Theme/Theme.h"
#include "Features/CommandPalette/CommandItem.h"
#include "Features/CommandPalette/CommandPaletteView.h"
#include "Features/CommandPalette/CommandPaletteViewModel.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

CommandPalettePresenter& CommandPalettePresenter::shared() {
    static CommandPalettePresenter instance;
    return instance;
}

void CommandPalettePresenter::show(AppState& appState) {
    if (QPointer<QWidget> held = m_window) {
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

    auto* panel =
        new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowTitle(QStringLiteral("命令面板"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new CommandPaletteView(viewModel, panel);
    layout->addWidget(view);
    panel->resize(CommandPaletteView::width, CommandPaletteView::height);
    panel->installEventFilter(this);

    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        const QRect area = screen->availableGeometry();
        panel->move(area.center() - QPoint(panel->width() / 2, panel->height() / 2));
    }
    m_window = panel;
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void CommandPalettePresenter::close() {
    if (QPointer<QWidget> held = m_window) {
        m_window = nullptr;
        held->hide();
        // Later: the view model that asked may still be on the stack.
        held->deleteLater();
    }
}

bool CommandPalettePresenter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::WindowDeactivate && m_window->isVisible()) {
        close();
    }
    return QObject::eventFilter(watched, event);
}
