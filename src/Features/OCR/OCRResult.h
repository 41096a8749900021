#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

// One recognised text region.
struct OCRParagraph {
    // Exactly as the recogniser returned it.
    QString text;
    // 0 to 1.
    float confidence = 0;
    // Normalised to the image's width and height, origin at the image's
    // bottom-left corner, y growing upward.
    QRectF normalizedBoundingBox;

    // The box's left edge, "-", its bottom edge, "-", the text; each number
    // as the shortest decimal that reads back as the same double, whole
    // numbers with ".0" ("1.0-0.25-abc").
    QString id() const;

    // Exact over every field (QRectF's own comparison is fuzzy).
    bool operator==(const OCRParagraph& other) const;

    QJsonObject toJson() const;
    // nullopt when a field is missing or of the wrong type.
    static std::optional<OCRParagraph> fromJson(const QJsonObject& object);
};

size_t qHash(const OCRParagraph& paragraph, size_t seed = 0);

// The outcome of one recognition; never changed after it is built.
struct OCRResult {
    // In recognition order.
    QList<OCRParagraph> paragraphs;
    std::optional<QString> detectedLanguage;
    QDateTime createdAt;

    // The paragraph texts joined with "\n".
    QString fullText() const;

    bool operator==(const OCRResult& other) const;

    // "paragraphs", "detectedLanguage" (left out when absent), "createdAt";
    // boxes as [[x, y], [width, height]] and the date as seconds since
    // 2001-01-01 00:00 UTC.
    QJsonObject toJson() const;
    static std::optional<OCRResult> fromJson(const QJsonObject& object);
};

size_t qHash(const OCRResult& result, size_t seed = 0);
