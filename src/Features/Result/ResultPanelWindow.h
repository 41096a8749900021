#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QVBoxLayout;

// The result panel's window: titled, closable and resizable, not
// minimisable, movable by its background. It hosts one content widget at a
// time, built by the presenter for each showing.
class ResultPanelWindow : public QWidget {
    Q_OBJECT

public:
    explicit ResultPanelWindow(QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    // Takes the new content and lets go of the previous one (hidden at
    // once, deleted on a later turn, so a slot of it may be what called).
    void setContent(QWidget* content);

    // Floating above other windows or at the normal level, also while the
    // window is on screen (without hiding it).
    void setFloating(bool floating);
    bool isFloating() const;

signals:
    // Esc while the window has the keyboard focus and the content left the
    // key alone.
    void escapePressed();
    // The window's own close button (or the window manager) closed it; the
    // window is hidden, not destroyed.
    void closedByUser();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_content;
    // Where a press that no control took went down, until it moves the
    // window or ends.
    std::optional<QPoint> m_pressPosition;
};
