#include "Features/Result/ImageOverlayView.h"

#include "Core/Theme/ClampedText.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/Theme.h"
#include "Features/Result/ImageOverlayLayout.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

ImageOverlayView::ImageOverlayView(const QImage& image, const QList<OCRParagraph>& paragraphs,
                                   const QString& translatedText, QWidget* parent)
    : QWidget(parent)
    , m_image(image)
    , m_paragraphs(paragraphs)
    , m_translatedText(translatedText) {
}

void ImageOverlayView::setTranslatedText(const QString& text) {
    if (text == m_translatedText) {
        return;
    }
    m_translatedText = text;
    update();
}

QFont ImageOverlayView::labelFont(const QString& text, double fontSize, const QSizeF& inner) {
    QFont font;
    font.setWeight(QFont::Medium);
    const int largest = std::max(1, static_cast<int>(std::lround(fontSize)));
    const int smallest = std::max(1, static_cast<int>(std::ceil(fontSize * minimumTextScale)));
    for (int size = largest; size >= smallest; --size) {
        font.setPixelSize(size);
        const ClampedText::Lines laid =
            ClampedText::layOut(text, font, inner.width(), maximumLabelLines);
        const double height = QFontMetricsF(font).height() * double(laid.lines.size());
        if (!laid.truncated && height <= inner.height()) {
            return font;
        }
    }
    font.setPixelSize(smallest);
    return font;
}

void ImageOverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Theme::color(Theme::ColorToken::page, this));

    const QSizeF space(size());
    const QSizeF imageSize(m_image.width(), m_image.height());
    if (!m_image.isNull()) {
        painter.drawImage(ImageOverlayLayout::imageRect(imageSize, space), m_image);
    }

    QColor background(Qt::black);
    background.setAlphaF(static_cast<float>(labelOpacity));
    const QList<ImageOverlayLayout::Label> labels =
        ImageOverlayLayout::labels(m_paragraphs, m_translatedText, imageSize, space);
    for (const ImageOverlayLayout::Label& label : labels) {
        painter.fillPath(Surfaces::roundedRect(label.rect, labelRadius), background);
        const QRectF inner = label.rect.adjusted(labelPadding, 0, -labelPadding, 0);
        if (label.text.isEmpty() || inner.width() <= 0) {
            continue;
        }
        const QFont font = labelFont(label.text, label.fontSize, inner.size());
        // The third line ends the label, with what did not fit elided.
        const ClampedText::Lines laid =
            ClampedText::layOut(label.text, font, inner.width(), maximumLabelLines);
        const QFontMetricsF metrics(font);
        const double blockHeight = metrics.height() * static_cast<double>(laid.lines.size());
        double y = inner.center().y() - blockHeight / 2;
        painter.save();
        painter.setClipRect(label.rect);
        painter.setFont(font);
        painter.setPen(Qt::white);
        for (const QString& line : std::as_const(laid.lines)) {
            painter.drawText(QRectF(inner.left(), y, inner.width(), metrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line.trimmed());
            y += metrics.height();
        }
        painter.restore();
    }
}
