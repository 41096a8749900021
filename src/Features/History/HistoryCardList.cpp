#include "Features/History/HistoryCardList.h"

#include "Core/Theme/ZEIconButton.h"
#include "Features/History/HistoryCard.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>

#include <algorithm>

HistoryCardList::HistoryCardList(QScrollArea* area)
    : QWidget()
    , m_area(area)
    , m_measuringCard(new HistoryCard(HistoryRecord(), this)) {
    m_measuringCard->hide();
    area->setWidgetResizable(false);
    area->setWidget(this);
    area->viewport()->installEventFilter(this);
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &HistoryCardList::placeInSight);
}

void HistoryCardList::setRecords(const QList<HistoryRecord>& records) {
    m_records = records;
    m_keys.clear();
    m_keys.reserve(records.size());
    QHash<QUuid, int> occurrences;
    for (const HistoryRecord& record : records) {
        m_keys.append({record.id, occurrences[record.id]++});
    }
    relayout();
}

void HistoryCardList::forgetAllBut(const QList<HistoryRecord>& stored) {
    QSet<QUuid> ids;
    for (const HistoryRecord& record : stored) {
        ids.insert(record.id);
    }
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (ids.contains(it.key().first)) {
            ++it;
            continue;
        }
        HistoryCard* card = it.value();
        m_shown.removeOne(card);
        // Hiding the focused card would hand the focus to the next card,
        // which would then wear the keyboard's focus ring after a click.
        if (card->isAncestorOf(QApplication::focusWidget()) || card->hasFocus()) {
            setFocus(Qt::OtherFocusReason);
        }
        card->hide();
        // Its own delete button may be what removed it.
        card->deleteLater();
        it = m_cards.erase(it);
    }
    m_measures.removeIf(
        [&ids](QHash<QUuid, Measure>::iterator entry) { return !ids.contains(entry.key()); });
}

QRect HistoryCardList::cardRect(int index) const {
    return QRect(sidePadding, m_tops.at(index), m_cardWidth, m_heights.at(index));
}

int HistoryCardList::measuredHeight(const HistoryRecord& record) {
    Measure& measure = m_measures[record.id];
    if (measure.width != m_cardWidth || measure.record != record) {
        m_measuringCard->setRecord(record);
        measure.record = record;
        measure.width = m_cardWidth;
        measure.height = m_measuringCard->heightForWidth(m_cardWidth);
    }
    return measure.height;
}

int HistoryCardList::estimatedHeight(const HistoryRecord& record) const {
    const auto found = m_measures.constFind(record.id);
    if (found != m_measures.cend() && found->record == record) {
        return found->height;
    }
    const bool hasResult = record.resultText && !record.resultText->isEmpty();
    return m_oneLineHeights[hasResult ? 1 : 0];
}

void HistoryCardList::relayout() {
    const int width = m_area->viewport()->width();
    const int cardWidth = std::max(0, width - 2 * sidePadding);
    if (cardWidth != m_cardWidth || m_oneLineHeights[0] == 0) {
        m_cardWidth = cardWidth;
        HistoryRecord oneLine;
        oneLine.sourceText = QStringLiteral("Zelto");
        m_measuringCard->setRecord(oneLine);
        m_oneLineHeights[0] = m_measuringCard->heightForWidth(m_cardWidth);
        oneLine.resultText = oneLine.sourceText;
        m_measuringCard->setRecord(oneLine);
        m_oneLineHeights[1] = m_measuringCard->heightForWidth(m_cardWidth);
    }

    m_heights.resize(m_records.size());
    for (qsizetype i = 0; i < m_records.size(); ++i) {
        m_heights[i] = estimatedHeight(m_records.at(i));
    }
    stack(0);
    placeInSight();
}

void HistoryCardList::stack(qsizetype from) {
    m_tops.resize(m_records.size());
    int y = from == 0 ? verticalPadding : m_tops.at(from - 1) + m_heights.at(from - 1) + spacing;
    for (qsizetype i = from; i < m_records.size(); ++i) {
        m_tops[i] = y;
        y += m_heights.at(i) + spacing;
    }
    const int content = m_records.isEmpty() ? 0 : y - spacing + verticalPadding;
    // May scroll (the scroll area keeps its position within the new
    // height), which asks to place the cards again: placeInSight() loops.
    resize(m_area->viewport()->width(), std::max(content, m_area->viewport()->height()));
}

HistoryCard* HistoryCardList::cardFor(qsizetype index) {
    const HistoryRecord& record = m_records.at(index);
    HistoryCard*& card = m_cards[m_keys.at(index)];
    if (card == nullptr) {
        card = new HistoryCard(record, this);
        card->hide();
        HistoryCard* built = card;
        connect(built, &QAbstractButton::clicked, this,
                [this, built] { emit openRequested(built->record()); });
        connect(built->copyButton(), &QAbstractButton::clicked, this,
                [this, built] { emit copyRequested(built->record()); });
        connect(built->deleteButton(), &QAbstractButton::clicked, this,
                [this, built] { emit deleteRequested(built->record().id); });
    } else {
        card->setRecord(record);
    }
    return card;
}

void HistoryCardList::placeInSight() {
    if (m_placing) {
        return;
    }
    m_placing = true;
    qsizetype first = 0;
    qsizetype last = 0;
    // Measuring the records in sight may change what is in sight; a few
    // rounds settle it.
    for (int round = 0; round < 4; ++round) {
        const int top = m_area->verticalScrollBar()->value();
        const int bottom = top + m_area->viewport()->height();
        // The first card that ends below the top of the sight, the first
        // that starts below its bottom; one more on either side.
        first = 0;
        qsizetype end = m_records.size();
        while (first < end) {
            const qsizetype middle = (first + end) / 2;
            if (m_tops.at(middle) + m_heights.at(middle) <= top) {
                first = middle + 1;
            } else {
                end = middle;
            }
        }
        const qsizetype pastBottom =
            std::lower_bound(m_tops.cbegin(), m_tops.cend(), bottom) - m_tops.cbegin();
        first = std::max<qsizetype>(0, first - 1);
        last = std::min(m_records.size(), pastBottom + 1);

        qsizetype changedFrom = -1;
        for (qsizetype i = first; i < last; ++i) {
            const int height = measuredHeight(m_records.at(i));
            if (height != m_heights.at(i)) {
                m_heights[i] = height;
                if (changedFrom < 0) {
                    changedFrom = i;
                }
            }
        }
        if (changedFrom < 0) {
            break;
        }
        stack(changedFrom);
    }

    QList<HistoryCard*> shown;
    shown.reserve(std::max<qsizetype>(0, last - first));
    for (qsizetype i = first; i < last; ++i) {
        HistoryCard* card = cardFor(i);
        card->setGeometry(cardRect(int(i)));
        shown.append(card);
    }
    for (HistoryCard* card : std::as_const(m_shown)) {
        if (!shown.contains(card)) {
            card->hide();
        }
    }
    QWidget* previous = nullptr;
    for (HistoryCard* card : std::as_const(shown)) {
        card->show();
        // Tab goes down the list, whatever order the cards were built in.
        if (previous != nullptr) {
            setTabOrder(previous, card);
        }
        previous = card->lastFocusable();
    }
    m_shown = std::move(shown);
    m_placing = false;
}

bool HistoryCardList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_area->viewport() && event->type() == QEvent::Resize) {
        relayout();
    }
    return QWidget::eventFilter(watched, event);
}
