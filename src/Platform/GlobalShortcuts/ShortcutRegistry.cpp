#include "Platform/GlobalShortcuts/ShortcutRegistry.h"

#include "Platform/Preferences/Preferences.h"

#include <QAction>

#include <algorithm>

namespace {

const QString keyPrefix = QStringLiteral("GlobalShortcuts/");

} // namespace

ShortcutRegistry::Name::Name(QString rawValue, std::optional<KeyboardShortcut> defaultShortcut,
                             QString title)
    : m_rawValue(std::move(rawValue))
    , m_defaultShortcut(std::move(defaultShortcut))
    , m_title(std::move(title)) {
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

void ShortcutRegistry::followPreferencesFile() {
    const QString file = Preferences::filePath();
    if (file != m_preferencesFile) {
        m_preferencesFile = file;
        m_defaultsSeenTo.clear();
        m_unstored.clear();
        m_storageFailureTold = false;
    }
}

void ShortcutRegistry::ensureDefault(const Name& name) {
    if (!m_names.contains(name.rawValue())) {
        m_order.append(name.rawValue());
    }
    m_names.insert(name.rawValue(), name);
    followPreferencesFile();
    if (m_defaultsSeenTo.contains(name.rawValue())) {
        return;
    }
    m_defaultsSeenTo.insert(name.rawValue());
    if (name.defaultShortcut() && !Preferences::contains(preferencesKey(name.rawValue()))) {
        // A default new to this file never takes what the user gave
        // another name: the name starts cleared instead.
        store(name.rawValue(), heldInPreferences(*name.defaultShortcut(), name.rawValue())
                                   ? std::nullopt
                                   : name.defaultShortcut());
    }
}

bool ShortcutRegistry::heldInPreferences(const KeyboardShortcut& shortcut,
                                         const QString& except) const {
    const std::unique_ptr<QSettings> settings = Preferences::open();
    settings->beginGroup(keyPrefix.chopped(1));
    const QStringList names = settings->childKeys();
    return std::any_of(names.cbegin(), names.cend(), [&](const QString& other) {
        if (other == except) {
            return false;
        }
        const std::optional<KeyboardShortcut> parsed =
            KeyboardShortcut::fromPortableText(settings->value(other).toString());
        return parsed && !parsed->refusal() && *parsed == shortcut;
    });
}

std::optional<std::optional<KeyboardShortcut>>
ShortcutRegistry::unstored(const QString& name) const {
    const auto found = m_unstored.constFind(name);
    if (found == m_unstored.cend() || m_preferencesFile != Preferences::filePath()) {
        return std::nullopt;
    }
    return found.value();
}

std::optional<KeyboardShortcut> ShortcutRegistry::current(const QString& name) const {
    const std::optional<KeyboardShortcut> own = ownShortcut(name);
    if (!own) {
        return own;
    }
    // A file from before the recorder refused a combination that another
    // name holds may give two names one combination, and one press would
    // run both: the name that came first keeps it, the other one is left
    // with its default where that is free.
    const auto heldBy = [this, &name](const KeyboardShortcut& shortcut) {
        return std::any_of(m_order.cbegin(), m_order.cend(), [&](const QString& other) {
            return other != name && ownShortcut(other) == shortcut;
        });
    };
    const auto earlier = [this, &name, &own] {
        for (const QString& other : m_order) {
            if (other == name) {
                return false;
            }
            if (ownShortcut(other) == own) {
                return true;
            }
        }
        return false;
    };
    if (!earlier()) {
        return own;
    }
    const std::optional<KeyboardShortcut> fallback =
        m_names.value(name, Name(name)).defaultShortcut();
    if (fallback && fallback != own && !heldBy(*fallback)) {
        return fallback;
    }
    return std::nullopt;
}

std::optional<KeyboardShortcut> ShortcutRegistry::ownShortcut(const QString& name) const {
    if (const auto session = unstored(name)) {
        return *session;
    }
    const std::optional<KeyboardShortcut> fallback =
        m_names.value(name, Name(name)).defaultShortcut();
    const std::optional<QString> stored = Preferences::string(preferencesKey(name));
    if (!stored) {
        return fallback;
    }
    // A cleared name keeps an empty entry, so its default never returns.
    if (stored->isEmpty()) {
        return std::nullopt;
    }
    // A hand-edited file may hold a bare Escape: bound, it would take Esc
    // from every application.
    const std::optional<KeyboardShortcut> parsed = KeyboardShortcut::fromPortableText(*stored);
    if (!parsed || parsed->refusal()) {
        return fallback;
    }
    return parsed;
}

void ShortcutRegistry::store(const QString& name, const std::optional<KeyboardShortcut>& shortcut) {
    if (Preferences::setValue(preferencesKey(name),
                              shortcut ? shortcut->portableText() : QString())) {
        m_unstored.remove(name);
        return;
    }
    followPreferencesFile();
    m_unstored.insert(name, shortcut);
    if (!m_storageFailureTold) {
        m_storageFailureTold = true;
        emit storageFailed(QStringLiteral("快捷键没有保存：%1本次运行中快捷键仍然有效。")
                               .arg(Preferences::writeFailure()));
    }
}

std::optional<KeyboardShortcut> ShortcutRegistry::shortcut(const Name& name) {
    ensureDefault(name);
    return current(name.rawValue());
}

void ShortcutRegistry::setShortcut(const std::optional<KeyboardShortcut>& shortcut,
                                   const Name& name) {
    ensureDefault(name);
    store(name.rawValue(), shortcut);
    sync(name.rawValue());
    emit shortcutChanged(name.rawValue());
}

bool ShortcutRegistry::isStored(const Name& name) const {
    return !unstored(name.rawValue()).has_value();
}

std::optional<ShortcutRegistry::Name> ShortcutRegistry::holder(const KeyboardShortcut& shortcut,
                                                               const Name& except) {
    for (auto it = m_names.cbegin(); it != m_names.cend(); ++it) {
        if (it.key() != except.rawValue() && current(it.key()) == shortcut) {
            return it.value();
        }
    }
    return std::nullopt;
}

void ShortcutRegistry::onKeyDown(const Name& name, Handler handler) {
    ensureDefault(name);
    m_handlers[name.rawValue()].append(std::move(handler));
    sync(name.rawValue());
}

void ShortcutRegistry::trigger(const Name& name) {
    dispatch(name.rawValue());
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
    case GlobalShortcutBackend::State::taken:
        return Status::taken;
    case GlobalShortcutBackend::State::notBound:
        return Status::notBound;
    case GlobalShortcutBackend::State::unbound:
        break;
    }
    return Status::inactive;
}

bool ShortcutRegistry::isAvailable() const {
    return m_backend->isAvailable();
}

std::optional<KeyboardShortcut> ShortcutRegistry::workingShortcut(const Name& name) {
    if (status(name) != Status::active) {
        return std::nullopt;
    }
    return shortcut(name);
}

ShortcutRegistry::DesktopAnswer ShortcutRegistry::desktopAnswer() const {
    DesktopAnswer answer;
    for (auto it = m_handlers.cbegin(); it != m_handlers.cend(); ++it) {
        switch (m_backend->state(it.key())) {
        case GlobalShortcutBackend::State::bound:
            ++answer.bound;
            ++answer.asked;
            break;
        case GlobalShortcutBackend::State::notBound:
            ++answer.asked;
            break;
        case GlobalShortcutBackend::State::taken:
        case GlobalShortcutBackend::State::unbound:
            break;
        }
    }
    return answer;
}

void ShortcutRegistry::showShortcut(const Name& name, QAction* item) {
    if (item == nullptr) {
        return;
    }
    const std::optional<KeyboardShortcut> current = workingShortcut(name);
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
    const std::optional<KeyboardShortcut> shortcut =
        m_handlers.contains(name) && m_pauses == 0 ? current(name) : std::nullopt;
    if (shortcut) {
        m_backend->bind(name, *shortcut);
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
