#include "Platform/GlobalShortcuts/ShortcutRegistry.h"

#include "Platform/Preferences/Preferences.h"

#include <QAction>

namespace {

const QString keyPrefix = QStringLiteral("GlobalShortcuts/");

} // namespace

ShortcutRegistry::Name::Name(QString rawValue, std::optional<KeyboardShortcut> defaultShortcut)
    : m_rawValue(std::move(rawValue))
    , m_defaultShortcut(std::move(defaultShortcut)) {
}

ShortcutRegistry::ShortcutRegistry(QObject* parent)
    : QObject(parent) {
    setBackend(makeInertShortcutBackend());
}

ShortcutRegistry::~ShortcutRegistry() {
    if (m_backend) {
        disconnect(m_backend.get(), nullptr, this, nullptr);
        for (auto it = m_handlers.cbegin(); it != m_handlers.cend(); ++it) {
            m_backend->unbind(it.key());
        }
    }
}

ShortcutRegistry& ShortcutRegistry::shared() {
    static ShortcutRegistry registry;
    return registry;
}

QString ShortcutRegistry::preferencesKey(const QString& name) {
    return keyPrefix + name;
}

void ShortcutRegistry::setBackend(std::shared_ptr<GlobalShortcutBackend> backend) {
    if (m_backend) {
        disconnect(m_backend.get(), nullptr, this, nullptr);
        for (auto it = m_handlers.cbegin(); it != m_handlers.cend(); ++it) {
            m_backend->unbind(it.key());
        }
    }
    m_backend = backend ? std::move(backend) : makeInertShortcutBackend();
    connect(m_backend.get(), &GlobalShortcutBackend::activated, this, &ShortcutRegistry::dispatch);
    connect(m_backend.get(), &GlobalShortcutBackend::stateChanged, this,
            &ShortcutRegistry::statusChanged);
    for (auto it = m_handlers.cbegin(); it != m_handlers.cend(); ++it) {
        sync(it.key());
        emit statusChanged(it.key());
    }
}

void ShortcutRegistry::ensureDefault(const Name& name) {
    if (m_initialised.contains(name.rawValue())) {
        return;
    }
    m_initialised.insert(name.rawValue());
    const QString key = preferencesKey(name.rawValue());
    if (name.defaultShortcut() && !Preferences::contains(key)) {
        Preferences::setValue(key, name.defaultShortcut()->portableText());
    }
}

std::optional<KeyboardShortcut> ShortcutRegistry::storedShortcut(const QString& name) const {
    const std::optional<QString> stored = Preferences::string(preferencesKey(name));
    if (!stored || stored->isEmpty()) {
        return std::nullopt;
    }
    return KeyboardShortcut::fromPortableText(*stored);
}

std::optional<KeyboardShortcut> ShortcutRegistry::shortcut(const Name& name) {
    ensureDefault(name);
    return storedShortcut(name.rawValue());
}

void ShortcutRegistry::setShortcut(const std::optional<KeyboardShortcut>& shortcut,
                                   const Name& name) {
    ensureDefault(name);
    // A cleared name keeps an empty entry, so its default never returns.
    Preferences::setValue(preferencesKey(name.rawValue()),
                          shortcut ? shortcut->portableText() : QString());
    sync(name.rawValue());
    emit shortcutChanged(name.rawValue());
}

void ShortcutRegistry::onKeyDown(const Name& name, Handler handler) {
    ensureDefault(name);
    m_handlers[name.rawValue()].append(std::move(handler));
    sync(name.rawValue());
}

void ShortcutRegistry::removeAllHandlers() {
    const QList<QString> names = m_handlers.keys();
    m_handlers.clear();
    for (const QString& name : names) {
        m_backend->unbind(name);
    }
}

void ShortcutRegistry::disable(const QList<Name>& names) {
    for (const Name& name : names) {
        m_disabled.insert(name.rawValue());
    }
}

void ShortcutRegistry::enable(const QList<Name>& names) {
    for (const Name& name : names) {
        m_disabled.remove(name.rawValue());
    }
}

bool ShortcutRegistry::isEnabled(const Name& name) const {
    return !m_disabled.contains(name.rawValue());
}

ShortcutRegistry::Status ShortcutRegistry::status(const Name& name) {
    if (!m_backend->isAvailable()) {
        return Status::unsupported;
    }
    if (!shortcut(name) || !m_handlers.contains(name.rawValue())) {
        return Status::inactive;
    }
    switch (m_backend->state(name.rawValue())) {
    case GlobalShortcutBackend::State::bound:
        return Status::active;
    case GlobalShortcutBackend::State::failed:
        return Status::failed;
    case GlobalShortcutBackend::State::unbound:
        break;
    }
    return Status::inactive;
}

void ShortcutRegistry::showShortcut(const Name& name, QAction* item) {
    if (item == nullptr) {
        return;
    }
    const std::optional<KeyboardShortcut> current = shortcut(name);
    // A menu shows what follows a tab in its shortcut column: there the
    // combination reads as everywhere else ("Shift+Super+T"), where Qt's
    // own key text would say "Meta+Shift+T". The item holds no key sequence
    // of its own: the system delivers the press, and it must not fire twice.
    QString text = item->text().section(QLatin1Char('\t'), 0, 0);
    if (current) {
        text += QLatin1Char('\t') + current->displayText();
    }
    item->setText(text);
    item->setShortcut(QKeySequence());
}

void ShortcutRegistry::pauseBindings() {
    if (++m_pauses == 1) {
        for (const QString& name : m_handlers.keys()) {
            m_backend->unbind(name);
        }
    }
}

void ShortcutRegistry::resumeBindings() {
    if (m_pauses > 0 && --m_pauses == 0) {
        for (const QString& name : m_handlers.keys()) {
            sync(name);
        }
    }
}

void ShortcutRegistry::sync(const QString& name) {
    const std::optional<KeyboardShortcut> current =
        m_handlers.contains(name) && m_pauses == 0 ? storedShortcut(name) : std::nullopt;
    if (current) {
        m_backend->bind(name, *current);
    } else {
        m_backend->unbind(name);
    }
}

void ShortcutRegistry::dispatch(const QString& name) {
    if (m_disabled.contains(name)) {
        return;
    }
    // A handler may replace the handlers; run the ones present at the press.
    const QList<Handler> handlers = m_handlers.value(name);
    for (const Handler& handler : handlers) {
        handler();
    }
}
