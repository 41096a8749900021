#pragma once

#include "Platform/GlobalShortcuts/GlobalShortcutBackend.h"
#include "Platform/GlobalShortcuts/KeyboardShortcut.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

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
    // A registry name with its optional default, and the title the user
    // knows its action by (the raw value when it has none).
    class Name {
    public:
        explicit Name(QString rawValue,
                      std::optional<KeyboardShortcut> defaultShortcut = std::nullopt,
                      QString title = QString());

        const QString& rawValue() const { return m_rawValue; }
        const std::optional<KeyboardShortcut>& defaultShortcut() const { return m_defaultShortcut; }
        QString title() const { return m_title.isEmpty() ? m_rawValue : m_title; }

    private:
        QString m_rawValue;
        std::optional<KeyboardShortcut> m_defaultShortcut;
        QString m_title;
    };

    // What a recorder tells the user about a name.
    enum class Status {
        // No shortcut, no handler, or the desktop has not answered yet.
        inactive,
        active,
        // Another program holds the combination.
        taken,
        // The desktop answered, but did not bind it.
        notBound,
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

    // The name's shortcut; nullopt when it has none. The first use of a
    // name stores its default while the preferences hold nothing under it.
    // What is stored counts only where a recorder would take it (see
    // KeyboardShortcut::refusal()); anything else stands for the default.
    std::optional<KeyboardShortcut> shortcut(const Name& name);
    // Stores the shortcut (none: cleared, and it stays cleared) and puts it
    // in force at once. When the preferences cannot be written it is still
    // in force for this session (see isStored()).
    void setShortcut(const std::optional<KeyboardShortcut>& shortcut, const Name& name);
    // False while the name's shortcut lives only in this session, as the
    // preferences could not be written.
    bool isStored(const Name& name) const;
    // Another name that holds the combination now, if any.
    std::optional<Name> holder(const KeyboardShortcut& shortcut, const Name& except);

    void onKeyDown(const Name& name, Handler handler);
    void removeAllHandlers();
    // Runs the name's handlers as a press of its shortcut does (not while
    // it is disabled), whether or not it has a shortcut.
    void trigger(const Name& name);

    // Disabled names keep their handlers but do not run them. Both calls
    // may be repeated.
    void disable(const QList<Name>& names);
    void enable(const QList<Name>& names);
    bool isEnabled(const Name& name) const;

    Status status(const Name& name);
    // False where the desktop offers no global shortcuts.
    bool isAvailable() const;
    // The name's shortcut while it works (the desktop has it bound); what
    // the menu and the palette show, as nothing else would answer.
    std::optional<KeyboardShortcut> workingShortcut(const Name& name);

    // Of the names the desktop has answered for, how many it bound.
    struct DesktopAnswer {
        int asked = 0;
        int bound = 0;
    };
    DesktopAnswer desktopAnswer() const;

    // While a shortcut recorder listens nothing is bound system-wide, so
    // the combination being recorded reaches the recorder. Pauses nest;
    // the last resume binds everything again.
    void pauseBindings();
    void resumeBindings();

    // Shows the name's working shortcut on the menu item, in its display
    // text, as a hint only: the item does not trigger on it.
    void showShortcut(const Name& name, QAction* item);

signals:
    void shortcutChanged(const QString& name);
    void statusChanged(const QString& name);
    // The first time a shortcut could not be stored (once per preferences
    // file): what to tell the user.
    void storageFailed(const QString& message);

private:
    void followPreferencesFile();
    void ensureDefault(const Name& name);
    // The shortcut of a name already in use.
    std::optional<KeyboardShortcut> current(const QString& name) const;
    // Whether another name's entry in the preferences holds the combination.
    bool heldInPreferences(const KeyboardShortcut& shortcut, const QString& except) const;
    // What the session or the preferences give the name, before two names
    // holding one combination are told apart.
    std::optional<KeyboardShortcut> ownShortcut(const QString& name) const;
    void store(const QString& name, const std::optional<KeyboardShortcut>& shortcut);
    // The session's unstored shortcut of the name, when there is one.
    std::optional<std::optional<KeyboardShortcut>> unstored(const QString& name) const;
    void sync(const QString& name);
    void dispatch(const QString& name);

    std::shared_ptr<GlobalShortcutBackend> m_backend;
    // Every name in use, by raw value.
    QHash<QString, Name> m_names;
    // The names in the order they were first used.
    QStringList m_order;
    // What the registry knows of one preferences file (tests use one each):
    // the names whose default it has seen to, what could not be stored in
    // it (in force for this session), and whether that was said.
    QString m_preferencesFile;
    QSet<QString> m_defaultsSeenTo;
    QHash<QString, std::optional<KeyboardShortcut>> m_unstored;
    bool m_storageFailureTold = false;
    QHash<QString, QList<Handler>> m_handlers;
    QSet<QString> m_disabled;
    int m_pauses = 0;
};
