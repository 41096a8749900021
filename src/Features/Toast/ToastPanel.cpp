#include "Features/Toast/ToastPanel.h"

#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEAnimatedIcon.h"
#include "Features/Toast/ToastWindow.h"
#include "Platform/Appearance/SystemAppearance.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

constexpr int iconSize = 15;
constexpr int spacing = 9;
constexpr int horizontalPadding = 16;
constexpr double cornerRadius = 12.0;
// Room around the content for the shadow.
constexpr int shadowMargin = 16;
constexpr double shadowBlur = 18.0;
constexpr double shadowOffsetY = 6.0;
constexpr float shadowAlpha = 0.3f;

// The notice's face: the window backdrop inside the rounded rectangle.
class ToastContent : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Surfaces::roundedRect(QRectF(rect()), cornerRadius),
                         Surfaces::backdropColor(this));
    }
};

} // namespace

ToastPanel::ToastPanel(const QString& message, const QString& symbol)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus)
    , m_castsShadow(Theme::isDarkAppearance()) {
    setObjectName(QStringLiteral("ZeltoToast"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);

    // Without a compositor a window cannot be partly transparent: its
    // shape is cut to the rounded content instead, and there is no shadow.
    const bool compositing = AppearanceManager::systemAppearance().hasCompositor();
    if (compositing) {
        setAttribute(Qt::WA_TranslucentBackground);
        m_margin = m_castsShadow ? shadowMargin : 0;
    }

    m_content = new ToastContent(this);
    m_content->setGeometry(m_margin, m_margin, ToastWindow::panelWidth, ToastWindow::panelHeight);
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

    if (compositing && m_castsShadow) {
        auto* shadow = new QGraphicsDropShadowEffect(m_content);
        shadow->setColor(QColor::fromRgbF(0, 0, 0, shadowAlpha));
        shadow->setBlurRadius(shadowBlur);
        shadow->setOffset(0, shadowOffsetY);
        m_content->setGraphicsEffect(shadow);
    }

    setFixedSize(ToastWindow::panelWidth + 2 * m_margin, ToastWindow::panelHeight + 2 * m_margin);
    // Window managers keep notifications above other windows, on every
    // workspace and out of the task bar. Qt applies the type only to a
    // window that already has its native handle.
    winId();
    setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
    if (!compositing) {
        setMask(QRegion(Surfaces::roundedRect(QRectF(m_content->geometry()), cornerRadius)
                            .toFillPolygon()
                            .toPolygon()));
    }
}

void ToastPanel::placeContent(const QPoint& topLeft) {
    move(topLeft - QPoint(m_margin, m_margin));
}
