#include "support/TestEnvironment.h"

#include "Platform/Environment/Environment.h"
#include "Platform/Locale/SystemLanguages.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/KeychainStore.h"
#include "support/MemoryKeychain.h"

#include <QDir>

#include <mutex>

namespace {
std::mutex variablesMutex;
}

TestEnvironment::TestEnvironment()
    : m_keychain(std::make_shared<MemoryKeychain>())
    , m_variables(std::make_shared<QHash<QString, QString>>()) {
    Preferences::setFilePath(preferencesPath());
    KeychainStore::setBackend(m_keychain);
    std::weak_ptr<QHash<QString, QString>> weak = m_variables;
    Environment::setProvider([weak](const QString& name) -> std::optional<QString> {
        std::lock_guard lock(variablesMutex);
        const auto variables = weak.lock();
        if (!variables || !variables->contains(name)) {
            return std::nullopt;
        }
        return variables->value(name);
    });
    SystemLanguages::setOverride(QStringList{});
    // Files the code keeps under HOME or XDG folders land in this test's
    // own folder.
    m_variables->insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
    m_variables->insert(QStringLiteral("XDG_STATE_HOME"), m_dir.filePath(QStringLiteral("state")));
}

TestEnvironment::~TestEnvironment() {
    Environment::setProvider({});
    Preferences::setFilePath(QString());
    KeychainStore::setBackend(std::make_shared<MemoryKeychain>());
    SystemLanguages::setOverride(std::nullopt);
}

void TestEnvironment::setVariable(const QString& name, const QString& value) {
    std::lock_guard lock(variablesMutex);
    m_variables->insert(name, value);
}

void TestEnvironment::unsetVariable(const QString& name) {
    std::lock_guard lock(variablesMutex);
    m_variables->remove(name);
}

void TestEnvironment::setPreferredLanguages(const QStringList& languages) {
    SystemLanguages::setOverride(languages);
}

QString TestEnvironment::path(const QString& relative) const {
    return m_dir.filePath(relative);
}

QString TestEnvironment::preferencesPath() const {
    return m_dir.filePath(QStringLiteral("Zelto.conf"));
}

QString testOutputDirectory() {
    QString dir = qEnvironmentVariable("ZELTO_TEST_OUTPUT_DIR");
    if (dir.isEmpty()) {
        dir = QDir::temp().filePath(QStringLiteral("zelto-test-output"));
    }
    QDir().mkpath(dir);
    return dir;
}
