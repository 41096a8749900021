#pragma once

#include <QHash>
#include <QUuid>
#include <QWidget>

class HistoryStore;
class HistoryViewModel;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The history window's content: a header with the search field, then the
// matching records, newest first, each with copy and delete; or an empty
// state. It follows the store as records come and go.
class HistoryView : public QWidget {
    Q_OBJECT

public:
    explicit HistoryView(HistoryStore& store, QWidget* parent = nullptr);

    HistoryViewModel& viewModel() const { return *m_viewModel; }
    QLineEdit* searchField() const { return m_search; }
    // The rows on show, in order.
    QList<QWidget*> visibleRows() const;

private:
    void sync();
    QWidget* buildRow(const QUuid& id);

    struct Row {
        QWidget* frame = nullptr;
        QLabel* meta = nullptr;
        QLabel* source = nullptr;
        QLabel* result = nullptr;
    };

    HistoryViewModel* m_viewModel;
    QLineEdit* m_search = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QWidget* m_emptyState = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QHash<QUuid, Row> m_rowWidgets;
    QList<QUuid> m_order;
};
