#pragma once

#include "Core/Theme/ZEIcon.h"
#include "Features/History/HistoryRecord.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class HistoryStore;
class ResultWindowPresenter;

// What the history window shows of a store: the records matching the
// search text and the type filter, newest first, with reopen, copy and
// delete, and clearing everything after a confirmation. Main thread only.
class HistoryViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QString selectedType READ selectedType NOTIFY selectedTypeChanged)
    Q_PROPERTY(bool movesForward READ movesForward NOTIFY selectedTypeChanged)
    Q_PROPERTY(bool confirmsDeleteAll READ confirmsDeleteAll NOTIFY confirmsDeleteAllChanged)
    Q_PROPERTY(bool canClearAll READ canClearAll NOTIFY canClearAllChanged)

public:
    // One chip of the filter bar.
    struct Filter {
        QString id;
        QString title;
    };
    // In bar order: "all", "ocr", "translation", "ai", "replace".
    static const QList<Filter>& filters();
    static inline const QString allFilter = QStringLiteral("all");

    // Reopening goes through the presenter (the application's by default).
    explicit HistoryViewModel(HistoryStore& store, QObject* parent = nullptr);
    HistoryViewModel(HistoryStore& store, ResultWindowPresenter& presenter,
                     QObject* parent = nullptr);

    HistoryStore& store() const { return m_store; }
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);

    const QString& selectedType() const { return m_selectedType; }
    // Whether the last filter change went to a chip further right.
    bool movesForward() const { return m_movesForward; }
    // Switches the type filter; false (and nothing changes) when it is the
    // one selected already.
    bool selectFilter(const QString& id);
    // A plain, case-sensitive substring test; "all" lets every type pass.
    static bool passesFilter(const QString& recordType, const QString& filterId);

    // Worked out at every read: the store's search (every record for a
    // blank search), then the type filter, in store order.
    QList<HistoryRecord> filtered() const;
    // "还没有历史记录" while the store holds no record at all, else
    // "没有匹配的记录" (the search or the filter hides them all).
    QString emptyStateTitle() const;

    // The store holds records, whatever the search and filter show.
    bool canClearAll() const;
    bool confirmsDeleteAll() const { return m_confirmsDeleteAll; }
    // "清除全部": asks for the confirmation.
    void requestClearAll();
    // The confirmation's two answers; both dismiss it. Clearing removes
    // every record, not only those on show.
    void confirmClearAll();
    void cancelClearAll();

    // Shows the record in the result panel with its stored result (empty
    // when it has none) as the translation; asks the model nothing.
    void open(const HistoryRecord& record) const;
    // The record's result when it has one (even an empty one), else its
    // source, onto the clipboard, confirmed by a notice.
    void copy(const HistoryRecord& record) const;
    void remove(const QUuid& id);

    // Why the history file could not be read at start-up, if it could not.
    std::optional<QString> loadError() const;

    // The type label and icon of a record type, by its first match of "ai",
    // "ocr" and "replace"; anything else is a translation.
    static QString label(const QString& recordType);
    static ZEIcon icon(const QString& recordType);
    // The creation time as the locale writes an abbreviated date and a
    // short time, in local time.
    static QString timestamp(const QDateTime& createdAt, const QLocale& locale = QLocale());

    // Tells the user, with a toast, when the store could not rewrite its
    // file: once per run of failures, and for every clear or delete whose
    // rewrite failed (the file still holds what they removed). Every place
    // that changes the store asks for it; the store gets one reporter.
    static void reportWriteFailures(HistoryStore& store);

signals:
    void searchTextChanged();
    void selectedTypeChanged();
    // The store's records changed; filteredChanged() follows.
    void recordsChanged();
    // The list to show may have changed (search text, filter or records).
    void filteredChanged();
    void confirmsDeleteAllChanged();
    void canClearAllChanged();

private:
    void storeChanged();
    void setConfirmsDeleteAll(bool confirms);

    HistoryStore& m_store;
    ResultWindowPresenter& m_presenter;
    QString m_searchText;
    QString m_selectedType = allFilter;
    bool m_movesForward = true;
    bool m_confirmsDeleteAll = false;
    bool m_canClearAll = false;
};
