#pragma once

#include "Platform/GlobalShortcuts/GlobalShortcutBackend.h"
#include "Platform/GlobalShortcuts/KeyboardShortcut.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;

// Named global shortcuts: each name's shortcut lives in the preferences
// under preferencesKey(name), key-down handlers run on the main thread, and
// a backend binds the shortcuts of names with handlers system-wide. Used on
// the main thread only.
class ShortcutRegistry : public QObject {
    Q_OBJECT

public:
    // A registry name with its optional default.
    class Name {
    public:
        explicit Name(QString rawValue,
                      std::optional<KeyboardShortcut> defaultShortcut = std::nullopt);

        const QString& rawValue() const { return m_rawValue; }
        const std::optional<KeyboardShortcut>& defaultShortcut() const { return m_defaultShortcut; }

    private:
        QString m_rawValue;
        std::optional<KeyboardShortcut> m_defaultShortcut;
    };

    // What a recorder tells the user about a name.
    enum class Status {
        // No shortcut, no handler, or the desktop has not answered yet.
        inactive,
        active,
        // The desktop refused the combination (another program holds it).
        failed,
        // The desktop offers no global shortcuts.
        unsupported,
    };

    using Handler = std::function<void()>;

    // Starts with the inert backend; the application picks the real one at
    // start-up with setBackend().
    explicit ShortcutRegistry(QObject* parent = nullptr);
    ~ShortcutRegistry() override;

    static ShortcutRegistry& shared();

    // The preferences key of a name: the registry's prefix and the name.
    static QString preferencesKey(const QString& name);

    void setBackend(std::shared_ptr<GlobalShortcutBackend> backend);

    // The name's shortcut; nullopt when it has none or nothing usable is
    // stored. The first use of a name stores its default while the
    // preferences hold nothing under it.
    std::optional<KeyboardShortcut> shortcut(const Name& name);
    // Stores the shortcut (none: cleared, and it stays cleared) and puts it
    // in force at once.
    void setShortcut(const std::optional<KeyboardShortcut>& shortcut, const Name& name);

    void onKeyDown(const Name& name, Handler handler);
    void removeAllHandlers();

    // Disabled names keep their handlers but do not run them. Both calls
    // may be repeated.
    void disable(const QList<Name>& names);
    void enable(const QList<Name>& names);
    bool isEnabled(const Name& name) const;

    Status status(const Name& name);

    // While a shortcut recorder listens nothing is bound system-wide, so
    // the combination being recorded reaches the recorder. Pauses nest;
    // the last resume binds everything again.
    void pauseBindings();
    void resumeBindings();

    // Shows the name's current shortcut on the menu item, in its display
    // text, as a hint only: the item does not trigger on it.
    void showShortcut(const Name& name, QAction* item);

signals:
    void shortcutChanged(const QString& name);
    void statusChanged(const QString& name);

private:
    void ensureDefault(const Name& name);
    std::optional<KeyboardShortcut> storedShortcut(const QString& name) const;
    void sync(const QString& name);
    void dispatch(const QString& name);

    std::shared_ptr<GlobalShortcutBackend> m_backend;
    QSet<QString> m_initialised;
    QHash<QString, QList<Handler>> m_handlers;
    QSet<QString> m_disabled;
    int m_pauses = 0;
};
