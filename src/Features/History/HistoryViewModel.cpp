#include "Features/History/HistoryViewModel.h"

#include "Features/History/HistoryStore.h"
#include "Features/Toast/ToastWindow.h"
#include "Platform/Clipboard/Pasteboard.h"
#include "Platform/PlatformLayers.h"

HistoryViewModel::HistoryViewModel(HistoryStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store) {
    connect(&m_store, &HistoryStore::recordsChanged, this, &HistoryViewModel::filteredChanged);
}

void HistoryViewModel::setSearchText(const QString& text) {
    if (text != m_searchText) {
        m_searchText = text;
        emit searchTextChanged();
        emit filteredChanged();
    }
}

QList<HistoryRecord> HistoryViewModel::filtered() const {
    return m_store.search(m_searchText);
}

QString HistoryViewModel::emptyStateTitle() const {
    // As typed: a search of spaces still counts as a search.
    return m_searchText.isEmpty() ? QStringLiteral("还没有历史记录")
                                  : QStringLiteral("没有匹配的记录");
}

void HistoryViewModel::copy(const HistoryRecord& record) const {
    PlatformLayers::pasteboard()->writeText(record.resultText.value_or(record.sourceText));
    ToastWindow::show(QStringLiteral("内容已复制"), QStringLiteral("checkmark"));
}

void HistoryViewModel::remove(const QUuid& id) {
    m_store.deleteRecord(id);
}

QString HistoryViewModel::label(const QString& recordType) {
    if (recordType.contains(QLatin1String("ai"))) {
        return QStringLiteral("AI");
    }
    if (recordType.contains(QLatin1String("ocr"))) {
        return QStringLiteral("OCR");
    }
    if (recordType.contains(QLatin1String("replace"))) {
        return QStringLiteral("替换");
    }
    return QStringLiteral("翻译");
}

ZEIcon HistoryViewModel::icon(const QString& recordType) {
    if (recordType.contains(QLatin1String("ai"))) {
        return ZEIcon::messageQuestion;
    }
    if (recordType.contains(QLatin1String("ocr"))) {
        return ZEIcon::scanText;
    }
    return ZEIcon::languages;
}
