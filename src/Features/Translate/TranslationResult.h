#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

// The outcome of one whole translation.
struct TranslationResult {
    QUuid id;
    // As handed in, untrimmed.
    QString sourceText;
    // The model's answer exactly as returned, untrimmed.
    QString translatedText;
    // The detected tag as detection gave it; absent when nothing was detected.
    std::optional<QString> sourceLanguage;
    // The target the request used, after the source-equals-target switch.
    QString targetLanguage;
    // When the answer arrived.
    QDateTime createdAt;

    bool operator==(const TranslationResult& other) const = default;

    // Keys are the field names; "sourceLanguage" is left out when absent,
    // the id is upper-case UUID text and the date ISO 8601 in UTC with
    // milliseconds, so a round trip gives an equal value.
    QJsonObject toJson() const;
    // Throws DeepSeekError::decoding naming the first missing or mistyped
    // field.
    static TranslationResult fromJson(const QJsonObject& object);
};

size_t qHash(const TranslationResult& result, size_t seed = 0);
