#include "Features/Result/ResultPanelMotion.h"

#include "Core/Theme/SelectableText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

using ResultPanelRules::Anchor;
using ResultPanelRules::Edge;
using ResultPanelRules::Piece;

namespace {

const QString ghostName = QStringLiteral("transition-ghost");

QPointF anchorPoint(const QRectF& rect, Anchor anchor, Qt::LayoutDirection direction) {
    switch (anchor) {
    case Anchor::top:
        return {rect.center().x(), rect.top()};
    case Anchor::bottom:
        return {rect.center().x(), rect.bottom()};
    case Anchor::leading:
        return {direction == Qt::RightToLeft ? rect.right() : rect.left(), rect.center().y()};
    case Anchor::centre:
        break;
    }
    return rect.center();
}

double clamp01(double value) {
    return std::clamp(value, 0.0, 1.0);
}

double scaleAt(const ResultPanelRules::Transition& transition, double progress) {
    return transition.scale + (1.0 - transition.scale) * progress;
}

double shiftAt(const ResultPanelRules::Transition& transition, double progress) {
    return transition.shift * (1.0 - progress);
}

// A picture of a piece that has already gone from the layout, fading out
// where the piece was, so the piece that takes its place does not wait.
class Ghost : public QWidget {
public:
    Ghost(QWidget* piece, const ResultPanelRules::Transition& transition,
          const ResultPanelRules::Animation& animation)
        : QWidget(piece->parentWidget())
        , m_pixmap(piece->grab())
        , m_transition(transition) {
        setObjectName(ghostName);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(piece->geometry());
        connect(&m_progress, &SpringAnimation::valueChanged, this, [this] {
            update();
            if (!m_progress.isRunning()) {
                deleteLater();
            }
        });
        raise();
        show();
        m_progress.animateTo(0.0, animation.curve, animation.milliseconds);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const double progress = m_progress.value();
        painter.setOpacity(m_transition.fades ? clamp01(progress) : 1.0);
        const double scale = scaleAt(m_transition, progress);
        const QPointF pivot = anchorPoint(QRectF(rect()), m_transition.anchor, layoutDirection());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(0, shiftAt(m_transition, progress));
        painter.translate(pivot);
        painter.scale(scale, scale);
        painter.translate(-pivot);
        painter.drawPixmap(0, 0, m_pixmap);
    }

private:
    QPixmap m_pixmap;
    ResultPanelRules::Transition m_transition;
    SpringAnimation m_progress{1.0};
};

} // namespace

// --- TransitionSlot --------------------------------------------------------

TransitionSlot::TransitionSlot(QWidget* piece, Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent)
    , m_piece(piece)
    , m_orientation(orientation) {
    piece->setParent(this);
    piece->show();
    const QSizePolicy policy = piece->sizePolicy();
    if (orientation == Qt::Vertical) {
        setSizePolicy(policy.horizontalPolicy(), QSizePolicy::Fixed);
    } else {
        setSizePolicy(QSizePolicy::Fixed, policy.verticalPolicy());
    }
}

void TransitionSlot::setExtent(double extent) {
    extent = clamp01(extent);
    if (extent != m_extent) {
        m_extent = extent;
        updateGeometry();
        placePiece();
    }
}

void TransitionSlot::setOffset(double fraction) {
    if (fraction != m_offset) {
        m_offset = fraction;
        placePiece();
    }
}

QSize TransitionSlot::pieceSize(int width) const {
    if (m_orientation == Qt::Horizontal) {
        return m_piece->sizeHint()
            .expandedTo(m_piece->minimumSize())
            .boundedTo(m_piece->maximumSize());
    }
    const int height = m_piece->hasHeightForWidth() ? m_piece->heightForWidth(width)
                                                    : m_piece->sizeHint().height();
    return {width, std::clamp(height, m_piece->minimumHeight(), m_piece->maximumHeight())};
}

QSize TransitionSlot::sizeHint() const {
    if (m_orientation == Qt::Horizontal) {
        const QSize size = pieceSize(0);
        return {static_cast<int>(std::lround(size.width() * m_extent)), size.height()};
    }
    const int width = this->width() > 0 ? this->width() : m_piece->sizeHint().width();
    const QSize size = pieceSize(width);
    return {m_piece->sizeHint().width(), static_cast<int>(std::lround(size.height() * m_extent))};
}

QSize TransitionSlot::minimumSizeHint() const {
    const QSize hint = sizeHint();
    if (m_orientation == Qt::Horizontal) {
        return hint;
    }
    return {m_piece->minimumSizeHint().width(), hint.height()};
}

bool TransitionSlot::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        // The piece's own size changed (a growing answer).
        updateGeometry();
        placePiece();
        return true;
    }
    return QWidget::event(event);
}

void TransitionSlot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePiece();
}

void TransitionSlot::placePiece() {
    if (m_orientation == Qt::Horizontal) {
        const QSize size = pieceSize(0);
        const int x =
            (width() - size.width()) / 2 + static_cast<int>(std::lround(m_offset * size.width()));
        m_piece->setGeometry(x, (height() - size.height()) / 2, size.width(), size.height());
        return;
    }
    const QSize size = pieceSize(width());
    m_piece->setGeometry(0, static_cast<int>(std::lround(m_offset * size.height())), width(),
                         size.height());
}

namespace ResultPanelMotion {

// --- TransitionEffect ------------------------------------------------------

TransitionEffect::TransitionEffect(QObject* parent)
    : QGraphicsEffect(parent) {
}

void TransitionEffect::setState(double opacity, double scale, Anchor anchor, double shift) {
    if (opacity == m_opacity && scale == m_scale && anchor == m_anchor && shift == m_shift) {
        return;
    }
    const bool moved = shift != m_shift;
    m_opacity = opacity;
    m_scale = scale;
    m_anchor = anchor;
    m_shift = shift;
    if (moved) {
        updateBoundingRect();
    }
    update();
}

QRectF TransitionEffect::boundingRectFor(const QRectF& sourceRect) const {
    return sourceRect.united(sourceRect.translated(0, m_shift));
}

void TransitionEffect::draw(QPainter* painter) {
    if (m_opacity <= 0.0) {
        return;
    }
    if (m_opacity >= 1.0 && m_scale == 1.0 && m_shift == 0.0) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    const QPointF pivot = anchorPoint(bounds, m_anchor, QGuiApplication::layoutDirection());
    painter->save();
    painter->setOpacity(painter->opacity() * std::min(1.0, m_opacity));
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(0, m_shift);
    painter->translate(pivot);
    painter->scale(m_scale, m_scale);
    painter->translate(-pivot);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

// --- Presence --------------------------------------------------------------

Presence::Presence(QWidget* piece)
    : QObject(piece)
    , m_piece(piece)
    , m_slot(dynamic_cast<TransitionSlot*>(piece->parentWidget())) {
    m_present = !host()->isHidden();
    m_progress.setValue(m_present ? 1.0 : 0.0);
    connect(&m_progress, &SpringAnimation::valueChanged, this, [this](double value) {
        apply(value);
        if (!m_progress.isRunning()) {
            settle();
        }
    });
}

QWidget* Presence::host() const {
    return m_slot ? static_cast<QWidget*>(m_slot) : m_piece;
}

void Presence::set(bool present, const ResultPanelRules::Transition& transition,
                   const ResultPanelRules::Animation& animation, bool leavesInPlace) {
    QWidget* shown = host();
    // A piece whose surroundings are not on screen (yet) has nothing to show.
    const QWidget* around = shown->parentWidget();
    const bool animate = around && around->isVisible() && animation.milliseconds > 0;
    m_transition = transition;
    m_animation = animation;
    if (!animate) {
        m_present = present;
        m_progress.setValue(present ? 1.0 : 0.0);
        apply(m_progress.value());
        shown->setVisible(present);
        settle();
        return;
    }
    if (present == m_present && (!present || !shown->isHidden())) {
        return;
    }
    m_present = present;
    if (present) {
        if (shown->isHidden()) {
            m_progress.setValue(0.0);
            apply(0.0);
            shown->show();
        }
    } else {
        if (shown->isHidden()) {
            settle();
            return;
        }
        if (!m_slot && !leavesInPlace) {
            leaveAsGhost();
            return;
        }
    }
    if (!m_effect) {
        m_effect = new TransitionEffect;
        m_piece->setGraphicsEffect(m_effect);
        apply(m_progress.value());
    }
    m_progress.animateTo(present ? 1.0 : 0.0, animation.curve, animation.milliseconds);
    if (!m_progress.isRunning()) {
        // Already there: a piece taken back before it had begun to move.
        settle();
    }
}

void Presence::apply(double progress) {
    if (m_effect) {
        m_effect->setState(m_transition.fades ? clamp01(progress) : 1.0,
                           scaleAt(m_transition, progress), m_transition.anchor,
                           shiftAt(m_transition, progress));
    }
    if (m_slot) {
        m_slot->setExtent(progress);
        const double rest = 1.0 - clamp01(progress);
        switch (m_transition.moves) {
        case Edge::top:
            m_slot->setOffset(-rest);
            break;
        case Edge::bottom:
            m_slot->setOffset(rest);
            break;
        case Edge::none:
            m_slot->setOffset(0.0);
            break;
        }
    }
}

void Presence::settle() {
    if (m_progress.isRunning()) {
        return;
    }
    if (m_effect) {
        // The effect costs a redirected paint on every frame.
        m_piece->setGraphicsEffect(nullptr);
    }
    if (!m_present && m_progress.value() == 0.0) {
        host()->hide();
        if (m_slot) {
            m_slot->setExtent(1.0);
            m_slot->setOffset(0.0);
        }
        if (onGone) {
            onGone();
        }
    }
}

void Presence::leaveAsGhost() {
    new Ghost(m_piece, m_transition, m_animation);
    m_progress.setValue(0.0);
    settle();
}

// --- the free functions ----------------------------------------------------

Presence* presenceOf(const QWidget* piece) {
    for (QObject* child : piece->children()) {
        if (auto* presence = dynamic_cast<Presence*>(child)) {
            return presence;
        }
    }
    return nullptr;
}

bool isPresent(const QWidget* piece) {
    const Presence* presence = presenceOf(piece);
    if (presence) {
        return presence->isPresent();
    }
    const auto* slot = dynamic_cast<const TransitionSlot*>(piece->parentWidget());
    return !(slot ? static_cast<const QWidget*>(slot) : piece)->isHidden();
}

void present(QWidget* piece, bool present, Piece kind, bool reduceMotion) {
    // The note and the loader sit where nothing else goes.
    const bool leavesInPlace = kind == Piece::generatingNote || kind == Piece::translateLoader;
    ResultPanelMotion::present(piece, present, ResultPanelRules::transition(kind, reduceMotion),
                               ResultPanelRules::pieceAnimation(kind, reduceMotion), leavesInPlace);
}

void present(QWidget* piece, bool present, const ResultPanelRules::Transition& transition,
             const ResultPanelRules::Animation& animation, bool leavesInPlace) {
    Presence* presence = presenceOf(piece);
    if (!presence) {
        presence = new Presence(piece);
    }
    presence->set(present, transition, animation, leavesInPlace);
}

void fadeOutCopy(QWidget* piece, Piece kind, bool reduceMotion) {
    if (piece->isVisible()) {
        new Ghost(piece, ResultPanelRules::transition(kind, reduceMotion),
                  ResultPanelRules::pieceAnimation(kind, reduceMotion));
    }
}

bool isMoving(const QWidget* root) {
    for (QObject* object : root->findChildren<QObject*>()) {
        if (const auto* presence = dynamic_cast<const Presence*>(object)) {
            if (presence->isRunning()) {
                return true;
            }
        } else if (object->objectName() == ghostName) {
            return true;
        }
    }
    return false;
}

bool isSettled(const QWidget* root) {
    if (isMoving(root)) {
        return false;
    }
    const QList<SelectableText*> texts = root->findChildren<SelectableText*>();
    return std::none_of(texts.begin(), texts.end(),
                        [](const SelectableText* text) { return text->isFading(); });
}

} // namespace ResultPanelMotion

// --- ColumnScroller --------------------------------------------------------

ColumnScroller::ColumnScroller(QScrollArea* area, QWidget* column, QWidget* anchor)
    : QObject(area)
    , m_area(area)
    , m_column(column)
    , m_anchor(anchor) {
    m_follow.setInterval(16);
    connect(&m_follow, &QTimer::timeout, this, &ColumnScroller::follow);
    QScrollBar* bar = m_area->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (m_scrolling || (m_animation && m_animation->state() == QAbstractAnimation::Running)) {
            return;
        }
        m_leftEnd = value < bar->maximum();
    });
}

void ColumnScroller::scrollToEnd(bool animated) {
    m_animated = m_animated || animated;
    if (m_queued) {
        return;
    }
    m_queued = true;
    QTimer::singleShot(0, this, [this] {
        const bool animate = m_animated && !Theme::reduceMotion();
        m_queued = false;
        m_animated = false;
        QScrollBar* bar = m_area->verticalScrollBar();
        const int target = endTarget();
        if (m_animation) {
            m_animation->stop();
        }
        m_leftEnd = false;
        if (animate && target != bar->value()) {
            auto* animation = new QPropertyAnimation(bar, "value", this);
            animation->setStartValue(bar->value());
            animation->setEndValue(target);
            animation->setEasingCurve(Theme::Motion::content.easingCurve());
            animation->setDuration(Theme::Motion::content.durationMilliseconds());
            m_animation = animation;
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        } else {
            m_scrolling = true;
            bar->setValue(target);
            m_scrolling = false;
        }
        if (ResultPanelMotion::isMoving(m_column)) {
            m_follow.start();
        }
    });
}

int ColumnScroller::endTarget() {
    // Lay the column out at its new height now: the scroll view would
    // only grow it on a later turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (m_column->layout() != nullptr) {
        m_column->layout()->activate();
    }
    const QSize viewport = m_area->viewport()->size();
    m_scrolling = true;
    m_column->resize(viewport.width(), std::max(viewport.height(), m_column->sizeHint().height()));
    m_scrolling = false;
    const int anchorBottom = m_anchor->geometry().bottom() + 1;
    return std::clamp(anchorBottom - viewport.height(), 0, m_area->verticalScrollBar()->maximum());
}

void ColumnScroller::follow() {
    // A piece that is still opening pushes the end further down.
    const int target = endTarget();
    if (m_animation) {
        m_animation->setEndValue(target);
    } else {
        m_scrolling = true;
        m_area->verticalScrollBar()->setValue(target);
        m_scrolling = false;
    }
    if (!ResultPanelMotion::isMoving(m_column)) {
        m_follow.stop();
    }
}
