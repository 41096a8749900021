#include "Features/CommandPalette/CommandPaletteViewModel.h"

#include "Core/TextUtilities.h"

#include <algorithm>

CommandPaletteViewModel::CommandPaletteViewModel(QList<CommandItem> items,
                                                 std::function<void()> onExecute, QObject* parent)
    : QObject(parent)
    , m_items(std::move(items))
    , m_onExecute(std::move(onExecute)) {
}

void CommandPaletteViewModel::setQuery(const QString& query) {
    if (m_query == query) {
        return;
    }
    m_query = query;
    emit queryChanged();
}

void CommandPaletteViewModel::setSelectedIndex(int index) {
    index = std::max(0, index);
    if (m_selectedIndex == index) {
        return;
    }
    m_selectedIndex = index;
    emit selectedIndexChanged();
}

QList<CommandItem> CommandPaletteViewModel::filteredItems() const {
    const QString needle = TextUtilities::trimmed(m_query);
    if (needle.isEmpty()) {
        return m_items;
    }
    QList<CommandItem> result;
    for (const CommandItem& item : m_items) {
        const bool inTitle = item.title.contains(needle, Qt::CaseInsensitive);
        const bool inSubtitle =
            item.subtitle && item.subtitle->contains(needle, Qt::CaseInsensitive);
        if (inTitle || inSubtitle) {
            result.append(item);
        }
    }
    return result;
}

void CommandPaletteViewModel::moveSelection(int step) {
    const qsizetype count = filteredItems().size();
    if (count == 0) {
        setSelectedIndex(0);
        return;
    }
    const int moved = std::max(0, m_selectedIndex + step);
    setSelectedIndex(std::min(moved, int(count - 1)));
}

void CommandPaletteViewModel::executeSelected() {
    const QList<CommandItem> items = filteredItems();
    if (items.isEmpty()) {
        return;
    }
    const int index = std::clamp(m_selectedIndex, 0, int(items.size() - 1));
    const std::function<void()> action = items.at(index).action;
    if (m_onExecute) {
        m_onExecute();
    }
    if (action) {
        action();
    }
}

void CommandPaletteViewModel::execute(int index) {
    const QList<CommandItem> items = filteredItems();
    if (index < 0 || index >= items.size()) {
        return;
    }
    const std::function<void()> action = items.at(index).action;
    if (m_onExecute) {
        m_onExecute();
    }
    if (action) {
        action();
    }
}
