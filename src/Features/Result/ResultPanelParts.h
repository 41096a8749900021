#pragma once

#include "Core/Theme/Composer.h"
#include "Core/Theme/SpringAnimation.h"
#include "Core/Theme/Theme.h"
#include "Core/Theme/ZEAnimatedIcon.h"
#include "Features/Result/ResultPanelRules.h"

#include <QAbstractButton>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QLineEdit;
class ResultPanelViewModel;
class SelectableText;
class TokenLabel;
class TransitionSlot;
class ZEIconButton;
class ZEPixelLoader;

// The pieces the result panel's view is built from. Each draws what it is
// told; the view reads the model and tells them.
namespace ResultPanelParts {

// The main text of the result block: 15 px regular.
inline constexpr int primaryTextPixelSize = 15;
inline constexpr int primaryLineSpacing = 6;
// Recognised text under "原文" and answers.
inline constexpr int secondaryLineSpacing = 5;
// A turn's question: 14 px semibold.
inline constexpr int questionPixelSize = 14;
// A suggestion chip's label: 11 px medium.
inline constexpr int chipPixelSize = 11;

QFont primaryFont();
QFont questionFont();
QFont chipFont();

} // namespace ResultPanelParts

// Two pulsing bars standing in for a translation whose first fragment has
// not arrived; still under Reduce Motion.
class TranslationSkeleton : public QWidget {
public:
    static constexpr int barHeight = 7;
    static constexpr int barSpacing = 7;
    static constexpr int frameHeight = 32;
    static constexpr double barRadius = 3;
    static constexpr int firstBarWidth = 500;
    static constexpr int secondBarWidth = 340;
    // One phase change; the pulse goes there and back.
    static constexpr int phaseMilliseconds = 950;

    explicit TranslationSkeleton(QWidget* parent = nullptr);

    // The opacity of a bar (0 first, 1 second) at a phase (0 false, 1 true).
    static double barOpacity(int bar, double phase, bool reduceMotion);
    bool isPulsing() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double phase() const;

    QVariantAnimation m_pulse;
};

// "原文" with a chevron that turns over while the recognised text is
// unfolded.
class OriginalToggle : public QAbstractButton {
public:
    static constexpr int chevronSize = 10;
    static constexpr int spacing = 5;

    explicit OriginalToggle(QWidget* parent = nullptr);

    void setUnfolded(bool unfolded, const ResultPanelRules::Animation& animation);
    // 0 pointing down, 180 turned over.
    double chevronRotation() const { return m_turn.value() * 180.0; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ZEIconMotion m_motion;
    SpringAnimation m_turn;
};

// One suggested question: plain text that brightens (and lifts by a point,
// unless Reduce Motion is on) while the pointer is over it. Whether it is
// the hovered chip is the view's state; the chip reports the pointer.
class SuggestionChip : public QAbstractButton {
public:
    static constexpr int height = 20;
    static constexpr int padding = 2;

    SuggestionChip(const QString& title, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }

    std::function<void(bool entered)> onHover;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_title;
    bool m_highlighted = false;
    SpringAnimation m_lift;
};

// The round send button: an arrow on accent (faint while nothing can be
// sent), or a loader while an answer streams; it shrinks a little while
// pressed.
class AskSendButton : public ComposerSendButton {
public:
    static constexpr int side = 32;
    static constexpr double enabledOpacity = 1.0;
    static constexpr double disabledOpacity = 0.34;

    explicit AskSendButton(QWidget* parent = nullptr);
};

// The input bar: the question field, the clear button and the send button
// on a rounded fill that strengthens, with an accent outline, while the
// field has the focus.
class PromptBar : public ComposerBar {
public:
    explicit PromptBar(QWidget* parent = nullptr);

    ZEIconButton* clearButton() const { return m_clear; }
    TransitionSlot* clearSlot() const { return m_clearSlot; }
    AskSendButton* sendButton() const { return m_send; }

private:
    ZEIconButton* m_clear = nullptr;
    TransitionSlot* m_clearSlot = nullptr;
    AskSendButton* m_send = nullptr;
};

// The result block: its header, then the translation (or its skeleton)
// with the folded recognised text, or the recognised text alone.
class ResultContentView : public QWidget {
public:
    explicit ResultContentView(QWidget* parent = nullptr);

    void sync(const ResultPanelViewModel& model, bool showsOriginal, bool reduceMotion);

    TokenLabel* header() const { return m_header; }
    TokenLabel* generatingNote() const { return m_generating; }
    TranslationSkeleton* skeleton() const { return m_skeleton; }
    SelectableText* primaryText() const { return m_primary; }
    OriginalToggle* originalToggle() const { return m_toggle; }
    SelectableText* originalText() const { return m_original; }

private:
    TokenLabel* m_header = nullptr;
    TokenLabel* m_generating = nullptr;
    TranslationSkeleton* m_skeleton = nullptr;
    SelectableText* m_primary = nullptr;
    OriginalToggle* m_toggle = nullptr;
    QWidget* m_originalBlock = nullptr;
    SelectableText* m_original = nullptr;
};

// One question with its answer, or with a waiting row until the answer's
// first fragment arrives.
class ConversationTurnView : public QWidget {
public:
    explicit ConversationTurnView(QWidget* parent = nullptr);

    void sync(const QString& question, const QString& answer, bool isStreaming, bool reduceMotion);

    SelectableText* question() const { return m_question; }
    SelectableText* answer() const { return m_answer; }
    bool showsWaitingRow() const;

private:
    SelectableText* m_question = nullptr;
    QWidget* m_waiting = nullptr;
    SelectableText* m_answer = nullptr;
};
