#include "Features/Result/ImageOverlayView.h"

#include "Core/Theme/Surfaces.h"
#include "Core/Theme/Theme.h"
#include "Features/Result/ImageOverlayLayout.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

struct LaidOutText {
    QList<QString> lines;
    double height = 0;
};

// Word-wraps the text into lines of the width (breaking anywhere when a
// word is too long, as CJK text has no spaces).
LaidOutText layOut(const QString& text, const QFont& font, double width) {
    LaidOutText result;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetricsF metrics(font);
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        result.lines.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    result.height = metrics.height() * static_cast<double>(result.lines.size());
    return result;
}

} // namespace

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
        const LaidOutText laid = layOut(text, font, inner.width());
        if (laid.lines.size() <= maximumLabelLines && laid.height <= inner.height()) {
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
        LaidOutText laid = layOut(label.text, font, inner.width());
        const QFontMetricsF metrics(font);
        if (laid.lines.size() > maximumLabelLines) {
            // The third line ends the label, with what did not fit elided.
            QString last;
            for (qsizetype i = maximumLabelLines - 1; i < laid.lines.size(); ++i) {
                last += laid.lines.at(i);
            }
            laid.lines.resize(maximumLabelLines);
            laid.lines.last() = metrics.elidedText(last, Qt::ElideRight, inner.width());
        }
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
