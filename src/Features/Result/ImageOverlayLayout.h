#pragma once

#include "Features/OCR/OCRResult.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

// Where the image overlay puts the captured image and the label of each
// recognised region. Pure functions of sizes in logical pixels.
namespace ImageOverlayLayout {

inline constexpr double minimumLabelWidth = 30;
inline constexpr double minimumLabelHeight = 18;
inline constexpr double fontSizeFactor = 0.62;
inline constexpr double minimumFontSize = 9;
inline constexpr double maximumFontSize = 16;

// The image fitted into the space and centred; the whole space when the
// image has no width or no height.
QRectF imageRect(const QSizeF& imageSize, const QSizeF& space);

// A region's label: its box (normalised, origin at the bottom left) moved
// into the image rectangle with y flipped, grown to the minimum size to the
// right and downwards from its top-left corner.
QRectF labelRect(const QRectF& normalizedBox, const QRectF& imageRect);

// The label's font size: 0.62 of its height, between 9 and 16.
double fontSize(double labelHeight);

// The translation's lines, empty ones kept ("" gives one empty line).
QStringList translatedLines(const QString& translatedText);

// Line `index` of the translation, else the region's recognised text.
QString labelText(qsizetype index, const QStringList& lines, const QString& recognizedText);

struct Label {
    QString id;
    QRectF rect;
    QString text;
    double fontSize = 0;
};

// One label per paragraph, in recognition order.
QList<Label> labels(const QList<OCRParagraph>& paragraphs, const QString& translatedText,
                    const QSizeF& imageSize, const QSizeF& space);

} // namespace ImageOverlayLayout
