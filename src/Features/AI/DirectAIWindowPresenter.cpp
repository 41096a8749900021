#include "Features/AI/DirectAIWindowPresenter.h"

#include "Core/Theme/Surfaces.h"
#include "Features/AI/AIService.h"
#include "Features/AI/DirectAIView.h"
#include "Features/AI/DirectAIViewModel.h"
#include "Services/AppConfig.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

DirectAIPanel::DirectAIPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
}

void DirectAIPanel::keyPressEvent(QKeyEvent* event) {
    const bool escape = event->key() == Qt::Key_Escape;
    // Ctrl+W exactly: with any further modifier it is another command.
    const bool closeKey = event->key() == Qt::Key_W &&
                          (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
    if (escape || closeKey) {
        if (requestClose) {
            requestClose();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DirectAIPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible() &&
        closesWhenResigningKey) {
        // Later, so the focus change finishes first.
        QPointer<DirectAIPanel> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->requestClose) {
                self->requestClose();
            }
        });
    }
}

DirectAIWindowPresenter& DirectAIWindowPresenter::shared() {
    static DirectAIWindowPresenter presenter;
    return presenter;
}

void DirectAIWindowPresenter::show() {
    if (!m_panel) {
        m_viewModel = std::make_shared<DirectAIViewModel>(AIService(), AppConfig::targetLanguage());
        auto* panel = new DirectAIPanel();
        panel->setAttribute(Qt::WA_DeleteOnClose, false);
        panel->setMinimumSize(480, 140);
        panel->resize(compactSize);
        zeWindowBackground(panel);
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new DirectAIView(
            m_viewModel, [] { shared().close(); }, panel);
        layout->addWidget(view);
        panel->setFocusProxy(view);
        panel->requestClose = [] {
            shared().close();
        };
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), compactSize);
            frame.moveCenter(screen->availableGeometry().center());
            panel->move(frame.topLeft());
        }
        m_panel = panel;
        m_expanded = false;
        // Delivered later, never inside the change that caused it.
        m_turnsObservation = QObject::connect(
            m_viewModel.get(), &DirectAIViewModel::turnsChanged, panel,
            [this] {
                const bool conversation = m_viewModel && !m_viewModel->turns().isEmpty();
                if (conversation != m_expanded) {
                    m_expanded = conversation;
                    resize(conversation);
                }
            },
            Qt::QueuedConnection);
    }
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    m_panel->setFocus();
}

void DirectAIWindowPresenter::close() {
    if (m_viewModel) {
        m_viewModel->cancel();
    }
    QObject::disconnect(m_turnsObservation);
    if (m_panel) {
        DirectAIPanel* panel = m_panel;
        m_panel = nullptr;
        panel->requestClose = nullptr;
        panel->hide();
        panel->deleteLater();
    }
    m_viewModel.reset();
}

void DirectAIWindowPresenter::resize(bool forConversation) {
    if (!m_panel) {
        return;
    }
    m_panel->closesWhenResigningKey = !forConversation;
    // Grows and shrinks around its centre, wherever the user moved it.
    const QPoint centre = m_panel->geometry().center();
    const QSize size = forConversation ? expandedSize : compactSize;
    m_panel->setMinimumSize(forConversation ? QSize(480, 420) : QSize(480, 140));
    QRect frame(QPoint(), size);
    frame.moveCenter(centre);
    m_panel->setGeometry(frame);
}
