#pragma once

#include "Core/Theme/ZEIcon.h"
#include "Features/History/HistoryRecord.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

class HistoryStore;

// What the history window shows of a store: the records matching the
// search text, newest first, with copy and delete. Main thread only.
class HistoryViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)

public:
    explicit HistoryViewModel(HistoryStore& store, QObject* parent = nullptr);

    HistoryStore& store() const { return m_store; }
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);

    // Worked out at every read: every record for a blank search, else those
    // whose source or result holds the text.
    QList<HistoryRecord> filtered() const;
    // "没有匹配的记录" while a search text is typed, else "还没有历史记录".
    QString emptyStateTitle() const;

    // The record's result when it has one (even an empty one), else its
    // source, onto the clipboard, confirmed by a notice.
    void copy(const HistoryRecord& record) const;
    void remove(const QUuid& id);

    // The type label and icon of a record type, by its first match of "ai",
    // "ocr" and "replace"; anything else is a translation.
    static QString label(const QString& recordType);
    static ZEIcon icon(const QString& recordType);

signals:
    void searchTextChanged();
    // The list to show may have changed (search text or records).
    void filteredChanged();

private:
    HistoryStore& m_store;
    QString m_searchText;
};
