#pragma once

#include "Platform/GlobalShortcuts/GlobalShortcutBackend.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <optional>

// A desktop in memory: binds whatever it is asked to, except combinations
// "another program" holds, and lets a test press a combination.
class FakeShortcutBackend final : public GlobalShortcutBackend {
public:
    bool isAvailable() const override { return m_available; }
    void bind(const QString& name, const KeyboardShortcut& shortcut) override;
    void unbind(const QString& name) override;
    State state(const QString& name) const override;

    void setAvailable(bool available);
    // Later bindings of the combination fail.
    void takeByOtherProgram(const KeyboardShortcut& shortcut);

    // The shortcut the name is bound to (also a failed binding).
    std::optional<KeyboardShortcut> binding(const QString& name) const;
    QStringList boundNames() const;

    // Reports a press to every name bound to the combination; a failed
    // binding hears nothing.
    void press(const KeyboardShortcut& shortcut);

private:
    bool m_available = true;
    QSet<KeyboardShortcut> m_taken;
    QHash<QString, KeyboardShortcut> m_bindings;
};
