#pragma once

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>

class DirectAIView;
class DirectAIViewModel;
class FloatingPanel;

// Where the chat panel's frame goes when it changes size.
namespace DirectAIPanelGeometry {

// A frame of the size around the centre, kept inside the available area:
// it grows or shrinks around the centre and is then shifted inward, so no
// edge is off the area. An area too small for the size gives the area's
// width or height. An empty area keeps the frame where the centre puts it.
QRect frame(const QPointF& centre, const QSize& size, const QRect& available);

} // namespace DirectAIPanelGeometry

// The AskFlow chat's floating panel: it can take the focus, closes with
// Esc and Ctrl+W and, while its conversation is empty, when it loses the
// focus. It is moved by dragging its background and, while expanded,
// resized at its edges. Its frame is the panel itself; the window around it
// also holds the room of its shadow.
class DirectAIPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int frameAnimationMilliseconds = 380;
    static constexpr int resizeGripWidth = 6;

    explicit DirectAIPanel(QWidget* parent = nullptr);

    std::function<void()> requestClose;
    bool closesWhenResigningKey = true;

    FloatingPanel* shape() const { return m_shape; }
    // The content fills the frame.
    void setContent(QWidget* content);

    // The frame in global coordinates.
    QRect frame() const;
    void setFrame(const QRect& frame);
    void setMinimumFrameSize(const QSize& size);
    QSize minimumFrameSize() const { return m_minimumFrame; }
    // Casting a shadow widens the window around the frame, which stays.
    void setCastsShadow(bool castsShadow);

    // Moves the frame to the target over 0.38 s, ease-in-ease-out; a new
    // target turns back from where the frame is at that moment. done runs
    // when the frame has arrived (not when a new target replaced it).
    void animateFrame(const QRect& target, std::function<void()> done = {});
    bool isAnimatingFrame() const;
    QRect targetFrame() const { return m_target; }

    // Whether the edges resize the panel.
    void setResizable(bool resizable);
    bool isResizable() const { return m_resizable; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layOut();

    FloatingPanel* m_shape;
    QWidget* m_content = nullptr;
    QList<QWidget*> m_grips;
    bool m_resizable = false;
    // A move by the window manager runs until the panel is active again.
    bool m_systemMoving = false;
    QSize m_minimumFrame;
    QVariantAnimation m_frameAnimation;
    QRect m_target;
    std::function<void()> m_arrived;
};

// Owns the chat panel and its view model from the first show() until
// close(); the reply language is read when the panel is built. Main thread.
class DirectAIWindowPresenter {
public:
    static constexpr QSize compactSize{540, 150};
    static constexpr QSize expandedSize{580, 560};
    static constexpr QSize compactMinimumSize{480, 140};
    static constexpr QSize expandedMinimumSize{480, 420};
    static constexpr double expandedRadius = 18;

    static DirectAIWindowPresenter& shared();

    // Shows the panel, building it (compact, centred, empty) when none is
    // held, and brings it to the front with the focus.
    void show();
    // Stops the running answer and discards panel and view model.
    void close();

    DirectAIPanel* panel() const { return m_panel; }
    DirectAIViewModel* viewModel() const { return m_viewModel.get(); }
    // Whether the panel is (or is becoming) the conversation window.
    bool isExpanded() const { return m_expanded; }

private:
    DirectAIWindowPresenter() = default;
    void resize(bool forConversation);
    void settleCompact();

    QPointer<DirectAIPanel> m_panel;
    std::shared_ptr<DirectAIViewModel> m_viewModel;
    QMetaObject::Connection m_turnsObservation;
    bool m_expanded = false;
};
