#pragma once

#include <QPointF>
#include <QWidget>

#include <memory>
#include <optional>

class CommandPaletteViewModel;
class CommandList;
class QLineEdit;
class QScrollArea;
class SlidingHighlight;

// The palette's content: a search row (magnifier, field, close button) over
// the commands the query matches, or a notice when none does. Typing
// filters and puts the highlight on the first row; Up/Down move it; Return
// runs it; Esc (wherever the focus is) or the close button dismiss the
// palette; moving the pointer onto a row highlights it, gliding, and a
// click runs it. The selected row is kept in view.
class CommandPaletteView : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 520;
    static constexpr int height = 460;
    static constexpr double cornerRadius = 16;
    static constexpr int searchRowHeight = 52;
    static constexpr int rowHeight = 46;
    static constexpr int rowSpacing = 3;
    static constexpr int listTopPadding = 7;
    static constexpr int listBottomPadding = 7;
    // Under Reduce Motion the hover glide is this short ease-out.
    static constexpr int reducedGlideMilliseconds = 120;

    explicit CommandPaletteView(std::shared_ptr<CommandPaletteViewModel> viewModel,
                                QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The rows the query shows, in list order. A command keeps its row
    // (the same widget) while the query changes around it.
    QList<QWidget*> rows() const;
    // The row drawn highlighted, -1 when none is.
    int highlightedRow() const;
    // Where the highlight is drawn now, in the list's coordinates (empty
    // when no row is shown).
    QRectF highlightRect() const;
    const SlidingHighlight& highlight() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyQuery();
    void selectionChanged();
    void dismiss();
    bool moveSelection(int key);
    void pointerMoved(QWidget* row, const QPointF& globalPosition);

    std::shared_ptr<CommandPaletteViewModel> m_viewModel;
    QLineEdit* m_search = nullptr;
    QScrollArea* m_scroll = nullptr;
    CommandList* m_list = nullptr;
    QWidget* m_empty = nullptr;
    // The pointer's last position seen over the list: a row that slides
    // under a resting pointer (the list was filtered) is not a hover.
    std::optional<QPointF> m_pointer;
    bool m_glideNext = false;
};
