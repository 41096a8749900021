#pragma once

#include "Features/History/HistoryRecord.h"

#include <QAbstractButton>

class ClampedText;
class QLabel;
class ZEAnimatedIcon;
class ZEIconButton;
class ZEStatusPill;

// One history record as a card: the type icon, a meta line with the type
// label and the creation time, the source in up to two lines and the result
// (when it has one that is not empty) in up to two lines, then the copy
// and delete buttons. The whole card is a button that opens the record;
// clicks on copy and delete stay with those two.
class HistoryCard : public QAbstractButton {
    Q_OBJECT

public:
    explicit HistoryCard(const HistoryRecord& record, QWidget* parent = nullptr);

    const HistoryRecord& record() const { return m_record; }
    // Shows the record's current state (its result may have changed).
    void setRecord(const HistoryRecord& record);

    ZEAnimatedIcon* typeIcon() const { return m_icon; }
    ZEStatusPill* typePill() const { return m_pill; }
    QLabel* timeLabel() const { return m_time; }
    ClampedText* sourceText() const { return m_source; }
    ClampedText* resultText() const { return m_result; }
    ZEIconButton* copyButton() const { return m_copy; }
    ZEIconButton* deleteButton() const { return m_delete; }
    // The card's last stop for the keyboard.
    QWidget* lastFocusable() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showTexts();

    HistoryRecord m_record;
    ZEAnimatedIcon* m_icon;
    ZEStatusPill* m_pill;
    QLabel* m_time;
    ClampedText* m_source;
    ClampedText* m_result;
    ZEIconButton* m_copy;
    ZEIconButton* m_delete;
};
