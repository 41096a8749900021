#pragma once

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class HistoryCard;
class HistoryCardList;
class HistoryFilterTransition;
class HistoryStore;
class HistoryViewModel;
class QLabel;
class QLineEdit;
class QScrollArea;
class ResultWindowPresenter;
class ZEButton;
class ZESelector;

// The history window's content: a header with the brand mark, the title,
// the search field and "清除全部"; the bar of type filters; then the
// matching records as cards, newest first, or an empty state. It follows
// the store while it is open, and keeps its search and filter for as long
// as it lives.
//
// A change of the search or the filter only changes which records are
// listed; cards are built for the records in sight and kept until the
// store lets go of their record.
class HistoryView : public QWidget {
    Q_OBJECT

public:
    explicit HistoryView(HistoryStore& store, QWidget* parent = nullptr);
    HistoryView(HistoryStore& store, ResultWindowPresenter& presenter, QWidget* parent = nullptr);

    HistoryViewModel& viewModel() const { return *m_viewModel; }
    QLineEdit* searchField() const { return m_search; }
    ZEButton* clearAllButton() const { return m_clearAll; }
    ZESelector* filterBar() const { return m_filterBar; }
    // The clear-all confirmation while it is presented.
    QMessageBox* confirmation() const { return m_confirmation; }
    QLabel* emptyStateTitle() const { return m_emptyTitle; }
    QLabel* loadErrorLine() const { return m_loadError; }
    HistoryFilterTransition* filterTransition() const { return m_transition; }
    QScrollArea* recordList() const { return m_scroll; }
    // The cards on show (those within sight), in order.
    QList<HistoryCard*> shownCards() const;
    // The records listed: all that match the search and the filter.
    HistoryCardList* cardList() const { return m_list; }

private:
    QWidget* buildHeader();
    void buildFilterBar();
    QWidget* buildEmptyState();
    void chooseFilter(int index);
    void applyFilter();
    void presentConfirmation();

    HistoryViewModel* m_viewModel;
    QLineEdit* m_search = nullptr;
    ZEButton* m_clearAll = nullptr;
    ZESelector* m_filterBar = nullptr;
    QLabel* m_loadError = nullptr;
    QWidget* m_stage = nullptr;
    QWidget* m_content = nullptr;
    QScrollArea* m_scroll = nullptr;
    HistoryCardList* m_list = nullptr;
    QWidget* m_emptyState = nullptr;
    QLabel* m_emptyTitle = nullptr;
    HistoryFilterTransition* m_transition = nullptr;
    QPointer<QMessageBox> m_confirmation;
};
