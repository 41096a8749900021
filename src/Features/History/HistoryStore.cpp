#include "Features/History/HistoryStore.h"

#include "Core/TextUtilities.h"
#include "Platform/Environment/Environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStorageInfo>

#include <algorithm>

#include <unistd.h>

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

QString unreadableFile(const QString& reason) {
    return QStringLiteral(
               "历史记录文件无法读取：%1。原文件会另存为 history.json.corrupt，不会被覆盖。")
        .arg(reason);
}

// Short enough for a notice. Worked out after the failure from what the
// folder and its disk look like now: Qt's own error texts are English and
// do not tell the causes apart.
QString writeFailure(const QString& filePath, qint64 bytes) {
    const QFileInfo file(filePath);
    const QString folder = file.absolutePath();
    QString reason;
    if (!QFileInfo(folder).isDir()) {
        reason = QStringLiteral("文件夹不存在");
    } else if (file.isDir()) {
        reason = QStringLiteral("路径是文件夹");
    } else if (::access(QFile::encodeName(folder).constData(), W_OK) != 0) {
        reason = QStringLiteral("没有写入权限");
    } else if (const QStorageInfo disk(folder); disk.isValid() && disk.isReadOnly()) {
        reason = QStringLiteral("磁盘为只读");
    } else if (disk.isValid() && disk.bytesAvailable() < bytes) {
        reason = QStringLiteral("磁盘空间不足");
    } else {
        reason = QStringLiteral("文件写入失败");
    }
    return QStringLiteral("历史记录未保存：") + reason;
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
        m_loadError = unreadableFile(QStringLiteral("文件无法打开"));
        return;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.trimmed().isEmpty()) {
        m_loadError = unreadableFile(QStringLiteral("文件是空的"));
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        m_loadError = unreadableFile(
            QStringLiteral("不是有效的 JSON（第 %1 个字符处）").arg(error.offset + 1));
        return;
    }
    if (!document.isArray()) {
        m_loadError = unreadableFile(QStringLiteral("内容不是记录列表"));
        return;
    }
    QList<HistoryRecord> loaded;
    const QJsonArray array = document.array();
    loaded.reserve(array.size());
    for (const QJsonValue& value : array) {
        std::optional<HistoryRecord> record = HistoryRecord::fromJson(value);
        if (!record) {
            m_loadError =
                unreadableFile(QStringLiteral("第 %1 条记录无法识别").arg(loaded.size() + 1));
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

void HistoryStore::updateResult(const QUuid& id, const QString& resultText) {
    const auto found = std::find_if(m_records.begin(), m_records.end(),
                                    [&](const HistoryRecord& record) { return record.id == id; });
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

bool HistoryStore::clear() {
    m_records.clear();
    const bool written = persist();
    emit recordsChanged();
    return written;
}

bool HistoryStore::deleteRecord(const QUuid& id) {
    m_records.removeIf([&](const HistoryRecord& record) { return record.id == id; });
    const bool written = persist();
    emit recordsChanged();
    return written;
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

bool HistoryStore::persist() {
    // A file that could not be read may still hold the user's whole history
    // (one bad record spoils the lot): keep it rather than write over it.
    if (m_fileUnreadable) {
        if (!moveUnreadableFileAside()) {
            m_writeError = QStringLiteral("历史记录未保存：旧文件无法另存");
            return false;
        }
        m_fileUnreadable = false;
    }
    QJsonArray array;
    for (const HistoryRecord& record : std::as_const(m_records)) {
        array.append(record.toJson());
    }
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
    QSaveFile file(m_filePath);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        file.setPermissions(filePermissions);
        written = file.write(bytes) == bytes.size() && file.commit();
    }
    if (!written) {
        m_writeError = writeFailure(m_filePath, bytes.size());
        return false;
    }
    m_writeError.reset();
    return true;
}
