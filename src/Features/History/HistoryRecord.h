#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// One entry of the local history.
struct HistoryRecord {
    QUuid id;
    QDateTime createdAt;
    QString sourceText;
    std::optional<QString> resultText; // the only field that changes after saving
    QString recordType;

    bool operator==(const HistoryRecord& other) const = default;

    // The record as one object of history.json.
    QJsonObject toJson() const;
    // nullopt when the object breaks the file format.
    static std::optional<HistoryRecord> fromJson(const QJsonValue& value);
};

size_t qHash(const HistoryRecord& record, size_t seed = 0);

// What produced a record; the file and the history window use these exact
// strings.
namespace HistoryRecordType {
inline const QString captureOCR = QStringLiteral("capture-ocr");
inline const QString captureTranslation = QStringLiteral("capture-translation");
inline const QString captureAI = QStringLiteral("capture-ai");
inline const QString clipboardTranslation = QStringLiteral("clipboard-translation");
inline const QString selectionTranslation = QStringLiteral("selection-translation");
inline const QString selectionReplace = QStringLiteral("selection-replace");
inline const QString inputTranslation = QStringLiteral("input-translation");
inline const QString directAI = QStringLiteral("direct-ai");
} // namespace HistoryRecordType
