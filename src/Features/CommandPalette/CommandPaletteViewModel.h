#pragma once

#include "Features/CommandPalette/CommandItem.h"

#include <QObject>

#include <functional>

// The palette's list: the typed query, the highlighted row, the commands
// and the action that dismisses the palette. One per opening.
class CommandPaletteViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(
        int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)

public:
    CommandPaletteViewModel(QList<CommandItem> items, std::function<void()> onExecute,
                            QObject* parent = nullptr);

    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);
    const QList<CommandItem>& items() const { return m_items; }
    const std::function<void()>& onExecute() const { return m_onExecute; }

    // Worked out at every read: all items for a blank query, else those
    // whose title or subtitle contains it, ignoring case.
    QList<CommandItem> filteredItems() const;
    void moveSelection(int step);
    // Dismisses the palette, then runs the highlighted command.
    void executeSelected();
    // Dismisses the palette, then runs this row's command.
    void execute(int index);

signals:
    void queryChanged();
    void selectedIndexChanged();

private:
    QString m_query;
    int m_selectedIndex = 0;
    QList<CommandItem> m_items;
    std::function<void()> m_onExecute;
};
