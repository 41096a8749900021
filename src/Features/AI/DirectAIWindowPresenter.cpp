#include "Features/AI/DirectAIWindowPresenter.h"

#include "Core/Theme/FloatingPanel.h"
#include "Core/Theme/Theme.h"
#include "Features/AI/AIService.h"
#include "Features/AI/DirectAIView.h"
#include "Features/AI/DirectAIViewModel.h"
#include "Platform/Windows/WorkspacePlacement.h"
#include "Services/AppConfig.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace DirectAIPanelGeometry {

QRect frame(const QPointF& centre, const QSize& size, const QRect& available) {
    const QSize fitted = available.isEmpty() ? size : size.boundedTo(available.size());
    QRect frame(QPoint(static_cast<int>(std::lround(centre.x() - fitted.width() / 2.0)),
                       static_cast<int>(std::lround(centre.y() - fitted.height() / 2.0))),
                fitted);
    if (available.isEmpty()) {
        return frame;
    }
    frame.moveLeft(
        std::clamp(frame.left(), available.left(), available.right() - fitted.width() + 1));
    frame.moveTop(
        std::clamp(frame.top(), available.top(), available.bottom() - fitted.height() + 1));
    return frame;
}

} // namespace DirectAIPanelGeometry

namespace {

// A strip along an edge (or a corner) of the frame that resizes the panel
// through the window manager.
class ResizeGrip : public QWidget {
public:
    ResizeGrip(Qt::Edges edges, QWidget* parent)
        : QWidget(parent)
        , m_edges(edges) {
        setAttribute(Qt::WA_TranslucentBackground);
        const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
        const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
        if (horizontal && vertical) {
            const bool falling =
                edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
            setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
        } else {
            setCursor(horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        }
    }

    Qt::Edges edges() const { return m_edges; }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && window()->windowHandle() != nullptr) {
            window()->windowHandle()->startSystemResize(m_edges);
        }
        event->accept();
    }

private:
    Qt::Edges m_edges;
};

QRect availableArea(const QPoint& centre, const QWidget* panel) {
    QScreen* screen = QGuiApplication::screenAt(centre);
    if (screen == nullptr) {
        screen = panel->screen();
    }
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

} // namespace

DirectAIPanel::DirectAIPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_shape(new FloatingPanel(this, DirectAIView::compactComposerRadius, false)) {
    setObjectName(QStringLiteral("ZeltoChat"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    for (Qt::Edges edges :
         {Qt::Edges(Qt::LeftEdge), Qt::Edges(Qt::RightEdge), Qt::Edges(Qt::TopEdge),
          Qt::Edges(Qt::BottomEdge), Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge | Qt::RightEdge,
          Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge}) {
        auto* grip = new ResizeGrip(edges, this);
        grip->hide();
        m_grips.append(grip);
    }
    m_frameAnimation.setDuration(frameAnimationMilliseconds);
    m_frameAnimation.setEasingCurve(Theme::Motion::easeInEaseOut());
    connect(&m_frameAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) {
                if (m_frameAnimation.state() == QAbstractAnimation::Running) {
                    setFrame(value.toRect());
                }
            });
    connect(&m_frameAnimation, &QVariantAnimation::finished, this, [this] {
        setFrame(m_target);
        const std::function<void()> arrived = std::move(m_arrived);
        m_arrived = {};
        if (arrived) {
            arrived();
        }
    });
    connect(m_shape, &FloatingPanel::faceChanged, this, &DirectAIPanel::layOut);
}

void DirectAIPanel::setContent(QWidget* content) {
    m_content = content;
    content->setParent(this);
    content->lower();
    setFocusProxy(content);
    layOut();
}

QRect DirectAIPanel::frame() const {
    if (m_frameAnimation.state() == QAbstractAnimation::Running) {
        return m_frameAnimation.currentValue().toRect();
    }
    return geometry().marginsRemoved(m_shape->margins());
}

void DirectAIPanel::setFrame(const QRect& frame) {
    setGeometry(frame.marginsAdded(m_shape->margins()));
}

void DirectAIPanel::setMinimumFrameSize(const QSize& size) {
    m_minimumFrame = size;
    setMinimumSize(size.grownBy(m_shape->margins()));
}

void DirectAIPanel::setCastsShadow(bool castsShadow) {
    const QRect kept = frame();
    m_shape->setCastsShadow(castsShadow);
    setMinimumSize(m_minimumFrame.grownBy(m_shape->margins()));
    if (m_frameAnimation.state() != QAbstractAnimation::Running) {
        setFrame(kept);
    }
    update();
}

void DirectAIPanel::animateFrame(const QRect& target, std::function<void()> done) {
    const QRect from = frame();
    m_frameAnimation.stop();
    m_target = target;
    m_arrived = std::move(done);
    m_frameAnimation.setStartValue(from);
    m_frameAnimation.setEndValue(target);
    m_frameAnimation.start();
}

bool DirectAIPanel::isAnimatingFrame() const {
    return m_frameAnimation.state() == QAbstractAnimation::Running;
}

void DirectAIPanel::setResizable(bool resizable) {
    m_resizable = resizable;
    for (QWidget* grip : m_grips) {
        grip->setVisible(resizable);
    }
    layOut();
}

void DirectAIPanel::layOut() {
    const QRect inner = rect().marginsRemoved(m_shape->margins());
    if (m_content != nullptr) {
        m_content->setGeometry(inner);
    }
    // Strips along the edges, squares at the corners.
    const int side = resizeGripWidth;
    const int corner = 2 * resizeGripWidth;
    for (QWidget* widget : m_grips) {
        const Qt::Edges edges = static_cast<ResizeGrip*>(widget)->edges();
        const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
        const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
        const int width = horizontal ? (vertical ? corner : side) : inner.width() - 2 * corner;
        const int height = vertical ? (horizontal ? corner : side) : inner.height() - 2 * corner;
        const int x = edges & Qt::LeftEdge    ? inner.left()
                      : edges & Qt::RightEdge ? inner.right() + 1 - width
                                              : inner.left() + corner;
        const int y = edges & Qt::TopEdge      ? inner.top()
                      : edges & Qt::BottomEdge ? inner.bottom() + 1 - height
                                               : inner.top() + corner;
        widget->setGeometry(x, y, std::max(0, width), std::max(0, height));
        widget->raise();
    }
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
    if (event->type() != QEvent::ActivationChange) {
        return;
    }
    if (isActiveWindow()) {
        m_systemMoving = false;
        return;
    }
    // While the window manager moves the panel it holds the keyboard, and
    // the panel seems to lose the focus until the move ends.
    if (isVisible() && closesWhenResigningKey && !m_systemMoving) {
        // Later, so the focus change finishes first.
        QPointer<DirectAIPanel> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->requestClose) {
                self->requestClose();
            }
        });
    }
}

void DirectAIPanel::mousePressEvent(QMouseEvent* event) {
    // Only presses that no control took reach the panel: its background.
    if (event->button() == Qt::LeftButton && windowHandle() != nullptr) {
        m_systemMoving = windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void DirectAIPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_shape->paintShadow(painter);
}

DirectAIWindowPresenter& DirectAIWindowPresenter::shared() {
    static DirectAIWindowPresenter presenter;
    return presenter;
}

void DirectAIWindowPresenter::show() {
    if (!m_panel) {
        m_viewModel = std::make_shared<DirectAIViewModel>(AIService(), AppConfig::targetLanguage());
        auto* panel = new DirectAIPanel();
        panel->setMinimumFrameSize(compactMinimumSize);
        panel->setContent(new DirectAIView(m_viewModel, [] { shared().close(); }));
        panel->requestClose = [] {
            shared().close();
        };
        QRect frame(QPoint(), compactSize);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            frame.moveCenter(screen->availableGeometry().center());
        }
        panel->setFrame(frame);
        m_panel = panel;
        m_expanded = false;
        settleCompact();
        WorkspacePlacement::showOnAllWorkspaces(panel);
        WorkspacePlacement::keepFloating(panel);
        // Delivered later, never inside the change that caused it.
        m_turnsObservation = QObject::connect(
            m_viewModel.get(), &DirectAIViewModel::turnsChanged, panel,
            [this] {
                const bool conversation = m_viewModel && !m_viewModel->turns().isEmpty();
                if (conversation != m_expanded) {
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
    m_expanded = forConversation;
    DirectAIPanel* panel = m_panel;
    panel->closesWhenResigningKey = !forConversation;
    // Read now: a panel keeps the shadow of the appearance it was resized in.
    panel->setCastsShadow(forConversation && Theme::isDarkAppearance());
    panel->setResizable(false);

    // Grows and shrinks around its centre, wherever the user moved it, but
    // stays on its screen: a composer below the screen's edge could not be
    // reached, nor the panel dragged back.
    const QRect current = panel->frame();
    const QPointF centre = QRectF(current).center();
    const QRect area = availableArea(current.center(), panel);
    const QRect target =
        DirectAIPanelGeometry::frame(centre, forConversation ? expandedSize : compactSize, area);
    // The frame passes through sizes below the expanded minimum on its way.
    panel->setMinimumFrameSize(compactMinimumSize);
    if (forConversation) {
        panel->shape()->setFaceInsets(QMargins());
        panel->shape()->setRadius(expandedRadius);
        panel->animateFrame(target, [this, area] {
            if (m_panel) {
                m_panel->setMinimumFrameSize(area.isEmpty()
                                                 ? expandedMinimumSize
                                                 : expandedMinimumSize.boundedTo(area.size()));
                m_panel->setResizable(true);
            }
        });
    } else {
        panel->animateFrame(target, [this] { settleCompact(); });
    }
}

void DirectAIWindowPresenter::settleCompact() {
    if (!m_panel) {
        return;
    }
    // Only the floating composer shows: where nothing can be translucent the
    // panel is cut to it.
    FloatingPanel* shape = m_panel->shape();
    shape->setRadius(DirectAIView::compactComposerRadius);
    const QRect inner = m_panel->rect().marginsRemoved(shape->margins());
    const QRect composer = DirectAIView::compactComposerRect(inner.size());
    shape->setFaceInsets(QMargins(composer.left(), composer.top(),
                                  inner.width() - composer.right() - 1,
                                  inner.height() - composer.bottom() - 1));
}
