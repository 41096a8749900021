#pragma once

#include <QKeyCombination>
#include <QKeySequence>
#include <QString>

#include <cstddef>
#include <optional>

// A key with a set of modifiers that works anywhere on the desktop. Only
// Shift, Ctrl, Alt and Meta count; Meta is the Super (logo) key. A keypad
// key keeps Qt's KeypadModifier, so it is held on the keypad and not on
// the main key of the same name; its navigation keys (End, Down, …) count
// as the digits they share the key with, whatever Num Lock says.
class KeyboardShortcut {
public:
    // Why a combination cannot be a global shortcut.
    enum class Refusal {
        // A key alone, or with Shift only, would be taken from typing (a
        // function key may stand alone).
        needsModifier,
        // Copy, paste, cut, undo and select all: every application needs
        // them, and the selection workflows send them.
        reserved,
        // A key the desktop has no name for (media keys and the like).
        unnamedKey,
    };

    KeyboardShortcut(Qt::Key key, Qt::KeyboardModifiers modifiers);

    Qt::Key key() const { return m_key; }
    Qt::KeyboardModifiers modifiers() const { return m_modifiers; }
    bool isOnKeypad() const { return m_modifiers.testFlag(Qt::KeypadModifier); }

    // The form a QAction takes as its shortcut hint.
    QKeySequence keySequence() const;
    // "Ctrl+Alt+Shift+Super+T": the modifiers in this order, then the key,
    // a letter as its capital ("Num+1" on the keypad).
    QString displayText() const;

    // The stored form ("Meta+Shift+T"), and back; nullopt for text that
    // names no usable key.
    QString portableText() const;
    static std::optional<KeyboardShortcut> fromPortableText(const QString& text);

    // The rule every global shortcut follows, recorded or read from the
    // preferences; nullopt when the combination may be one.
    std::optional<Refusal> refusal() const;

    // True for keys that only modify others (Shift, Super, Caps Lock, …):
    // a shortcut needs a key of its own.
    static bool isModifierKey(int key);

    friend bool operator==(const KeyboardShortcut& a, const KeyboardShortcut& b) {
        return a.m_key == b.m_key && a.m_modifiers == b.m_modifiers;
    }

private:
    Qt::Key m_key;
    Qt::KeyboardModifiers m_modifiers;
};

size_t qHash(const KeyboardShortcut& shortcut, size_t seed = 0);
