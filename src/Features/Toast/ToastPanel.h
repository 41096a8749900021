#pragma once

#include <QWidget>

class FloatingPanel;
class QLabel;
class ZEAnimatedIcon;

// One notice of ToastWindow: a frameless, non-activating panel that stays
// above normal windows. Its 260 x 40 content is the toast; where a
// compositor runs, the window is translucent around the rounded content
// and, in the dark appearance, leaves room for its shadow.
class ToastPanel : public QWidget {
    Q_OBJECT

public:
    ToastPanel(const QString& message, const QString& symbol);

    // Fixed when the panel is built: the dark appearance casts a shadow.
    bool castsShadow() const;
    // The notice itself, 260 x 40, inside the window.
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
