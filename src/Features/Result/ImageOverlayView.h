#pragma once

#include "Features/OCR/OCRResult.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

// The captured image fitted to the widget on the page colour, with one dark
// label over every recognised region: label i shows line i of the
// translation, or the region's recognised text when the translation has
// fewer lines. The image is laid out at its pixel size (one logical pixel
// per image pixel, whatever its device-pixel ratio).
class ImageOverlayView : public QWidget {
    Q_OBJECT

public:
    static constexpr double labelPadding = 4;
    static constexpr double labelRadius = 3;
    static constexpr double labelOpacity = 0.78;
    static constexpr int maximumLabelLines = 3;
    static constexpr double minimumTextScale = 0.6;

    ImageOverlayView(const QImage& image, const QList<OCRParagraph>& paragraphs,
                     const QString& translatedText, QWidget* parent = nullptr);

    const QString& translatedText() const { return m_translatedText; }
    // Each streamed fragment relabels the regions.
    void setTranslatedText(const QString& text);

    // The font a label's text is drawn in: medium weight at the label's
    // font size, shrunk (down to 0.6 of it) until the text fits the label's
    // inner width in at most three lines and its height.
    static QFont labelFont(const QString& text, double fontSize, const QSizeF& inner);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QList<OCRParagraph> m_paragraphs;
    QString m_translatedText;
};
