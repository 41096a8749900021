#include "Core/Theme/SelectableText.h"

#include "Core/Theme/AppearanceManager.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// A range this far in is drawn as plain text.
constexpr double settledOpacity = 0.99;
// A frame lays out a long text in pieces of so many characters (a few
// milliseconds' work each) until its slice is used.
constexpr qsizetype framePiece = 8192;
constexpr qint64 frameSliceMilliseconds = 8;
// The last paragraph is cut once it has more lines than this, before its
// last few: those may still change as text comes in (a break depends on
// what follows it), the lines before them no longer do.
constexpr int cutAfterLines = 8;
constexpr int openLines = 2;

} // namespace

SelectableText::SelectableText(const QFont& font, Theme::ColorToken token, int lineSpacing,
                               QWidget* parent)
    : QTextEdit(parent)
    , m_token(token)
    , m_lineSpacing(lineSpacing)
    , m_frame([this] { takeText(true); })
    , m_fadeFrame([this] { stepFades(); }) {
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setContentsMargins(0, 0, 0, 0);
    setViewportMargins(0, 0, 0, 0);
    setFont(font);
    document()->setDefaultFont(font);
    document()->setDocumentMargin(0);
    document()->setUndoRedoEnabled(false);

    QTextCursor cursor(document());
    QTextBlockFormat block;
    block.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(block);

    applyColor();
    connect(&AppearanceManager::notifier(), &AppearanceNotifier::appearanceChanged, this,
            &SelectableText::applyColor);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &SelectableText::syncHeight);
    syncHeight();
}

void SelectableText::setText(const QString& text) {
    m_text = text;
    // A piece that is about to come in (hidden in a window on screen) waits
    // for the frame too.
    if (window()->isVisible()) {
        m_frame.request();
    } else {
        m_frame.cancel();
        takeText(false);
    }
}

void SelectableText::flushAll(const QWidget* root) {
    for (SelectableText* text : root->findChildren<SelectableText*>()) {
        text->flush();
    }
}

namespace {

bool anyUnder(const QWidget* root, bool (SelectableText::*state)() const) {
    const QList<SelectableText*> texts = root->findChildren<SelectableText*>();
    return std::any_of(texts.begin(), texts.end(),
                       [state](const SelectableText* text) { return (text->*state)(); });
}

} // namespace

bool SelectableText::anyPending(const QWidget* root) {
    return anyUnder(root, &SelectableText::isPending);
}

bool SelectableText::anyCatchingUp(const QWidget* root) {
    return anyUnder(root, &SelectableText::isCatchingUp);
}

void SelectableText::takeText(bool withinFrame) {
    m_catchingUp = false;
    if (m_text == m_shown) {
        return;
    }
    QTextCursor cursor(document());
    const bool extends = !m_shown.isEmpty() && m_text.startsWith(m_shown);
    qsizetype from = 0;
    if (extends) {
        // New paragraphs take the last one's format, line spacing included.
        cursor.movePosition(QTextCursor::End);
        from = m_shown.size();
    } else {
        m_fades.clear();
        m_fadeFrame.cancel();
        m_cachedFrom = 0;
        m_cuts.clear();
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
    }
    const qsizetype start = from;
    // A frame lays out pieces of a long text only for a few milliseconds,
    // so a burst never holds the event loop for long; the rest is appended
    // on the next frames.
    QElapsedTimer slice;
    slice.start();
    do {
        // In pieces also when it is all taken at once: each piece's finished
        // lines are cut off before the next, so no paragraph laid out is long.
        qsizetype to = std::min(m_text.size(), from + framePiece);
        if (to < m_text.size() && m_text.at(to - 1).isHighSurrogate()) {
            ++to;
        }
        cursor.insertText(m_text.sliced(from, to - from));
        from = to;
        m_shown = from == m_text.size() ? m_text : m_text.first(from);
        cutFinishedLines();
        cursor.movePosition(QTextCursor::End);
    } while (from < m_text.size() && (!withinFrame || slice.elapsed() < frameSliceMilliseconds));
    if (from < m_text.size()) {
        m_catchingUp = true;
        m_frame.request();
    }
    if (extends && m_fadeMilliseconds > 0 && isVisible()) {
        Fade fade;
        fade.start = static_cast<int>(start);
        fade.end = static_cast<int>(m_shown.size());
        fade.clock.start();
        fade.opacity = std::clamp(m_fadeCurve.valueForProgress(0), 0.0, 1.0);
        m_fades.append(fade);
        showFades();
    }
    cacheLayouts();
    // The height is right before the caller scrolls.
    syncHeight();
}

void SelectableText::cutFinishedLines() {
    const QTextBlock last = document()->lastBlock();
    // Asking for its place lays it out.
    document()->documentLayout()->blockBoundingRect(last);
    const QTextLayout* layout = last.layout();
    if (layout == nullptr || layout->lineCount() <= cutAfterLines) {
        return;
    }
    const int at = last.position() + layout->lineAt(layout->lineCount() - openLines).textStart();
    const int cut = textPosition(at);
    QTextCursor cursor(document());
    cursor.setPosition(at);
    cursor.insertBlock();
    m_cuts.append(cut);
}

void SelectableText::recut() {
    if (m_cuts.isEmpty()) {
        return;
    }
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (qsizetype i = m_cuts.size() - 1; i >= 0; --i) {
        cursor.setPosition(m_cuts.at(i) + static_cast<int>(i));
        cursor.deleteChar();
    }
    cursor.endEditBlock();
    m_cuts.clear();
    m_cachedFrom = 0;
    cutFinishedLines();
    cacheLayouts();
}

int SelectableText::documentPosition(int textPosition, bool rangeEnd) const {
    const auto cutsBefore = rangeEnd ? std::lower_bound(m_cuts.begin(), m_cuts.end(), textPosition)
                                     : std::upper_bound(m_cuts.begin(), m_cuts.end(), textPosition);
    return textPosition + static_cast<int>(cutsBefore - m_cuts.begin());
}

int SelectableText::textPosition(int documentPosition) const {
    // The i-th cut's separator stands at document position cut + i.
    int separators = 0;
    for (const int cut : m_cuts) {
        if (cut + separators >= documentPosition) {
            break;
        }
        ++separators;
    }
    return documentPosition - separators;
}

QString SelectableText::toPlainText() const {
    QString shown = document()->toPlainText();
    for (qsizetype i = m_cuts.size() - 1; i >= 0; --i) {
        shown.remove(m_cuts.at(i) + i, 1);
    }
    return shown;
}

QMimeData* SelectableText::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    const int from = textPosition(cursor.selectionStart());
    const int to = textPosition(cursor.selectionEnd());
    auto* data = new QMimeData;
    data->setText(toPlainText().sliced(from, std::max(0, to - from)));
    return data;
}

void SelectableText::cacheLayouts() {
    const QTextBlock first =
        m_fades.isEmpty() ? document()->lastBlock()
                          : document()->findBlock(documentPosition(m_fades.first().start, false));
    const int from = first.blockNumber();
    for (QTextBlock block = document()->findBlockByNumber(std::min(m_cachedFrom, from));
         block.isValid(); block = block.next()) {
        block.layout()->setCacheEnabled(block.blockNumber() >= from);
    }
    m_cachedFrom = from;
}

void SelectableText::setAppendFade(const QEasingCurve& curve, int milliseconds) {
    m_fadeCurve = curve;
    m_fadeMilliseconds = std::max(0, milliseconds);
}

void SelectableText::stepFades() {
    // Asked for again in the frame that appended: that append drew it.
    if (m_lastStep.isValid() && m_lastStep.elapsed() < FrameCoalescer::frameMilliseconds / 2) {
        m_fadeFrame.request();
        return;
    }
    showFades();
}

void SelectableText::showFades() {
    m_lastStep.start();
    // A range that has come in is dropped (its lines drawn once more, in
    // full), so a step costs what still fades, not what the text holds.
    QRegion changed;
    for (qsizetype i = 0; i < m_fades.size();) {
        Fade& fade = m_fades[i];
        const double t = m_fadeMilliseconds == 0
                             ? 1.0
                             : std::min(1.0, fade.clock.elapsed() / double(m_fadeMilliseconds));
        const double opacity = std::clamp(m_fadeCurve.valueForProgress(t), 0.0, 1.0);
        changed += fadeRegion(fade);
        if (t >= 1.0 || opacity >= settledOpacity) {
            m_fades.removeAt(i);
            continue;
        }
        fade.opacity = opacity;
        ++i;
    }
    viewport()->update(changed);
    cacheLayouts();
    if (!m_fades.isEmpty()) {
        m_fadeFrame.request();
    }
}

QList<std::pair<int, int>> SelectableText::fadingRanges() const {
    QList<std::pair<int, int>> ranges;
    ranges.reserve(m_fades.size());
    for (const Fade& fade : m_fades) {
        ranges.append({fade.start, fade.end});
    }
    return ranges;
}

QRegion SelectableText::fadeRegion(const Fade& fade) const {
    // Each line's part of the range, from the first character's edge to the
    // last one's: the new characters of a line and nothing before them. A
    // line the range covers whole is taken as laid out, without asking
    // where its characters are (that would shape it again).
    QRegion region;
    const QPointF scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int start = documentPosition(fade.start, false);
    const int end = documentPosition(fade.end, true);
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QPointF origin = layout->position() - scrolled;
        const int from = start - block.position();
        const int to = end - block.position();
        for (int i = std::max(0, layout->lineForTextPosition(std::max(0, from)).lineNumber());
             i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int lineEnd = line.textStart() + line.textLength();
            if (line.textStart() >= to) {
                break;
            }
            const int lineFrom = std::max(from, line.textStart());
            const int lineTo = std::min(to, lineEnd);
            if (lineFrom >= lineTo) {
                continue;
            }
            const QRectF natural = line.naturalTextRect();
            const qreal x0 =
                lineFrom == line.textStart() ? natural.left() : line.cursorToX(lineFrom);
            const qreal x1 = lineTo == lineEnd ? natural.right() : line.cursorToX(lineTo);
            const QRectF rect(origin.x() + std::min(x0, x1), origin.y() + line.y(),
                              std::abs(x1 - x0), line.height());
            region += rect.toAlignedRect();
        }
    }
    return region;
}

void SelectableText::paintEvent(QPaintEvent* event) {
    if (m_fades.isEmpty()) {
        QTextEdit::paintEvent(event);
        return;
    }
    // The fading lines go to the newest range that covers them, and the
    // rest of what is asked for is drawn as usual, so nothing is drawn
    // twice.
    QList<std::pair<QRegion, double>> fading;
    QRegion claimed;
    for (qsizetype i = m_fades.size() - 1; i >= 0; --i) {
        const QRegion region = fadeRegion(m_fades.at(i)).intersected(event->region()) - claimed;
        if (!region.isEmpty()) {
            claimed += region;
            fading.append({region, m_fades.at(i).opacity});
        }
    }
    for (const QRect& rect : event->region() - claimed) {
        QPaintEvent part(rect);
        QTextEdit::paintEvent(&part);
    }
    if (fading.isEmpty()) {
        return;
    }
    // The fading characters are drawn in the text's colour at their
    // opacity; a selection over them shows as it does elsewhere.
    QPainter painter(viewport());
    const QPoint scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    painter.translate(-scrolled);
    QAbstractTextDocumentLayout::PaintContext context;
    context.cursorPosition = -1;
    context.palette = palette();
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = cursor;
        selection.format.setBackground(context.palette.brush(group, QPalette::Highlight));
        selection.format.setForeground(context.palette.brush(group, QPalette::HighlightedText));
        context.selections.append(selection);
    }
    const QColor color = palette().color(QPalette::Text);
    for (const auto& [region, opacity] : fading) {
        QColor faded = color;
        faded.setAlphaF(color.alphaF() * opacity);
        context.palette.setColor(QPalette::Text, faded);
        const QRegion area = region.translated(scrolled);
        painter.setClipRegion(area);
        context.clip = area.boundingRect();
        document()->documentLayout()->draw(&painter, context);
    }
}

void SelectableText::setColorToken(Theme::ColorToken token) {
    if (token != m_token) {
        m_token = token;
        applyColor();
    }
}

QSize SelectableText::sizeHint() const {
    const QSizeF size = document()->size();
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

QSize SelectableText::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void SelectableText::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    // The lines break elsewhere at a new width.
    if (event->size().width() != event->oldSize().width()) {
        recut();
    }
    syncHeight();
}

void SelectableText::wheelEvent(QWheelEvent* event) {
    event->ignore();
}

void SelectableText::applyColor() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, Theme::color(m_token, this));
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
}

void SelectableText::syncHeight() {
    // Asking for the last paragraph's place lays the document out to its
    // end (otherwise it would finish on a timer of its own).
    document()->documentLayout()->blockBoundingRect(document()->lastBlock());
    const int height = static_cast<int>(std::ceil(document()->size().height()));
    if (height != this->height() || minimumHeight() != height) {
        setFixedHeight(height);
        updateGeometry();
    }
    verticalScrollBar()->setValue(0);
}
