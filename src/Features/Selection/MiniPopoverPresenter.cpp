#include "Features/Selection/MiniPopoverPresenter.h"

#include "Core/Theme/FloatingPanel.h"
#include "Core/Theme/Theme.h"
#include "Features/Selection/MiniPopoverView.h"
#include "Features/Selection/MiniPopoverViewModel.h"
#include "Features/Translate/TranslationService.h"
#include "Services/AppConfig.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

MiniPopoverPresenter& MiniPopoverPresenter::shared() {
    static MiniPopoverPresenter presenter;
    return presenter;
}

void MiniPopoverPresenter::show(const QString& sourceText) {
    close();

    m_viewModel = std::make_shared<MiniPopoverViewModel>(sourceText, AppConfig::targetLanguage(),
                                                         TranslationService());
    // Unmanaged: a window manager keeps a focused full-screen window above
    // every window it manages, and moves managed windows off the screen with
    // their workspace.
    auto* panel =
        new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                                 Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setFocusPolicy(Qt::NoFocus);
    auto* shape =
        new FloatingPanel(panel, MiniPopoverView::cornerRadius, Theme::isDarkAppearance());
    panel->setFixedSize(shape->windowSize(cardSize));
    auto* view = new MiniPopoverView(
        m_viewModel, [] { shared().close(); }, panel);
    view->setGeometry(shape->faceRect().toRect());
    shape->applyShadow(view);
    // Compositors treat it as what it is: a pop-up beside the pointer.
    panel->winId();
    panel->setAttribute(Qt::WA_X11NetWmWindowTypePopupMenu);

    const QPoint pointer = QCursor::pos();
    QList<QRect> frames;
    QList<QRect> available;
    int primary = -1;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (qsizetype index = 0; index < screens.size(); ++index) {
        frames.append(screens.at(index)->geometry());
        available.append(screens.at(index)->availableGeometry());
        if (screens.at(index) == QGuiApplication::primaryScreen()) {
            primary = static_cast<int>(index);
        }
    }
    const QMargins room = shape->margins();
    panel->move(cardOrigin(pointer, visibleFrame(pointer, frames, available, primary)) -
                QPoint(room.left(), room.top()));

    m_panel = panel;
    m_view = view;
    panel->show();
    panel->raise();
}

void MiniPopoverPresenter::close() {
    if (m_viewModel) {
        m_viewModel->cancel();
        m_viewModel.reset();
    }
    if (m_panel) {
        QWidget* panel = m_panel;
        m_panel = nullptr;
        m_view = nullptr;
        panel->hide();
        panel->deleteLater();
    }
}

MiniPopoverView* MiniPopoverPresenter::view() const {
    return m_view;
}

QPoint MiniPopoverPresenter::cardOrigin(QPoint pointer, const QRect& frame) {
    const int x =
        std::min(frame.x() + frame.width() - 388, std::max(pointer.x() + 12, frame.x() + 8));
    const int y =
        std::max(frame.y() + 33, std::min(pointer.y() + 37, frame.y() + frame.height() - 233));
    return {x, y};
}

QRect MiniPopoverPresenter::visibleFrame(QPoint pointer, const QList<QRect>& screenFrames,
                                         const QList<QRect>& availableFrames, int primaryIndex) {
    for (qsizetype index = 0; index < screenFrames.size(); ++index) {
        if (screenFrames.at(index).contains(pointer) && index < availableFrames.size()) {
            return availableFrames.at(index);
        }
    }
    if (primaryIndex >= 0 && primaryIndex < availableFrames.size()) {
        return availableFrames.at(primaryIndex);
    }
    return {};
}
