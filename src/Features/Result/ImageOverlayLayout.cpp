#include "Features/Result/ImageOverlayLayout.h"

#include <algorithm>

namespace ImageOverlayLayout {

QRectF imageRect(const QSizeF& imageSize, const QSizeF& space) {
    const double iw = imageSize.width();
    const double ih = imageSize.height();
    if (!(iw > 0 && ih > 0)) {
        return QRectF(QPointF(0, 0), space);
    }
    const double scale = std::min(space.width() / iw, space.height() / ih);
    const double width = iw * scale;
    const double height = ih * scale;
    return QRectF((space.width() - width) / 2, (space.height() - height) / 2, width, height);
}

QRectF labelRect(const QRectF& normalizedBox, const QRectF& imageRect) {
    // The box's y is its bottom edge, counted upwards from the image's bottom.
    const double boxTop = normalizedBox.y() + normalizedBox.height();
    const double x = imageRect.x() + normalizedBox.x() * imageRect.width();
    const double y = imageRect.y() + (1 - boxTop) * imageRect.height();
    const double width = std::max(normalizedBox.width() * imageRect.width(), minimumLabelWidth);
    const double height = std::max(normalizedBox.height() * imageRect.height(), minimumLabelHeight);
    return QRectF(x, y, width, height);
}

double fontSize(double labelHeight) {
    return std::max(std::min(labelHeight * fontSizeFactor, maximumFontSize), minimumFontSize);
}

QStringList translatedLines(const QString& translatedText) {
    QStringList lines = translatedText.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    if (lines.isEmpty()) {
        lines.append(translatedText);
    }
    return lines;
}

QString labelText(qsizetype index, const QStringList& lines, const QString& recognizedText) {
    return index >= 0 && index < lines.size() ? lines.at(index) : recognizedText;
}

QList<Label> labels(const QList<OCRParagraph>& paragraphs, const QString& translatedText,
                    const QSizeF& imageSize, const QSizeF& space) {
    const QRectF image = imageRect(imageSize, space);
    const QStringList lines = translatedLines(translatedText);
    QList<Label> result;
    result.reserve(paragraphs.size());
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        const OCRParagraph& paragraph = paragraphs.at(i);
        Label label;
        label.id = paragraph.id();
        label.rect = labelRect(paragraph.normalizedBoundingBox, image);
        label.text = labelText(i, lines, paragraph.text);
        label.fontSize = fontSize(label.rect.height());
        result.append(label);
    }
    return result;
}

} // namespace ImageOverlayLayout
