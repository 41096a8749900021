#include "Features/Result/ResultPanelRules.h"

#include "Core/Theme/Theme.h"
#include "Services/AppConfig.h"

#include <QLocale>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace ResultPanelRules {

double titleBarTrailingInset(double panelWidth, double maxWidth) {
    return std::max(sideInset, (panelWidth - maxWidth) / 2 + sideInset);
}

double columnWidth(double panelWidth, double maxWidth) {
    return std::max(0.0, std::min(panelWidth, maxWidth));
}

double columnOffset(double panelWidth, double maxWidth) {
    return (panelWidth - columnWidth(panelWidth, maxWidth)) / 2;
}

Scroll growthScroll(qsizetype oldCount, qsizetype newCount) {
    if (newCount <= oldCount) {
        return Scroll::none;
    }
    if (oldCount == 0) {
        return Scroll::animated;
    }
    if (newCount / growthScrollStep != oldCount / growthScrollStep) {
        return Scroll::immediate;
    }
    return Scroll::none;
}

qsizetype GraphemeTally::update(const QString& text) {
    if (text == m_text) {
        return m_count;
    }
    const bool extends = !m_text.isEmpty() && text.startsWith(m_text);
    m_text = text;
    if (extends) {
        countFrom(m_lastStart, m_countBeforeLast);
    } else {
        countFrom(0, 0);
    }
    return m_count;
}

void GraphemeTally::countFrom(qsizetype start, qsizetype countBefore) {
    const QString tail = m_text.mid(start);
    qsizetype count = 0;
    qsizetype previous = 0;
    qsizetype last = 0;
    if (!tail.isEmpty()) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, tail);
        for (qsizetype position = finder.toNextBoundary(); position != -1;
             position = finder.toNextBoundary()) {
            ++count;
            last = previous;
            previous = position;
        }
    }
    m_count = countBefore + count;
    m_lastStart = start + last;
    m_countBeforeLast = count > 0 ? m_count - 1 : countBefore;
}

Animation contentAnimation(bool reduceMotion) {
    if (reduceMotion) {
        return {Timing::shortEaseOut, Theme::Motion::easeOut(), reducedContentMilliseconds};
    }
    return {Timing::contentSpring, Theme::Motion::content.easingCurve(),
            Theme::Motion::content.durationMilliseconds()};
}

Animation appendFade(bool reduceMotion) {
    if (reduceMotion) {
        return {Timing::shortEaseOut, Theme::Motion::easeOut(), 0};
    }
    return contentAnimation(false);
}

Transition transition(Piece piece, bool reduceMotion) {
    switch (piece) {
    case Piece::errorLine:
        return {true, Edge::top, 1.0, Anchor::centre};
    case Piece::overlayToggle:
        return {true, Edge::none, 0.00001, Anchor::centre};
    default:
        break;
    }
    if (reduceMotion) {
        return {};
    }
    switch (piece) {
    case Piece::stage:
        return {true, Edge::none, 0.992, Anchor::centre};
    case Piece::turn:
        return {true, Edge::bottom, 0.985, Anchor::top};
    case Piece::waitingRow:
        return {true, Edge::none, 0.98, Anchor::leading};
    case Piece::originalText:
        return {true, Edge::top, 0.99, Anchor::top};
    case Piece::chipRow:
        return {true, Edge::bottom, 0.98, Anchor::bottom};
    case Piece::clearButton:
        return {true, Edge::none, 0.00001, Anchor::centre};
    default:
        return {};
    }
}

Animation pieceAnimation(Piece piece, bool reduceMotion) {
    return contentAnimation(piece == Piece::overlayToggle ? false : reduceMotion);
}

Presentation presentation(bool isTranslating, const QString& translation) {
    if (translation.isEmpty()) {
        return isTranslating ? Presentation::waitingForFirstFragment
                             : Presentation::recognitionOnly;
    }
    return isTranslating ? Presentation::streaming : Presentation::translated;
}

bool hasTranslationPresentation(Presentation presentation) {
    return presentation != Presentation::recognitionOnly;
}

bool showsOverlay(bool showsImageOverlay, bool hasImage, bool hasRecognition) {
    return showsImageOverlay && hasImage && hasRecognition;
}

QString displayLanguageName(const QString& tag) {
    const QString normalized = AppConfig::normalizeLanguageTag(tag);
    for (const AppConfig::LanguageOption& option : AppConfig::languageOptions()) {
        if (option.tag == normalized) {
            return option.name;
        }
    }
    // QLocale knows the English names of languages and scripts; a tag it
    // cannot place comes back as the C locale.
    const QLocale locale(normalized);
    if (!normalized.isEmpty() && locale.language() != QLocale::C &&
        locale.language() != QLocale::AnyLanguage) {
        QString name = QLocale::languageToString(locale.language());
        if (normalized.contains(QLatin1Char('-')) && locale.script() != QLocale::AnyScript) {
            name += QStringLiteral(" (%1)").arg(QLocale::scriptToString(locale.script()));
        }
        return name;
    }
    return normalized;
}

QString languageLine(const std::optional<QString>& sourceLanguage, const QString& targetLanguage,
                     bool translationPresented) {
    QString line =
        sourceLanguage ? displayLanguageName(*sourceLanguage) : QStringLiteral("自动识别");
    if (translationPresented) {
        line += QStringLiteral("  →  ") + displayLanguageName(targetLanguage);
    }
    return line;
}

TranslateButton translateButton(bool isTranslating, const QString& originalText) {
    return {!isTranslating && !originalText.isEmpty(), isTranslating,
            isTranslating ? QStringLiteral("正在翻译") : QStringLiteral("翻译")};
}

OverlayToggle overlayToggle(bool canShowOverlay, bool showsImageOverlay) {
    if (showsImageOverlay) {
        return {canShowOverlay, ZEIcon::alignLeft, QStringLiteral("返回文本")};
    }
    return {canShowOverlay, ZEIcon::image, QStringLiteral("原图翻译")};
}

Composer composer(bool hasConversation, bool isAIStreaming, bool isFollowUpStreaming,
                  bool canSubmitPrompt) {
    Composer result;
    result.showsSuggestions = !hasConversation;
    result.placeholder =
        hasConversation ? QStringLiteral("继续追问") : QStringLiteral("追问识别结果");
    result.showsClear = hasConversation;
    result.showsLoader = isAIStreaming || isFollowUpStreaming;
    result.sendEnabled = canSubmitPrompt;
    return result;
}

} // namespace ResultPanelRules
