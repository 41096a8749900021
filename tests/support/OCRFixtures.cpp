#include "support/OCRFixtures.h"

#include <QDateTime>

OCRResult recognisedLines(const QStringList& lines, std::optional<QString> language, QSizeF box) {
    OCRResult result;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        OCRParagraph paragraph;
        paragraph.text = lines.at(i);
        paragraph.confidence = 0.9f;
        paragraph.normalizedBoundingBox =
            QRectF(0.1, 0.8 - 0.2 * static_cast<double>(i), box.width(), box.height());
        result.paragraphs.append(paragraph);
    }
    result.detectedLanguage = std::move(language);
    result.createdAt = QDateTime::currentDateTimeUtc();
    return result;
}
