#include "Core/Theme/ClampedText.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

const QChar ellipsis(0x2026);

// No glyph is narrower than this, so no line holds more characters than
// its width in these units: what lies beyond cannot show.
constexpr double narrowestGlyph = 2.0;

QString withoutTrailingSpace(QString line) {
    while (!line.isEmpty() && line.back().isSpace()) {
        line.chop(1);
    }
    return line;
}

} // namespace

ClampedText::ClampedText(int maximumLines, Theme::ColorToken token, QWidget* parent)
    : QWidget(parent)
    , m_maximumLines(std::max(1, maximumLines))
    , m_token(token) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ClampedText::Lines ClampedText::layOut(const QString& text, const QFont& font, double width,
                                       int maximumLines) {
    Lines result;
    if (text.isEmpty() || maximumLines <= 0 || width <= 0) {
        return result;
    }
    const auto limit = qsizetype(maximumLines) * (qsizetype(width / narrowestGlyph) + 2);
    const bool cut = text.size() > limit;
    QString prepared = text.left(limit);
    if (cut && prepared.back().isHighSurrogate()) {
        prepared.chop(1);
    }
    prepared.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    prepared.replace(QLatin1Char('\n'), QChar::LineSeparator);
    prepared.replace(QLatin1Char('\r'), QChar::LineSeparator);
    // Breaks and spaces at the end would only add empty lines.
    prepared = withoutTrailingSpace(prepared);
    if (prepared.isEmpty()) {
        return result;
    }

    QTextLayout layout(prepared, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qsizetype lastStart = 0;
    qsizetype end = 0;
    while (result.lines.size() < maximumLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        lastStart = line.textStart();
        end = line.textStart() + line.textLength();
        result.lines.append(withoutTrailingSpace(prepared.mid(lastStart, line.textLength())));
        result.heights.append(line.height());
    }
    layout.endLayout();

    const bool more = cut || end < prepared.size();
    if (!more || result.lines.isEmpty()) {
        return result;
    }
    // The last line runs on with the rest (its line breaks as spaces) and
    // is cut where the width ends.
    QString rest = prepared.mid(lastStart);
    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
    if (cut) {
        rest += ellipsis;
    }
    const QFontMetricsF metrics(font);
    const QString elided = metrics.elidedText(rest, Qt::ElideRight, width);
    result.lines.last() = elided;
    result.truncated = elided != rest || cut;
    return result;
}

void ClampedText::setText(const QString& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    invalidate();
}

QStringList ClampedText::shownLines() const {
    return linesFor(width()).lines;
}

const ClampedText::Lines& ClampedText::linesFor(int width) const {
    if (width != m_cachedWidth) {
        m_cached = layOut(m_text, font(), width, m_maximumLines);
        m_cachedWidth = width;
    }
    return m_cached;
}

void ClampedText::invalidate() {
    m_cachedWidth = -1;
    updateGeometry();
    update();
}

int ClampedText::heightForWidth(int width) const {
    const Lines& lines = linesFor(width);
    double height = 0;
    for (const double line : lines.heights) {
        height += line;
    }
    if (lines.lines.isEmpty()) {
        height = QFontMetricsF(font()).height();
    }
    return int(std::ceil(height));
}

QSize ClampedText::sizeHint() const {
    const QFontMetrics metrics(font());
    const int natural = metrics.horizontalAdvance(m_text.left(80).section(QLatin1Char('\n'), 0, 0));
    const int width = std::clamp(natural, metrics.averageCharWidth() * 4, 400);
    return {width, heightForWidth(width)};
}

QSize ClampedText::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.averageCharWidth() * 4, metrics.height()};
}

void ClampedText::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        invalidate();
    }
}

void ClampedText::paintEvent(QPaintEvent*) {
    const Lines& lines = linesFor(width());
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(Theme::color(m_token, this));
    double y = 0;
    for (qsizetype i = 0; i < lines.lines.size(); ++i) {
        const double height = lines.heights.at(i);
        painter.drawText(QRectF(0, y, width(), height),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines.lines.at(i));
        y += height;
    }
}
