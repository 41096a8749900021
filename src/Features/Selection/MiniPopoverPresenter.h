#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <memory>

class FloatingPanel;
class MiniPopoverView;
class MiniPopoverViewModel;

// The card beside the pointer: at most one, replaced, panel and view model,
// at every showing. It never takes the focus from the application the user
// works in, and it stays above every window, full-screen ones included, on
// every workspace: an X11 window the window manager does not manage (like
// a pop-up menu), so no window manager layer, workspace or task list holds
// it. Main thread only.
class MiniPopoverPresenter {
public:
    // The card's face; the window around it is larger where it leaves room
    // for a shadow.
    static constexpr QSize cardSize{350, 225};

    static MiniPopoverPresenter& shared();

    // Closes the card on screen and opens a new one translating the text
    // into the target language; returns at once.
    void show(const QString& sourceText);
    // Stops the card's stream and takes it off the screen.
    void close();

    QWidget* panel() const { return m_panel; }
    MiniPopoverView* view() const;
    MiniPopoverViewModel* viewModel() const { return m_viewModel.get(); }

    // The face's top-left corner for a pointer position (screen
    // coordinates, y down): 12 px right of the pointer and 37 px below it,
    // kept 8 px inside the left and bottom edges of the visible frame, and at
    // least 38 px from its right and 33 px from its top edge; the right and
    // top limits win.
    static QPoint cardOrigin(QPoint pointer, const QRect& visibleFrame);
    // The available area of the first screen whose frame holds the pointer,
    // else of the primary screen, else an empty rectangle.
    static QRect visibleFrame(QPoint pointer, const QList<QRect>& screenFrames,
                              const QList<QRect>& availableFrames, int primaryIndex);

private:
    MiniPopoverPresenter() = default;

    QPointer<QWidget> m_panel;
    QPointer<MiniPopoverView> m_view;
    std::shared_ptr<MiniPopoverViewModel> m_viewModel;
};
