#pragma once

#include "Core/Theme/Spring.h"
#include "Core/Theme/ZEIcon.h"

#include <QEasingCurve>
#include <QString>

#include <optional>

// The arithmetic and the choices of the result panel's view, kept apart from
// the widgets so they read as plain rules.
namespace ResultPanelRules {

// The reading column, the overlay and the composer grow no wider.
inline constexpr double contentMaxWidth = 700;
// Side inset of the column's text and of the composer.
inline constexpr double sideInset = 24;
inline constexpr double titleBarHeight = 44;
// Answer growth scrolls once per this many characters.
inline constexpr qsizetype growthScrollStep = 80;
// A conversation that starts focuses the question field after this delay.
inline constexpr int promptFocusDelayMilliseconds = 220;

// The title bar's trailing inset: the last button ends on the column's
// trailing text edge once the panel is wider than the column.
double titleBarTrailingInset(double panelWidth, double maxWidth = contentMaxWidth);
// The column's width and its leading edge, centred in the panel.
double columnWidth(double panelWidth, double maxWidth = contentMaxWidth);
double columnOffset(double panelWidth, double maxWidth = contentMaxWidth);

enum class Scroll {
    none,
    animated,
    immediate,
};

// How a growing answer (counted in graphemes) moves the reading flow.
Scroll growthScroll(qsizetype oldCount, qsizetype newCount);

// The grapheme count of a text that mostly grows at its end: a text that
// extends the previous one is counted from the previous text's last
// grapheme on (which the new characters may still extend), so a streamed
// answer is not recounted from its start at every fragment.
class GraphemeTally {
public:
    GraphemeTally() = default;
    explicit GraphemeTally(const QString& text) { update(text); }

    qsizetype count() const { return m_count; }
    // The count of the new text.
    qsizetype update(const QString& text);

private:
    void countFrom(qsizetype start, qsizetype countBefore);

    QString m_text;
    qsizetype m_count = 0;
    // Where the last grapheme begins, and the count before it.
    qsizetype m_lastStart = 0;
    qsizetype m_countBeforeLast = 0;
};

// The content animation: a short ease-out under Reduce Motion, else the
// content spring.
enum class Timing {
    contentSpring,
    shortEaseOut,
};
struct Animation {
    Timing timing = Timing::contentSpring;
    QEasingCurve curve;
    int milliseconds = 0;
};
inline constexpr int reducedContentMilliseconds = 140;
Animation contentAnimation(bool reduceMotion);

// The pieces of the panel that come and go.
enum class Piece {
    stage, // the reading flow or the image overlay
    errorLine,
    turn,           // a question with its answer
    waitingRow,     // a turn's loader until its first fragment
    answerText,     // a turn's answer, taking the waiting row's place
    resultText,     // the result block's main text
    skeleton,       // the translation's placeholder bars
    generatingNote, // "正在生成"
    originalToggle, // "原文"
    originalText,   // the unfolded recognised text
    chipRow,
    clearButton,
    overlayToggle,
    translateLoader, // the loader in the translate button
};

enum class Edge {
    none,
    top,
    bottom,
};

// Where a scaled piece keeps still.
enum class Anchor {
    centre,
    top,
    bottom,
    leading,
};

// How a piece enters and leaves: it fades, moves in from an edge by its own
// length, grows from a scale and slides up by a few pixels from below, all
// running together.
struct Transition {
    bool fades = true;
    Edge moves = Edge::none;
    double scale = 1.0;
    Anchor anchor = Anchor::centre;
    // Pixels below its place where the piece starts (and ends when leaving).
    double shift = 0.0;

    friend bool operator==(const Transition&, const Transition&) = default;
};
// Reduce Motion leaves only the fade, except that the error line still moves
// in from the top and the overlay toggle still scales in.
Transition transition(Piece piece, bool reduceMotion);
// The animation that carries a piece in or out: the content animation, but
// the overlay toggle always springs.
Animation pieceAnimation(Piece piece, bool reduceMotion);

enum class Presentation {
    recognitionOnly,
    waitingForFirstFragment,
    streaming,
    translated,
};

Presentation presentation(bool isTranslating, const QString& translation);
bool hasTranslationPresentation(Presentation presentation);

// The image overlay replaces the reading flow only when it has something
// to draw.
bool showsOverlay(bool showsImageOverlay, bool hasImage, bool hasRecognition);

// A language tag's name: the native name of a listed target language, else
// the English (United States) name, else the normalised tag itself.
QString displayLanguageName(const QString& tag);
// "自动识别" or the source's name, then "  →  " and the target's name while
// a translation is presented.
QString languageLine(const std::optional<QString>& sourceLanguage, const QString& targetLanguage,
                     bool translationPresented);

struct TranslateButton {
    bool enabled = false;
    bool showsLoader = false;
    QString help;

    friend bool operator==(const TranslateButton&, const TranslateButton&) = default;
};
TranslateButton translateButton(bool isTranslating, const QString& originalText);

struct OverlayToggle {
    bool visible = false;
    ZEIcon icon = ZEIcon::image;
    QString help;

    friend bool operator==(const OverlayToggle&, const OverlayToggle&) = default;
};
OverlayToggle overlayToggle(bool canShowOverlay, bool showsImageOverlay);

struct Composer {
    bool showsSuggestions = false;
    QString placeholder;
    bool showsClear = false;
    bool showsLoader = false;
    bool sendEnabled = false;

    friend bool operator==(const Composer&, const Composer&) = default;
};
Composer composer(bool hasConversation, bool isAIStreaming, bool isFollowUpStreaming,
                  bool canSubmitPrompt);

} // namespace ResultPanelRules
