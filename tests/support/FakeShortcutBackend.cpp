#include "support/FakeShortcutBackend.h"

#include <algorithm>

void FakeShortcutBackend::bind(const QString& name, const KeyboardShortcut& shortcut) {
    m_bindings.insert(name, shortcut);
    emit stateChanged(name);
}

void FakeShortcutBackend::unbind(const QString& name) {
    if (m_bindings.remove(name) > 0) {
        emit stateChanged(name);
    }
}

GlobalShortcutBackend::State FakeShortcutBackend::state(const QString& name) const {
    const auto binding = m_bindings.constFind(name);
    if (binding == m_bindings.cend()) {
        return State::unbound;
    }
    return m_taken.contains(binding.value()) ? State::taken : State::bound;
}

void FakeShortcutBackend::setAvailable(bool available) {
    m_available = available;
    for (const QString& name : m_bindings.keys()) {
        emit stateChanged(name);
    }
}

void FakeShortcutBackend::takeByOtherProgram(const KeyboardShortcut& shortcut) {
    m_taken.insert(shortcut);
}

std::optional<KeyboardShortcut> FakeShortcutBackend::binding(const QString& name) const {
    const auto binding = m_bindings.constFind(name);
    if (binding == m_bindings.cend()) {
        return std::nullopt;
    }
    return binding.value();
}

QStringList FakeShortcutBackend::boundNames() const {
    QStringList names = m_bindings.keys();
    std::sort(names.begin(), names.end());
    return names;
}

void FakeShortcutBackend::press(const KeyboardShortcut& shortcut) {
    if (!m_available || m_taken.contains(shortcut)) {
        return;
    }
    for (const QString& name : boundNames()) {
        if (binding(name) == shortcut) {
            emit activated(name);
        }
    }
}
