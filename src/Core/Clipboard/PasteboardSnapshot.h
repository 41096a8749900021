#pragma once

#include "Platform/Clipboard/Pasteboard.h"

#include <QList>

// Everything a pasteboard holds, kept to be written back after an exchange
// borrowed it. An X11 clipboard holds at most one item: its formats with
// their bytes.
class PasteboardSnapshot {
public:
    // Every format the holder offers whose data it gives; a format it
    // cannot give is left out.
    explicit PasteboardSnapshot(const Pasteboard& pasteboard);

    // Writes the same formats with the same bytes back in one write; an
    // empty snapshot leaves the pasteboard empty.
    void restore(Pasteboard& pasteboard) const;

    const QList<Pasteboard::Entry>& entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }

private:
    QList<Pasteboard::Entry> m_entries;
};
