#include "Features/History/HistoryRecord.h"

#include <QHashFunctions>
#include <QRegularExpression>

namespace {

const QString idKey = QStringLiteral("id");
const QString createdAtKey = QStringLiteral("createdAt");
const QString sourceTextKey = QStringLiteral("sourceText");
const QString resultTextKey = QStringLiteral("resultText");
const QString recordTypeKey = QStringLiteral("recordType");

// The canonical 36-character form; braces or other spellings QUuid would
// also take are not valid in the file.
bool isCanonicalUuid(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    return pattern.match(text).hasMatch();
}

QString internetDate(const QDateTime& date) {
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// An internet date and time with whole seconds; a fraction of a second
// makes the text invalid.
std::optional<QDateTime> parseInternetDate(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("\\A\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})\\z"));
    if (!pattern.match(text).hasMatch()) {
        return std::nullopt;
    }
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    // Only a date that is written back in a form read again: an offset can
    // move the UTC form out of the years 0001-9999, and the next rewrite
    // would make the whole file unreadable.
    const QDateTime utc = parsed.toUTC();
    if (!pattern.match(internetDate(utc)).hasMatch()) {
        return std::nullopt;
    }
    return utc;
}

} // namespace

QJsonObject HistoryRecord::toJson() const {
    QJsonObject object;
    object.insert(idKey, id.toString(QUuid::WithoutBraces).toUpper());
    object.insert(createdAtKey, internetDate(createdAt));
    object.insert(sourceTextKey, sourceText);
    if (resultText) {
        object.insert(resultTextKey, *resultText);
    }
    object.insert(recordTypeKey, recordType);
    return object;
}

std::optional<HistoryRecord> HistoryRecord::fromJson(const QJsonValue& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(idKey);
    const QJsonValue createdAt = object.value(createdAtKey);
    const QJsonValue sourceText = object.value(sourceTextKey);
    const QJsonValue resultText = object.value(resultTextKey);
    const QJsonValue recordType = object.value(recordTypeKey);
    if (!id.isString() || !createdAt.isString() || !sourceText.isString() ||
        !recordType.isString()) {
        return std::nullopt;
    }
    if (!isCanonicalUuid(id.toString())) {
        return std::nullopt;
    }
    const std::optional<QDateTime> date = parseInternetDate(createdAt.toString());
    if (!date) {
        return std::nullopt;
    }
    HistoryRecord record;
    record.id = QUuid::fromString(id.toString());
    record.createdAt = *date;
    record.sourceText = sourceText.toString();
    if (resultText.isString()) {
        record.resultText = resultText.toString();
    } else if (!resultText.isUndefined() && !resultText.isNull()) {
        return std::nullopt;
    }
    record.recordType = recordType.toString();
    return record;
}

size_t qHash(const HistoryRecord& record, size_t seed) {
    return qHashMulti(seed, record.id, record.createdAt, record.sourceText,
                      record.resultText.has_value(), record.resultText.value_or(QString()),
                      record.recordType);
}
