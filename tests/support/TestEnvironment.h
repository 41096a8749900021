#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class MemoryKeychain;

// Gives one test a private preferences file, a controlled environment (no
// real variable is visible), a fake keyring and a fixed list of preferred
// languages. Everything is restored when it goes out of scope.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    void setVariable(const QString& name, const QString& value);
    void unsetVariable(const QString& name);
    void setPreferredLanguages(const QStringList& languages);

    MemoryKeychain& keychain() { return *m_keychain; }
    QString path(const QString& relative) const;
    QString preferencesPath() const;

private:
    QTemporaryDir m_dir;
    std::shared_ptr<MemoryKeychain> m_keychain;
    std::shared_ptr<QHash<QString, QString>> m_variables;
};

// The folder where a test leaves files for a person to look at
// (screenshots, galleries); created on demand.
QString testOutputDirectory();
