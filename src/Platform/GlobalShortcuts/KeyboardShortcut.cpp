#include "Platform/GlobalShortcuts/KeyboardShortcut.h"
#include "Platform/GlobalShortcuts/KeySymbols.h"

#include <QHashFunctions>
#include <QStringList>

namespace {

constexpr Qt::KeyboardModifiers relevantModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// A keypad key with Num Lock off (or Shift held) comes as the navigation
// key printed beside its digit: one physical key, one shortcut.
Qt::Key keypadDigit(Qt::Key key) {
    switch (key) {
    case Qt::Key_Insert:
        return Qt::Key_0;
    case Qt::Key_End:
        return Qt::Key_1;
    case Qt::Key_Down:
        return Qt::Key_2;
    case Qt::Key_PageDown:
        return Qt::Key_3;
    case Qt::Key_Left:
        return Qt::Key_4;
    case Qt::Key_Clear:
        return Qt::Key_5;
    case Qt::Key_Right:
        return Qt::Key_6;
    case Qt::Key_Home:
        return Qt::Key_7;
    case Qt::Key_Up:
        return Qt::Key_8;
    case Qt::Key_PageUp:
        return Qt::Key_9;
    case Qt::Key_Delete:
        return Qt::Key_Period;
    default:
        return key;
    }
}

} // namespace

KeyboardShortcut::KeyboardShortcut(Qt::Key key, Qt::KeyboardModifiers modifiers)
    : m_key(key)
    , m_modifiers(modifiers & relevantModifiers) {
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        m_key = keypadDigit(key);
        // Qt marks keys off the keypad too at times; only real keypad keys
        // keep the mark.
        if (KeySymbols::keysym(m_key, true) != 0) {
            m_modifiers |= Qt::KeypadModifier;
        } else {
            m_key = key;
        }
    }
}

QKeySequence KeyboardShortcut::keySequence() const {
    return QKeySequence(QKeyCombination(m_modifiers, m_key));
}

QString KeyboardShortcut::displayText() const {
    QStringList parts;
    if (m_modifiers & Qt::ControlModifier) {
        parts << QStringLiteral("Ctrl");
    }
    if (m_modifiers & Qt::AltModifier) {
        parts << QStringLiteral("Alt");
    }
    if (m_modifiers & Qt::ShiftModifier) {
        parts << QStringLiteral("Shift");
    }
    if (m_modifiers & Qt::MetaModifier) {
        parts << QStringLiteral("Super");
    }
    if (isOnKeypad()) {
        parts << QStringLiteral("Num");
    }
    // Portable text keeps key names English whatever translation Qt loads.
    parts << QKeySequence(m_key).toString(QKeySequence::PortableText);
    return parts.join(QLatin1Char('+'));
}

QString KeyboardShortcut::portableText() const {
    return keySequence().toString(QKeySequence::PortableText);
}

std::optional<KeyboardShortcut> KeyboardShortcut::fromPortableText(const QString& text) {
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (sequence.count() != 1) {
        return std::nullopt;
    }
    const QKeyCombination combination = sequence[0];
    const Qt::Key key = combination.key();
    if (key == Qt::Key_unknown || key == 0 || isModifierKey(key)) {
        return std::nullopt;
    }
    return KeyboardShortcut(key, combination.keyboardModifiers());
}

std::optional<KeyboardShortcut::Refusal> KeyboardShortcut::refusal() const {
    const bool functionKey = m_key >= Qt::Key_F1 && m_key <= Qt::Key_F35;
    if (isModifierKey(m_key) ||
        (!(m_modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
         !functionKey)) {
        return Refusal::needsModifier;
    }
    const bool copyOrPaste = m_key == Qt::Key_C || m_key == Qt::Key_V;
    const bool editing =
        copyOrPaste || m_key == Qt::Key_X || m_key == Qt::Key_Z || m_key == Qt::Key_A;
    if ((m_modifiers == Qt::ControlModifier && editing) ||
        (m_modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && copyOrPaste)) {
        return Refusal::reserved;
    }
    if (KeySymbols::keysym(m_key, isOnKeypad()) == 0) {
        return Refusal::unnamedKey;
    }
    return std::nullopt;
}

bool KeyboardShortcut::isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

size_t qHash(const KeyboardShortcut& shortcut, size_t seed) {
    return qHashMulti(seed, int(shortcut.key()), shortcut.modifiers().toInt());
}
