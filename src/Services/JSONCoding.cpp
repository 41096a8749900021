#include "Services/JSONCoding.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace JSONCoding {

namespace {

QString quoted(QLatin1StringView key) {
    return QStringLiteral("\u201C") + key + QStringLiteral("\u201D");
}

[[noreturn]] void missing(QLatin1StringView key) {
    throw DecodingError(QStringLiteral("缺少字段") + quoted(key) + QStringLiteral("。"));
}

[[noreturn]] void wrongType(QLatin1StringView key, const QString& expected) {
    throw DecodingError(QStringLiteral("字段") + quoted(key) + QStringLiteral("应为") + expected +
                        QStringLiteral("。"));
}

QJsonValue present(const QJsonObject& parent, QLatin1StringView key) {
    const auto it = parent.constFind(key);
    if (it == parent.constEnd() || it->isNull() || it->isUndefined()) {
        missing(key);
    }
    return *it;
}

std::optional<QJsonValue> presentOrAbsent(const QJsonObject& parent, QLatin1StringView key) {
    const auto it = parent.constFind(key);
    if (it == parent.constEnd() || it->isNull() || it->isUndefined()) {
        return std::nullopt;
    }
    return *it;
}

const QString objectWord = QStringLiteral("对象");
const QString arrayWord = QStringLiteral("数组");
const QString stringWord = QStringLiteral("字符串");

} // namespace

QJsonObject parseObject(QByteArrayView bytes) {
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(bytes.data(), bytes.size()), &error);
    if (error.error != QJsonParseError::NoError) {
        throw DecodingError(
            QStringLiteral("数据不是有效的 JSON（第 %1 字节处）。").arg(error.offset + 1));
    }
    if (!document.isObject()) {
        throw DecodingError(QStringLiteral("数据的顶层不是 JSON 对象。"));
    }
    return document.object();
}

QJsonObject requiredObject(const QJsonObject& parent, QLatin1StringView key) {
    const QJsonValue value = present(parent, key);
    if (!value.isObject()) {
        wrongType(key, objectWord);
    }
    return value.toObject();
}

QJsonArray requiredArray(const QJsonObject& parent, QLatin1StringView key) {
    const QJsonValue value = present(parent, key);
    if (!value.isArray()) {
        wrongType(key, arrayWord);
    }
    return value.toArray();
}

QString requiredString(const QJsonObject& parent, QLatin1StringView key) {
    const QJsonValue value = present(parent, key);
    if (!value.isString()) {
        wrongType(key, stringWord);
    }
    return value.toString();
}

std::optional<QJsonObject> optionalObject(const QJsonObject& parent, QLatin1StringView key) {
    const auto value = presentOrAbsent(parent, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isObject()) {
        wrongType(key, objectWord);
    }
    return value->toObject();
}

std::optional<QString> optionalString(const QJsonObject& parent, QLatin1StringView key) {
    const auto value = presentOrAbsent(parent, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->isString()) {
        wrongType(key, stringWord);
    }
    return value->toString();
}

QJsonObject objectElement(const QJsonValue& element, QLatin1StringView arrayKey) {
    if (!element.isObject()) {
        throw DecodingError(QStringLiteral("数组") + quoted(arrayKey) +
                            QStringLiteral("的元素应为对象。"));
    }
    return element.toObject();
}

QJsonValue finiteNumber(double value, QLatin1StringView key) {
    if (!std::isfinite(value)) {
        throw EncodingError(QStringLiteral("无法写入请求：") + quoted(key) +
                            QStringLiteral("必须是有限的数值。"));
    }
    return QJsonValue(value);
}

} // namespace JSONCoding
