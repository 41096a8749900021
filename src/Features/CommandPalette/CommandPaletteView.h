#pragma once

#include <QWidget>

#include <memory>

class CommandPaletteViewModel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The palette's content: a search row (magnifier, field, close button) over
// the commands the query matches, or a notice when none does. Typing
// filters and puts the highlight on the first row; Up/Down move it; Return
// runs it; Esc or the close button dismiss the palette; resting the pointer
// on a row highlights it and a click runs it.
class CommandPaletteView : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 520;
    static constexpr int height = 460;

    explicit CommandPaletteView(std::shared_ptr<CommandPaletteViewModel> viewModel,
                                QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    // The rows on screen (tests).
    QList<QWidget*> rows() const { return m_rows; }
    // The row drawn highlighted, -1 when none is (tests).
    int highlightedRow() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuildRows();
    void updateHighlight();

    std::shared_ptr<CommandPaletteViewModel> m_viewModel;
    QLineEdit* m_search = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QWidget* m_empty = nullptr;
    QList<QWidget*> m_rows;
};
