// Talks to the real Secret Service that scripts/test-env.sh starts (an
// unlocked throwaway GNOME Keyring on a private session bus).
// libsecret (glib) comes before any Qt header: glib uses "signals" as a name.
#include <libsecret/secret.h>

#include "Platform/Keychain/KeychainBackend.h"
#include "Services/KeychainStore.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

QString uniqueAccount() {
    return QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

const QString service = QStringLiteral("org.zelto.Zelto.tests");

bool isLockedChild() {
    return qEnvironmentVariableIsSet("ZELTO_KEYRING_LOCK_CHILD");
}

// Locks the keyring's default collection, as a desktop does after a while;
// what went wrong, empty once it is locked.
QString lockDefaultCollection() {
    GError* error = nullptr;
    SecretService* secretService =
        secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    if (!secretService) {
        const QString failure = QString::fromUtf8(error ? error->message : "no Secret Service");
        g_clear_error(&error);
        return failure;
    }
    SecretCollection* collection = secret_collection_for_alias_sync(
        secretService, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    QString failure;
    if (!collection) {
        failure = QString::fromUtf8(error ? error->message : "no default collection");
    } else {
        GList* objects = g_list_append(nullptr, collection);
        secret_service_lock_sync(secretService, objects, nullptr, nullptr, &error);
        g_list_free(objects);
        if (error) {
            failure = QString::fromUtf8(error->message);
        }
        g_object_unref(collection);
    }
    g_clear_error(&error);
    g_object_unref(secretService);
    return failure;
}

} // namespace

class TestSecretServiceKeychain : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            QSKIP("needs the session bus and keyring of scripts/test-env.sh");
        }
    }

    void roundTrip() {
        if (isLockedChild()) {
            QSKIP("runs in the parent");
        }
        auto keychain = makeSecretServiceKeychain();
        const QString account = uniqueAccount();
        QCOMPARE(keychain->find(service, account), std::nullopt);

        keychain->store(service, account, QByteArray("sk-密钥"));
        QCOMPARE(keychain->find(service, account), std::optional(QByteArray("sk-密钥")));
        // A second store replaces the item rather than adding one.
        keychain->store(service, account, QByteArray("sk-2"));
        QCOMPARE(makeSecretServiceKeychain()->find(service, account),
                 std::optional(QByteArray("sk-2")));
        // Another service with the same account is another item.
        QCOMPARE(keychain->find(service + QStringLiteral(".other"), account), std::nullopt);

        keychain->remove(service, account);
        QCOMPARE(keychain->find(service, account), std::nullopt);
        keychain->remove(service, account); // missing: still a success
    }

    void storeThroughTheCache() {
        if (isLockedChild()) {
            QSKIP("runs in the parent");
        }
        KeychainStore::setBackend(makeSecretServiceKeychain());
        const QString account = uniqueAccount();
        KeychainStore::writeString(QStringLiteral("value"), account);
        KeychainStore::setBackend(makeSecretServiceKeychain()); // forgets the cache
        QCOMPARE(KeychainStore::readString(account), std::optional(QStringLiteral("value")));
        KeychainStore::deleteItem(account);
        KeychainStore::setBackend(makeSecretServiceKeychain());
        QCOMPARE(KeychainStore::readString(account), std::nullopt);
        QCOMPARE(KeychainStore::itemState(account), KeychainStore::ItemState::absent);
    }

    // What a real keyring's failures are taken for, and how the user is
    // told. Each runs in a copy of this test on a session bus and keyring
    // of its own, without a display, so the keyring's prompt cannot open
    // (with one, the prompt waits for the user: that wait is why no call is
    // made on the main thread).
    void failuresOfARealKeyringAreNamed_data() {
        QTest::addColumn<QString>("setUp"); // what the child's session starts with
        QTest::addColumn<bool>("lock");     // the child locks the login collection first
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("description");

        const QString unavailable =
            QStringLiteral("无法连接系统密钥环服务（Secret Service），请确认 GNOME Keyring、"
                           "KWallet 或 KeePassXC 等密钥环已安装并在运行。");
        // The login collection locked: a write asks to unlock it.
        QTest::newRow("locked collection")
            << "printf %s child | gnome-keyring-daemon --unlock --components=secrets "
               ">/dev/null 2>&1; "
            << true << int(KeychainBackend::Failure::Kind::locked)
            << QStringLiteral("密钥环已锁定，请解锁后重试。（Cannot create an item in a locked "
                              "collection）");
        // No keyring yet: the bus starts one, which asks for a password for
        // a new login collection.
        QTest::newRow("no login collection")
            << "" << false << int(KeychainBackend::Failure::Kind::missingCollection)
            << QStringLiteral("密钥环中没有可用的默认集合，请在密钥环管理工具中创建或指定一个。"
                              "（Object does not exist at path "
                              "“/org/freedesktop/secrets/collection/login”）");
        // The session's bus is gone (its address names no socket), so no
        // Secret Service can be reached.
        QTest::newRow("no session bus")
            << "DBUS_SESSION_BUS_ADDRESS=unix:path=\"$XDG_DATA_HOME/no-bus\"; "
               "export DBUS_SESSION_BUS_ADDRESS; "
            << false << int(KeychainBackend::Failure::Kind::unavailable)
            << unavailable + QStringLiteral("（Could not connect: No such file or directory）");
    }

    void failuresOfARealKeyringAreNamed() {
        QFETCH(QString, setUp);
        QFETCH(bool, lock);
        QFETCH(int, kind);
        QFETCH(QString, description);
        if (!isLockedChild()) {
            const QString runSession =
                QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
            QVERIFY(!runSession.isEmpty());
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("ZELTO_KEYRING_LOCK_CHILD"), QStringLiteral("1"));
            env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
            env.remove(QStringLiteral("DISPLAY"));
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
            QTemporaryDir data;
            QVERIFY(data.isValid());
            env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            const QString row = QString::fromLatin1(QTest::currentDataTag());
            child.start(runSession,
                        {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                         setUp + QStringLiteral("exec \"$0\" \"$1\""),
                         QCoreApplication::applicationFilePath(),
                         QStringLiteral("failuresOfARealKeyringAreNamed:") + row});
            QVERIFY(child.waitForFinished(60000));
            const QByteArray output = child.readAll();
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                     output.constData());
            QVERIFY2(output.contains("PASS   : TestSecretServiceKeychain::"
                                     "failuresOfARealKeyringAreNamed(" +
                                     row.toUtf8() + ")"),
                     output.constData());
            return;
        }

        auto keychain = makeSecretServiceKeychain();
        if (lock) {
            const QString failure = lockDefaultCollection();
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
        try {
            keychain->store(service, uniqueAccount(), QByteArray("v"));
            QFAIL("the write must fail");
        } catch (const KeychainBackend::Failure& failure) {
            QCOMPARE(int(failure.kind), kind);
        }
        KeychainStore::setBackend(keychain);
        try {
            KeychainStore::writeString(QStringLiteral("v"), uniqueAccount());
            QFAIL("the write must fail");
        } catch (const KeychainStore::KeychainError& error) {
            QCOMPARE(error.description(), description);
        }
    }

    // Locking the keyring would disturb the rest of the suite, so this runs
    // in a copy of this test on a keyring of its own.
    void lockedKeyringIsAFailedRead() {
        if (!isLockedChild()) {
            const QString runSession =
                QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
            QVERIFY(!runSession.isEmpty());
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("ZELTO_KEYRING_LOCK_CHILD"), QStringLiteral("1"));
            env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
            // A keyring file of its own: the suite's keyring has another password.
            QTemporaryDir data;
            QVERIFY(data.isValid());
            env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            const QString script = QStringLiteral("printf %s child | gnome-keyring-daemon --unlock "
                                                  "--components=secrets >/dev/null 2>&1; "
                                                  "exec \"$0\" lockedKeyringIsAFailedRead");
            child.start(runSession,
                        {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                         QCoreApplication::applicationFilePath()});
            QVERIFY(child.waitForFinished(60000));
            const QByteArray output = child.readAll();
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                     output.constData());
            QVERIFY2(
                output.contains("PASS   : TestSecretServiceKeychain::lockedKeyringIsAFailedRead"),
                output.constData());
            return;
        }

        auto keychain = makeSecretServiceKeychain();
        const QString account = uniqueAccount();
        keychain->store(service, account, QByteArray("kept"));

        const QString failure = lockDefaultCollection();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        try {
            keychain->find(service, account);
            QFAIL("a read from a locked keyring must fail, not look absent");
        } catch (const KeychainBackend::Failure& failure) {
            QCOMPARE(failure.kind, KeychainBackend::Failure::Kind::locked);
        }
        // Through the store: the reader sees the error, in the user's
        // language, and the state says the read failed.
        KeychainStore::setBackend(keychain);
        try {
            KeychainStore::readString(account);
            QFAIL("a read from a locked keyring must fail");
        } catch (const KeychainStore::KeychainError& error) {
            QCOMPARE(error.description(), QStringLiteral("密钥环已锁定，请解锁后重试。"));
        }
        QCOMPARE(KeychainStore::itemState(account), KeychainStore::ItemState::readFailed);
        // Still locked: the next read asks the keyring again (a cached
        // failure would answer "absent"), and fails again.
        QVERIFY_THROWS_EXCEPTION(KeychainStore::KeychainError, KeychainStore::readString(account));
    }
};

QTEST_GUILESS_MAIN(TestSecretServiceKeychain)
#include "tst_secretservicekeychain.moc"
