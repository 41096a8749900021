#include "Features/Selection/MiniPopoverPresenter.h"

#include "Core/Theme/Surfaces.h"
#include "Features/Selection/MiniPopoverView.h"
#include "Features/Selection/MiniPopoverViewModel.h"
#include "Features/Translate/TranslationService.h"
#include "Services/AppConfig.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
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
    auto* panel = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint |
                                           Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->resize(cardSize);
    zeWindowBackground(panel);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MiniPopoverView(
        m_viewModel, [] { shared().close(); }, panel));
    layout->addStretch();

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
    panel->move(cardOrigin(pointer, visibleFrame(pointer, frames, available, primary)));

    m_panel = panel;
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
        panel->hide();
        panel->deleteLater();
    }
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
