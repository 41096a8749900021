#include "Features/Translate/InputTranslatePresenter.h"

#include "Core/Theme/Surfaces.h"
#include "Features/Translate/InputTranslateView.h"
#include "Features/Translate/InputTranslateViewModel.h"
#include "Features/Translate/TranslationService.h"
#include "Platform/Windows/WindowActivation.h"

#include <QGuiApplication>
#include <QScreen>

InputTranslatePresenter& InputTranslatePresenter::shared() {
    static InputTranslatePresenter presenter;
    return presenter;
}

void InputTranslatePresenter::show(const QString& initialText) {
    if (m_window) {
        WindowActivation::bringToFront(m_window);
        m_window->focusInput();
        return;
    }
    auto viewModel = std::make_shared<InputTranslateViewModel>(initialText, TranslationService());
    auto* window = new InputTranslateView(viewModel, [] { shared().close(); });
    // Titled (the title itself is not set), closable and resizable, without
    // a minimise button.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                           Qt::WindowCloseButtonHint);
    window->resize(760, 490);
    window->setMinimumSize(620, 400);
    zeWindowBackground(window);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), window->size());
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    m_window = window;
    window->show();
    window->raise();
    window->activateWindow();
    if (!initialText.isEmpty()) {
        viewModel->translate();
    }
}

void InputTranslatePresenter::close() {
    if (m_window) {
        InputTranslateView* window = m_window;
        m_window = nullptr;
        window->viewModel().cancel();
        window->hide();
        window->deleteLater();
    }
}
