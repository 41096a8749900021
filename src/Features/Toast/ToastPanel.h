#pragma once

#include <QWidget>

class FloatingPanel;
class QLabel;
class ZEAnimatedIcon;

// One notice of ToastWindow: a frameless, non-activating panel that stays
// above normal windows. Its content (260 x 40 at least, wider or taller as
// the message needs) is the toast; where a compositor runs, the window is
// translucent around the rounded content and, in the dark appearance,
// leaves room for its shadow.
class ToastPanel : public QWidget {
    Q_OBJECT

public:
    // maxContentWidth: the widest the notice may grow before its message
    // wraps (never below the smallest notice's width).
    ToastPanel(const QString& message, const QString& symbol, int maxContentWidth);

    // Fixed when the panel is built: the dark appearance casts a shadow.
    bool castsShadow() const;
    // The notice itself, inside the window.
    QWidget* content() const { return m_content; }
    QLabel* messageLabel() const { return m_message; }
    ZEAnimatedIcon* icon() const { return m_icon; }

    // Puts the content's top-left corner at this global position.
    void placeContent(const QPoint& topLeft);

private:
    FloatingPanel* m_shape;
    QWidget* m_content = nullptr;
    QLabel* m_message = nullptr;
    ZEAnimatedIcon* m_icon = nullptr;
};
