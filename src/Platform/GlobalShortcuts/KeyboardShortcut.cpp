#include "Platform/GlobalShortcuts/KeyboardShortcut.h"

#include <QHashFunctions>
#include <QStringList>

namespace {

constexpr Qt::KeyboardModifiers relevantModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

KeyboardShortcut::KeyboardShortcut(Qt::Key key, Qt::KeyboardModifiers modifiers)
    : m_key(key)
    , m_modifiers(modifiers & relevantModifiers) {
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
