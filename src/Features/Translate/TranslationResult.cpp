#include "Features/Translate/TranslationResult.h"

#include "Services/DeepSeekError.h"

#include <QHashFunctions>
#include <QJsonValue>

namespace {

QString requiredString(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        throw DeepSeekError::decoding(QStringLiteral("翻译结果的“%1”缺失或不是文本。").arg(key));
    }
    return value.toString();
}

} // namespace

QJsonObject TranslationResult::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper());
    object.insert(QStringLiteral("sourceText"), sourceText);
    object.insert(QStringLiteral("translatedText"), translatedText);
    if (sourceLanguage) {
        object.insert(QStringLiteral("sourceLanguage"), *sourceLanguage);
    }
    object.insert(QStringLiteral("targetLanguage"), targetLanguage);
    object.insert(QStringLiteral("createdAt"), createdAt.toUTC().toString(Qt::ISODateWithMs));
    return object;
}

TranslationResult TranslationResult::fromJson(const QJsonObject& object) {
    TranslationResult result;
    result.id = QUuid::fromString(requiredString(object, QStringLiteral("id")));
    if (result.id.isNull()) {
        throw DeepSeekError::decoding(QStringLiteral("翻译结果的“id”不是有效的 UUID。"));
    }
    result.sourceText = requiredString(object, QStringLiteral("sourceText"));
    result.translatedText = requiredString(object, QStringLiteral("translatedText"));
    const QJsonValue sourceLanguage = object.value(QStringLiteral("sourceLanguage"));
    if (!sourceLanguage.isUndefined() && !sourceLanguage.isNull()) {
        result.sourceLanguage = requiredString(object, QStringLiteral("sourceLanguage"));
    }
    result.targetLanguage = requiredString(object, QStringLiteral("targetLanguage"));
    result.createdAt = QDateTime::fromString(requiredString(object, QStringLiteral("createdAt")),
                                             Qt::ISODateWithMs);
    if (!result.createdAt.isValid()) {
        throw DeepSeekError::decoding(QStringLiteral("翻译结果的“createdAt”不是有效的日期。"));
    }
    return result;
}

size_t qHash(const TranslationResult& result, size_t seed) {
    return qHashMulti(seed, result.id, result.sourceText, result.translatedText,
                      result.sourceLanguage.has_value(), result.sourceLanguage.value_or(QString()),
                      result.targetLanguage, result.createdAt);
}
