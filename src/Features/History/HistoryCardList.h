#pragma once

#include "Features/History/HistoryRecord.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QUuid>
#include <QWidget>

class HistoryCard;
class QScrollArea;

// The records of the history list as cards, one under the other, inside a
// scroll area. Cards are built only for the records that come into sight
// (one more on either side, so the keyboard can move on), and only those
// are shown: with hundreds of records, building, showing or hiding every
// card at each keystroke would take far longer than a frame. A built card
// is kept for its record until the store lets go of it.
//
// Likewise only the records in sight are measured at the current width (by
// one card that is never shown); the others count with the height they had
// at an earlier width, or with that of a card of one-line texts, until they
// come into sight. The list shows no scroll bar, so a total that corrects
// itself while scrolling goes unseen.
class HistoryCardList : public QWidget {
    Q_OBJECT

public:
    static constexpr int sidePadding = 14;
    static constexpr int verticalPadding = 10;
    static constexpr int spacing = 7;

    // Becomes the scroll area's content.
    explicit HistoryCardList(QScrollArea* area);

    // The records to list, in order.
    void setRecords(const QList<HistoryRecord>& records);
    const QList<HistoryRecord>& records() const { return m_records; }
    // Drops the cards of records that are no longer stored.
    void forgetAllBut(const QList<HistoryRecord>& stored);

    // The cards shown, in list order.
    const QList<HistoryCard*>& shownCards() const { return m_shown; }
    // Where the record at this index of the list goes.
    QRect cardRect(int index) const;

signals:
    // A card's own actions.
    void openRequested(const HistoryRecord& record);
    void copyRequested(const HistoryRecord& record);
    void deleteRequested(const QUuid& id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A record's card; a file may hold an id twice, hence the occurrence.
    using CardKey = QPair<QUuid, int>;
    struct Measure {
        HistoryRecord record;
        int width = -1;
        int height = 0;
    };

    void relayout();
    void placeInSight();
    // From this index down, after heights changed.
    void stack(qsizetype from);
    int measuredHeight(const HistoryRecord& record);
    int estimatedHeight(const HistoryRecord& record) const;
    HistoryCard* cardFor(qsizetype index);

    QScrollArea* m_area;
    HistoryCard* m_measuringCard;
    QList<HistoryRecord> m_records;
    QList<CardKey> m_keys;
    QList<int> m_tops;
    QList<int> m_heights;
    QHash<QUuid, Measure> m_measures;
    QHash<CardKey, HistoryCard*> m_cards;
    QList<HistoryCard*> m_shown;
    int m_cardWidth = 0;
    // A card whose texts take one line, without and with a result, at the
    // card width.
    int m_oneLineHeights[2] = {0, 0};
    bool m_placing = false;
};
