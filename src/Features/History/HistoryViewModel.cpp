#include "Features/History/HistoryViewModel.h"

#include "Features/History/HistoryStore.h"
#include "Features/Result/ResultPanelWindow.h"
#include "Features/Result/ResultWindowPresenter.h"
#include "Features/Toast/ToastWindow.h"
#include "Platform/Clipboard/Pasteboard.h"
#include "Platform/PlatformLayers.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// The locale's long date without the weekday and with the month
// abbreviated ("Jan 31, 2025", "2025年1月31日"): Qt has no medium style.
QString abbreviatedDateFormat(const QLocale& locale) {
    static const QRegularExpression weekday(QStringLiteral("\\s*,?\\s*dddd\\s*,?\\s*"));
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.replace(weekday, QStringLiteral(" "));
    format = format.trimmed();
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format;
}

// The locale's short time without seconds; a day period Qt cannot write
// ("B") becomes the AM/PM text.
QString shortTimeFormat(const QLocale& locale) {
    static const QRegularExpression seconds(QStringLiteral("[:.]ss"));
    static const QRegularExpression dayPeriod(QStringLiteral("B+"));
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.replace(seconds, QString());
    format.replace(dayPeriod, QStringLiteral("AP"));
    return format;
}

qsizetype filterPosition(const QString& id) {
    const QList<HistoryViewModel::Filter>& filters = HistoryViewModel::filters();
    const auto found = std::find_if(filters.cbegin(), filters.cend(),
                                    [&](const HistoryViewModel::Filter& f) { return f.id == id; });
    // An identifier not in the bar counts as the first position.
    return found == filters.cend() ? 0 : found - filters.cbegin();
}

} // namespace

const QList<HistoryViewModel::Filter>& HistoryViewModel::filters() {
    static const QList<Filter> all{
        {allFilter, QStringLiteral("全部")},
        {QStringLiteral("ocr"), QStringLiteral("OCR")},
        {QStringLiteral("translation"), QStringLiteral("翻译")},
        {QStringLiteral("ai"), QStringLiteral("AI")},
        {QStringLiteral("replace"), QStringLiteral("替换")},
    };
    return all;
}

HistoryViewModel::HistoryViewModel(HistoryStore& store, QObject* parent)
    : HistoryViewModel(store, ResultWindowPresenter::shared(), parent) {
}

HistoryViewModel::HistoryViewModel(HistoryStore& store, ResultWindowPresenter& presenter,
                                   QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_presenter(presenter)
    , m_canClearAll(!store.records().isEmpty()) {
    connect(&m_store, &HistoryStore::recordsChanged, this, &HistoryViewModel::storeChanged);
    reportWriteFailures(m_store);
}

void HistoryViewModel::storeChanged() {
    const bool canClear = canClearAll();
    if (canClear != m_canClearAll) {
        m_canClearAll = canClear;
        emit canClearAllChanged();
    }
    emit recordsChanged();
    emit filteredChanged();
}

void HistoryViewModel::setSearchText(const QString& text) {
    if (text != m_searchText) {
        m_searchText = text;
        emit searchTextChanged();
        emit filteredChanged();
    }
}

bool HistoryViewModel::selectFilter(const QString& id) {
    if (id == m_selectedType) {
        return false;
    }
    m_movesForward = filterPosition(m_selectedType) < filterPosition(id);
    m_selectedType = id;
    emit selectedTypeChanged();
    emit filteredChanged();
    return true;
}

bool HistoryViewModel::passesFilter(const QString& recordType, const QString& filterId) {
    return filterId == allFilter || recordType.contains(filterId);
}

QList<HistoryRecord> HistoryViewModel::filtered() const {
    QList<HistoryRecord> records = m_store.search(m_searchText);
    if (m_selectedType != allFilter) {
        records.removeIf([this](const HistoryRecord& record) {
            return !passesFilter(record.recordType, m_selectedType);
        });
    }
    return records;
}

QString HistoryViewModel::emptyStateTitle() const {
    return m_store.records().isEmpty() ? QStringLiteral("还没有历史记录")
                                       : QStringLiteral("没有匹配的记录");
}

bool HistoryViewModel::canClearAll() const {
    return !m_store.records().isEmpty();
}

void HistoryViewModel::setConfirmsDeleteAll(bool confirms) {
    if (confirms != m_confirmsDeleteAll) {
        m_confirmsDeleteAll = confirms;
        emit confirmsDeleteAllChanged();
    }
}

void HistoryViewModel::requestClearAll() {
    if (canClearAll()) {
        setConfirmsDeleteAll(true);
    }
}

void HistoryViewModel::confirmClearAll() {
    setConfirmsDeleteAll(false);
    m_store.clear();
}

void HistoryViewModel::cancelClearAll() {
    setConfirmsDeleteAll(false);
}

void HistoryViewModel::open(const HistoryRecord& record) const {
    m_presenter.show(record.sourceText, record.resultText.value_or(QString()), record.id);
}

void HistoryViewModel::copy(const HistoryRecord& record) const {
    PlatformLayers::pasteboard()->writeText(record.resultText.value_or(record.sourceText));
    ToastWindow::show(QStringLiteral("内容已复制"), QStringLiteral("checkmark"));
}

void HistoryViewModel::remove(const QUuid& id) {
    m_store.deleteRecord(id);
}

void HistoryViewModel::reportWriteFailures(HistoryStore& store) {
    // However many windows and workflows share the store, one notice per
    // failure.
    static const char* const reporting = "zelto.reportsWriteFailures";
    if (store.property(reporting).toBool()) {
        return;
    }
    store.setProperty(reporting, true);
    QObject::connect(&store, &HistoryStore::writeFailed, &store, [](const QString& message) {
        ToastWindow::show(message, QStringLiteral("exclamationmark.triangle"));
    });
}

std::optional<QString> HistoryViewModel::loadError() const {
    return m_store.loadError();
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

QString HistoryViewModel::timestamp(const QDateTime& createdAt, const QLocale& locale) {
    const QDateTime local = createdAt.toLocalTime();
    return locale.toString(local.date(), abbreviatedDateFormat(locale)) + QLatin1Char(' ') +
           locale.toString(local.time(), shortTimeFormat(locale));
}
