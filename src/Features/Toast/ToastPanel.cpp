#include "Features/Toast/ToastPanel.h"

#include "Core/Theme/FloatingPanel.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEAnimatedIcon.h"
#include "Features/Toast/ToastWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int iconSize = 15;
constexpr int spacing = 9;
constexpr int horizontalPadding = 16;
// Above and below the text once it needs more than the panel's height.
constexpr int verticalPadding = 10;
constexpr double cornerRadius = 12.0;

// The notice's face: the window backdrop inside the rounded rectangle.
class ToastContent : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        Surfaces::paintWindowBackground(painter, QRectF(rect()), this, cornerRadius);
    }
};

} // namespace

ToastPanel::ToastPanel(const QString& message, const QString& symbol, int maxContentWidth)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus)
    , m_shape(new FloatingPanel(this, cornerRadius, Theme::isDarkAppearance())) {
    setObjectName(QStringLiteral("ZeltoToast"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);

    m_content = new ToastContent(this);
    auto* layout = new QHBoxLayout(m_content);
    layout->setContentsMargins(horizontalPadding, 0, horizontalPadding, 0);
    layout->setSpacing(spacing);
    layout->addStretch();
    m_icon = new ZEAnimatedIcon(ZEIcons::fromSystemSymbol(symbol), iconSize, true, m_content);
    m_icon->setColorToken(Theme::ColorToken::accentInk);
    layout->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_message = new QLabel(m_content);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setText(message);
    m_message->setFont(Theme::bodyMedium());
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText, Theme::color(Theme::ColorToken::ink, m_message));
    m_message->setPalette(palette);
    layout->addWidget(m_message, 0, Qt::AlignVCenter);
    layout->addStretch();

    // The notice is as wide as its message on one line, and never narrower
    // than the smallest notice; a message wider than the screen allows
    // wraps onto further lines instead. The text is never cut.
    const int chrome = 2 * horizontalPadding + iconSize + spacing;
    const int widest = std::max(ToastWindow::panelWidth, maxContentWidth);
    QSize text = m_message->sizeHint();
    if (chrome + text.width() > widest) {
        m_message->setWordWrap(true);
        text = QSize(widest - chrome, m_message->heightForWidth(widest - chrome));
    }
    m_message->setFixedSize(text);
    const QSize face(std::max(ToastWindow::panelWidth, chrome + text.width()),
                     std::max(ToastWindow::panelHeight, text.height() + 2 * verticalPadding));

    m_shape->applyShadow(m_content);

    setFixedSize(m_shape->windowSize(face));
    m_content->setGeometry(m_shape->faceRect().toRect());
    // Window managers keep notifications above other windows, on every
    // workspace and out of the task bar. Qt applies the type only to a
    // window that already has its native handle.
    winId();
    setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
}

bool ToastPanel::castsShadow() const {
    return m_shape->castsShadow();
}

void ToastPanel::placeContent(const QPoint& topLeft) {
    move(topLeft - QPoint(m_shape->margins().left(), m_shape->margins().top()));
}
