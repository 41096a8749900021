#include "Core/Theme/SelectableText.h"

#include "Core/Theme/AppearanceManager.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

SelectableText::SelectableText(const QFont& font, Theme::ColorToken token, int lineSpacing,
                               QWidget* parent)
    : QTextEdit(parent)
    , m_token(token)
    , m_lineSpacing(lineSpacing) {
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
    m_fadeTimer.setInterval(16);
    connect(&m_fadeTimer, &QTimer::timeout, this, &SelectableText::stepFades);
    syncHeight();
}

void SelectableText::setText(const QString& text) {
    if (text == m_text) {
        return;
    }
    QTextCursor cursor(document());
    if (!m_text.isEmpty() && text.startsWith(m_text)) {
        // New paragraphs take the last one's format, line spacing included.
        cursor.movePosition(QTextCursor::End);
        const int start = cursor.position();
        cursor.insertText(text.mid(m_text.size()));
        if (m_fadeMilliseconds > 0 && isVisible()) {
            Fade fade;
            fade.start = start;
            fade.end = cursor.position();
            fade.clock.start();
            m_fades.append(fade);
            stepFades();
            m_fadeTimer.start();
        }
    } else {
        m_fades.clear();
        m_fadeTimer.stop();
        setExtraSelections({});
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        cursor.insertText(text);
    }
    m_text = text;
    // The height is right before the caller scrolls.
    syncHeight();
}

void SelectableText::setAppendFade(const QEasingCurve& curve, int milliseconds) {
    m_fadeCurve = curve;
    m_fadeMilliseconds = std::max(0, milliseconds);
}

void SelectableText::stepFades() {
    // The new characters are drawn again over the text in the same colour
    // at a growing opacity; until then they show nothing.
    const QColor color = Theme::color(m_token, this);
    QList<ExtraSelection> selections;
    for (qsizetype i = 0; i < m_fades.size();) {
        const Fade& fade = m_fades.at(i);
        const double t = std::min(1.0, fade.clock.elapsed() / double(m_fadeMilliseconds));
        if (t >= 1.0 || m_fadeMilliseconds == 0) {
            m_fades.removeAt(i);
            continue;
        }
        ExtraSelection selection;
        selection.cursor = QTextCursor(document());
        selection.cursor.setPosition(fade.start);
        selection.cursor.setPosition(fade.end, QTextCursor::KeepAnchor);
        QColor faded = color;
        faded.setAlphaF(color.alphaF() * std::clamp(m_fadeCurve.valueForProgress(t), 0.0, 1.0));
        selection.format.setForeground(faded);
        selections.append(selection);
        ++i;
    }
    setExtraSelections(selections);
    if (m_fades.isEmpty()) {
        m_fadeTimer.stop();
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
