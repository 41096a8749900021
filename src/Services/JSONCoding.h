#pragma once

#include "Core/Error.h"

#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>

#include <optional>

// Strict reading of the service's JSON documents: a required member must be
// present and of its type; an optional one may be missing or null, and is
// otherwise of its type too. Members nobody names are ignored.
namespace JSONCoding {

// The JSON reader's failure; its description says what was wrong.
class DecodingError : public SystemError {
public:
    using SystemError::SystemError;
};

// The JSON writer's failure (a value JSON cannot hold).
class EncodingError : public SystemError {
public:
    using SystemError::SystemError;
};

// The document's top-level object.
QJsonObject parseObject(QByteArrayView bytes);

QJsonObject requiredObject(const QJsonObject& parent, QLatin1StringView key);
QJsonArray requiredArray(const QJsonObject& parent, QLatin1StringView key);
QString requiredString(const QJsonObject& parent, QLatin1StringView key);
std::optional<QJsonObject> optionalObject(const QJsonObject& parent, QLatin1StringView key);
std::optional<QString> optionalString(const QJsonObject& parent, QLatin1StringView key);
// An element of an array that must be an object.
QJsonObject objectElement(const QJsonValue& element, QLatin1StringView arrayKey);

// A JSON number for the value; throws EncodingError when it is not finite
// (QJsonDocument would write null).
QJsonValue finiteNumber(double value, QLatin1StringView key);

} // namespace JSONCoding
