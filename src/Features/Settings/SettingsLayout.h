#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

// The frame of every settings page: the title and subtitle over the page's
// content, in one column at most `maximumColumnWidth` wide (its padding
// included) at the left of the page area. A scrollable page scrolls
// vertically and shows no scroll bar; any other page sits at the top and is
// clipped by the page area.
//
//     auto* page = new SettingsPage(QStringLiteral("高级"), QStringLiteral("…"), true, this);
//     page->addWidget(new SettingsCard(QStringLiteral("翻译 Prompt"), editor));
class SettingsPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int maximumColumnWidth = 700;
    static constexpr int padding = 24;
    static constexpr int spacing = 18;
    static constexpr int headerSpacing = 4;

    SettingsPage(const QString& title, const QString& subtitle, bool scrollable,
                 QWidget* parent = nullptr);

    bool isScrollable() const { return m_scroll != nullptr; }
    // The column holding header and content.
    QWidget* column() const { return m_column; }
    QScrollArea* scrollArea() const { return m_scroll; }

    void addWidget(QWidget* widget);

private:
    QWidget* m_column;
    QVBoxLayout* m_content;
    QScrollArea* m_scroll = nullptr;
};

// A titled card on the design system's surface, as wide as the column.
class SettingsCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 14;
    static constexpr int spacing = 10;

    SettingsCard(const QString& title, QWidget* content, QWidget* parent = nullptr);
};

// One labelled line of a card: the title and an optional detail at the
// left, the control at the right; at least 40 high.
class SettingsRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumRowHeight = 40;
    static constexpr int spacing = 14;

    SettingsRow(const QString& title, const std::optional<QString>& detail, QWidget* trailing,
                QWidget* parent = nullptr);

    // The detail line, so a page can change it; null without a detail.
    QWidget* detailLabel() const { return m_detail; }

private:
    QWidget* m_detail = nullptr;
};

// A column of widgets with the given spacing and no margins (the content
// of a card).
QWidget* settingsStack(const QList<QWidget*>& widgets, int spacing = 7);
