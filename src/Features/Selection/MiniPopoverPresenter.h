#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <QRect>
#include <QSize>

#include <memory>

class MiniPopoverViewModel;

// The card beside the pointer: at most one, replaced, panel and view model,
// at every showing. It never takes the focus from the application the user
// works in. Main thread only.
class MiniPopoverPresenter {
public:
    static constexpr QSize cardSize{350, 225};

    static MiniPopoverPresenter& shared();

    // Closes the card on screen and opens a new one translating the text
    // into the target language; returns at once.
    void show(const QString& sourceText);
    // Stops the card's stream and takes it off the screen.
    void close();

    QWidget* panel() const { return m_panel; }
    MiniPopoverViewModel* viewModel() const { return m_viewModel.get(); }

    // The card's top-left corner for a pointer position (screen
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
    std::shared_ptr<MiniPopoverViewModel> m_viewModel;
};
