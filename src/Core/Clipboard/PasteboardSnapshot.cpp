#include "Core/Clipboard/PasteboardSnapshot.h"

PasteboardSnapshot::PasteboardSnapshot(const Pasteboard& pasteboard) {
    const QStringList formats = pasteboard.formats();
    for (const QString& format : formats) {
        if (std::optional<QByteArray> data = pasteboard.data(format)) {
            m_entries.append({format, std::move(*data)});
        }
    }
}

void PasteboardSnapshot::restore(Pasteboard& pasteboard) const {
    if (m_entries.isEmpty()) {
        pasteboard.clear();
        return;
    }
    pasteboard.write(m_entries);
}
