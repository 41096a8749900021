#include "Features/History/HistoryStore.h"

#include "Core/TextUtilities.h"
#include "Platform/Environment/Environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>

namespace {

// Holds everything recognised on screen: only the user may read it.
constexpr QFileDevice::Permissions folderPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions filePermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

std::optional<QString> absoluteDirectory(const QString& variable) {
    const std::optional<QString> value = Environment::value(variable);
    // The base-directory rules ignore relative paths.
    if (!value || value->isEmpty() || !QDir::isAbsolutePath(*value)) {
        return std::nullopt;
    }
    return QDir::cleanPath(*value);
}

QString defaultFolder() {
    QString base;
    if (const auto state = absoluteDirectory(QStringLiteral("XDG_STATE_HOME"))) {
        base = *state;
    } else if (const auto home = absoluteDirectory(QStringLiteral("HOME"))) {
        base = QDir(*home).filePath(QStringLiteral(".local/state"));
    } else {
        base = QDir::tempPath();
    }
    return QDir(base).filePath(QStringLiteral("Zelto"));
}

void createFolder(const QString& folder) {
    QDir().mkpath(folder);
    QFile::setPermissions(folder, folderPermissions);
}

bool sameText(const QString& a, const QString& b) {
    if (a == b) {
        return true;
    }
    // Canonically equivalent spellings (a precomposed é and e + U+0301)
    // are the same text.
    return a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

} // namespace

HistoryStore& HistoryStore::shared() {
    static HistoryStore store;
    return store;
}

QString HistoryStore::defaultFilePath() {
    return QDir(defaultFolder()).filePath(QStringLiteral("history.json"));
}

HistoryStore::HistoryStore(std::optional<QString> filePath, QObject* parent)
    : QObject(parent) {
    const QString folder = defaultFolder();
    createFolder(folder);
    m_filePath = filePath ? *filePath : QDir(folder).filePath(QStringLiteral("history.json"));
    load();
}

void HistoryStore::load() {
    QFile file(m_filePath);
    if (!file.exists()) {
        return;
    }
    m_fileUnreadable = true;
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return;
    }
    QList<HistoryRecord> loaded;
    const QJsonArray array = document.array();
    loaded.reserve(array.size());
    for (const QJsonValue& value : array) {
        std::optional<HistoryRecord> record = HistoryRecord::fromJson(value);
        if (!record) {
            return;
        }
        loaded.append(std::move(*record));
    }
    std::stable_sort(
        loaded.begin(), loaded.end(),
        [](const HistoryRecord& a, const HistoryRecord& b) { return a.createdAt > b.createdAt; });
    m_records = std::move(loaded);
    m_fileUnreadable = false;
}

void HistoryStore::save(const QString& sourceText, const std::optional<QString>& resultText,
                        const QString& recordType) {
    HistoryRecord record;
    record.id = QUuid::createUuid();
    record.createdAt = QDateTime::currentDateTimeUtc();
    record.sourceText = sourceText;
    record.resultText = resultText;
    record.recordType = recordType;
    m_records.prepend(std::move(record));
    if (m_records.size() > maximumRecords) {
        m_records.resize(maximumRecords);
    }
    persist();
    emit recordsChanged();
}

void HistoryStore::updateLatestResult(const QString& sourceText, const QString& resultText) {
    const auto found =
        std::find_if(m_records.begin(), m_records.end(), [&](const HistoryRecord& record) {
            return sameText(record.sourceText, sourceText);
        });
    if (found == m_records.end()) {
        return;
    }
    found->resultText = resultText;
    persist();
    emit recordsChanged();
}

QList<HistoryRecord> HistoryStore::search(const QString& query) const {
    if (TextUtilities::isBlank(query)) {
        return m_records;
    }
    QList<HistoryRecord> found;
    for (const HistoryRecord& record : m_records) {
        if (record.sourceText.contains(query, Qt::CaseInsensitive) ||
            (record.resultText && record.resultText->contains(query, Qt::CaseInsensitive))) {
            found.append(record);
        }
    }
    return found;
}

void HistoryStore::clear() {
    m_records.clear();
    persist();
    emit recordsChanged();
}

void HistoryStore::deleteRecord(const QUuid& id) {
    m_records.removeIf([&](const HistoryRecord& record) { return record.id == id; });
    persist();
    emit recordsChanged();
}

bool HistoryStore::moveUnreadableFileAside() {
    if (!QFile::exists(m_filePath)) {
        return true;
    }
    const QString aside = m_filePath + QStringLiteral(".corrupt");
    if (QFileInfo::exists(aside) && !QFile::remove(aside)) {
        return false;
    }
    return QFile::rename(m_filePath, aside);
}

void HistoryStore::persist() {
    // A file that could not be read may still hold the user's whole history
    // (one bad record spoils the lot): keep it rather than write over it.
    if (m_fileUnreadable) {
        if (!moveUnreadableFileAside()) {
            return;
        }
        m_fileUnreadable = false;
    }
    QJsonArray array;
    for (const HistoryRecord& record : std::as_const(m_records)) {
        array.append(record.toJson());
    }
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    file.setPermissions(filePermissions);
    file.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
    file.commit();
}
