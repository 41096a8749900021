#include "Features/OCR/OCRResult.h"

#include <QHash>
#include <QJsonArray>
#include <QTimeZone>

#include <charconv>
#include <cmath>

namespace {

// The shortest text that reads back as the same double, written the way
// Swift describes a Double: fixed notation with at least one decimal,
// exponent notation below 1e-4 and from 2^53 up.
QString shortestDecimal(double value) {
    if (std::isnan(value)) {
        return QStringLiteral("nan");
    }
    if (std::isinf(value)) {
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    }
    if (value == 0) {
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    }
    char buffer[64];
    const auto scientific =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const QString text = QString::fromLatin1(buffer, qsizetype(scientific.ptr - buffer));
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    QString digits = text.left(e);
    digits.remove(QLatin1Char('-'));
    digits.remove(QLatin1Char('.'));
    const int exponent = text.mid(e + 1).toInt();
    const double magnitude = std::fabs(value);

    QString out = value < 0 ? QStringLiteral("-") : QString();
    if (magnitude < 1e-4 || magnitude >= 9007199254740992.0) {
        out += digits.left(1);
        if (digits.size() > 1) {
            out += QLatin1Char('.') + digits.mid(1);
        }
        out += exponent < 0 ? QStringLiteral("e-") : QStringLiteral("e+");
        out += QStringLiteral("%1").arg(std::abs(exponent), 2, 10, QLatin1Char('0'));
    } else if (exponent < 0) {
        out += QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
    } else {
        const qsizetype whole = exponent + 1;
        if (digits.size() <= whole) {
            out += digits + QString(whole - digits.size(), QLatin1Char('0')) + QStringLiteral(".0");
        } else {
            out += digits.left(whole) + QLatin1Char('.') + digits.mid(whole);
        }
    }
    return out;
}

const QDateTime& referenceDate() {
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}

bool sameRect(const QRectF& a, const QRectF& b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

} // namespace

QString OCRParagraph::id() const {
    return shortestDecimal(normalizedBoundingBox.x()) + QLatin1Char('-') +
           shortestDecimal(normalizedBoundingBox.y()) + QLatin1Char('-') + text;
}

bool OCRParagraph::operator==(const OCRParagraph& other) const {
    return text == other.text && confidence == other.confidence &&
           sameRect(normalizedBoundingBox, other.normalizedBoundingBox);
}

QJsonObject OCRParagraph::toJson() const {
    const QRectF& box = normalizedBoundingBox;
    return QJsonObject{
        {QStringLiteral("text"), text},
        {QStringLiteral("confidence"), double(confidence)},
        {QStringLiteral("normalizedBoundingBox"),
         QJsonArray{QJsonArray{box.x(), box.y()}, QJsonArray{box.width(), box.height()}}},
    };
}

std::optional<OCRParagraph> OCRParagraph::fromJson(const QJsonObject& object) {
    const QJsonValue text = object.value(QStringLiteral("text"));
    const QJsonValue confidence = object.value(QStringLiteral("confidence"));
    const QJsonValue box = object.value(QStringLiteral("normalizedBoundingBox"));
    if (!text.isString() || !confidence.isDouble() || !box.isArray()) {
        return std::nullopt;
    }
    const QJsonArray pair = box.toArray();
    if (pair.size() != 2 || !pair[0].isArray() || !pair[1].isArray()) {
        return std::nullopt;
    }
    const QJsonArray origin = pair[0].toArray();
    const QJsonArray size = pair[1].toArray();
    if (origin.size() != 2 || size.size() != 2) {
        return std::nullopt;
    }
    for (const QJsonValue& number : {origin[0], origin[1], size[0], size[1]}) {
        if (!number.isDouble()) {
            return std::nullopt;
        }
    }
    return OCRParagraph{
        text.toString(),
        float(confidence.toDouble()),
        QRectF(origin[0].toDouble(), origin[1].toDouble(), size[0].toDouble(), size[1].toDouble()),
    };
}

size_t qHash(const OCRParagraph& paragraph, size_t seed) {
    const QRectF& box = paragraph.normalizedBoundingBox;
    return qHashMulti(seed, paragraph.text, paragraph.confidence, box.x(), box.y(), box.width(),
                      box.height());
}

QString OCRResult::fullText() const {
    QStringList texts;
    texts.reserve(paragraphs.size());
    for (const OCRParagraph& paragraph : paragraphs) {
        texts.append(paragraph.text);
    }
    return texts.join(QLatin1Char('\n'));
}

bool OCRResult::operator==(const OCRResult& other) const {
    return paragraphs == other.paragraphs && detectedLanguage == other.detectedLanguage &&
           createdAt == other.createdAt;
}

QJsonObject OCRResult::toJson() const {
    QJsonArray list;
    for (const OCRParagraph& paragraph : paragraphs) {
        list.append(paragraph.toJson());
    }
    QJsonObject object{
        {QStringLiteral("paragraphs"), list},
        {QStringLiteral("createdAt"), double(referenceDate().msecsTo(createdAt)) / 1000.0},
    };
    if (detectedLanguage) {
        object.insert(QStringLiteral("detectedLanguage"), *detectedLanguage);
    }
    return object;
}

std::optional<OCRResult> OCRResult::fromJson(const QJsonObject& object) {
    const QJsonValue list = object.value(QStringLiteral("paragraphs"));
    const QJsonValue created = object.value(QStringLiteral("createdAt"));
    const QJsonValue language = object.value(QStringLiteral("detectedLanguage"));
    if (!list.isArray() || !created.isDouble() ||
        !(language.isUndefined() || language.isString())) {
        return std::nullopt;
    }
    OCRResult result;
    for (const QJsonValue& item : list.toArray()) {
        const auto paragraph =
            item.isObject() ? OCRParagraph::fromJson(item.toObject()) : std::nullopt;
        if (!paragraph) {
            return std::nullopt;
        }
        result.paragraphs.append(*paragraph);
    }
    if (language.isString()) {
        result.detectedLanguage = language.toString();
    }
    result.createdAt = referenceDate().addMSecs(qint64(std::llround(created.toDouble() * 1000.0)));
    return result;
}

size_t qHash(const OCRResult& result, size_t seed) {
    size_t hash = qHashRange(result.paragraphs.cbegin(), result.paragraphs.cend(), seed);
    return qHashMulti(hash, result.detectedLanguage.value_or(QString()),
                      result.detectedLanguage.has_value(), result.createdAt);
}
