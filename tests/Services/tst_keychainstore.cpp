#include "Services/KeychainStore.h"
#include "support/MemoryKeychain.h"
#include "support/TestEnvironment.h"

#include <QTest>
#include <QtConcurrent>

#include <atomic>

using KeychainStore::ItemState;

class TestKeychainStore : public QObject {
    Q_OBJECT

private slots:
    void neverWrittenIsAbsentAndAskedOnce() {
        TestEnvironment environment;
        const QString account = QStringLiteral("deepseek-api-key");
        QCOMPARE(KeychainStore::itemState(account), ItemState::notAsked);
        QCOMPARE(KeychainStore::readString(account), std::nullopt);
        QCOMPARE(KeychainStore::readString(account), std::nullopt);
        QCOMPARE(environment.keychain().findCount(account), 1);
        QCOMPARE(KeychainStore::itemState(account), ItemState::absent);
        QCOMPARE(environment.keychain().lastService(), QStringLiteral("org.zelto.Zelto"));
    }

    void storedValueIsReadOnce() {
        TestEnvironment environment;
        environment.keychain().seed(QStringLiteral("a"), "sk-1");
        QCOMPARE(KeychainStore::readString(QStringLiteral("a")), std::optional(QString("sk-1")));
        // A change behind the store's back is not seen until restart.
        environment.keychain().seed(QStringLiteral("a"), "sk-2");
        QCOMPARE(KeychainStore::readString(QStringLiteral("a")), std::optional(QString("sk-1")));
        QCOMPARE(environment.keychain().findCount(QStringLiteral("a")), 1);
        QCOMPARE(KeychainStore::itemState(QStringLiteral("a")), ItemState::present);
    }

    // A failed read is not remembered: once the keyring answers again (it
    // was unlocked), the next read finds the item without a restart.
    void failedReadIsAskedAgain() {
        TestEnvironment environment;
        environment.keychain().seed(QStringLiteral("a"), "sk");
        environment.keychain().failFinds(KeychainBackend::Failure{
            -25293, QStringLiteral("The user name or passphrase you entered is not correct.")});
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                KeychainStore::readString(QStringLiteral("a"));
                QFAIL("a read of a failing keyring must fail");
            } catch (const KeychainStore::KeychainError& error) {
                QCOMPARE(error.status(), -25293);
                QCOMPARE(error.description(),
                         QStringLiteral("密钥环操作失败。（The user name or passphrase you entered "
                                        "is not correct.）"));
            }
            QCOMPARE(KeychainStore::itemState(QStringLiteral("a")), ItemState::readFailed);
        }
        QCOMPARE(environment.keychain().findCount(QStringLiteral("a")), 2);

        environment.keychain().failFinds(std::nullopt);
        QCOMPARE(KeychainStore::readString(QStringLiteral("a")), std::optional(QString("sk")));
        QCOMPARE(KeychainStore::itemState(QStringLiteral("a")), ItemState::present);
        // Now it is cached like any other answer.
        QCOMPARE(KeychainStore::readString(QStringLiteral("a")), std::optional(QString("sk")));
        QCOMPARE(environment.keychain().findCount(QStringLiteral("a")), 3);
    }

    void failedReadThenWriteNeedsNoQuery() {
        TestEnvironment environment;
        environment.keychain().failFinds(KeychainBackend::Failure{2, QStringLiteral("locked")});
        QVERIFY_THROWS_EXCEPTION(KeychainStore::KeychainError,
                                 KeychainStore::readString(QStringLiteral("a")));
        environment.keychain().failFinds(std::nullopt);
        KeychainStore::writeString(QStringLiteral("sk-new"), QStringLiteral("a"));
        QCOMPARE(KeychainStore::readString(QStringLiteral("a")), std::optional(QString("sk-new")));
        QCOMPARE(environment.keychain().findCount(QStringLiteral("a")), 1);
        QCOMPARE(KeychainStore::itemState(QStringLiteral("a")), ItemState::present);
    }

    void writeThenReadWithoutQuery() {
        TestEnvironment environment;
        KeychainStore::writeString(QStringLiteral(" padded "), QStringLiteral("b"));
        QCOMPARE(KeychainStore::readString(QStringLiteral("b")),
                 std::optional(QString(" padded ")));
        QCOMPARE(environment.keychain().findCount(QStringLiteral("b")), 0);
        QCOMPARE(environment.keychain().item(QStringLiteral("b")),
                 std::optional(QByteArray(" padded ")));
    }

    void failedWriteLeavesCache() {
        TestEnvironment environment;
        environment.keychain().seed(QStringLiteral("c"), "old");
        QCOMPARE(KeychainStore::readString(QStringLiteral("c")), std::optional(QString("old")));
        environment.keychain().failWrites(KeychainBackend::Failure{-61, {}});
        QVERIFY_THROWS_EXCEPTION(
            KeychainStore::KeychainError,
            KeychainStore::writeString(QStringLiteral("new"), QStringLiteral("c")));
        QVERIFY_THROWS_EXCEPTION(KeychainStore::KeychainError,
                                 KeychainStore::deleteItem(QStringLiteral("c")));
        QCOMPARE(KeychainStore::readString(QStringLiteral("c")), std::optional(QString("old")));
    }

    void deleteRecordsMissing() {
        TestEnvironment environment;
        KeychainStore::deleteItem(QStringLiteral("never"));
        QCOMPARE(KeychainStore::itemState(QStringLiteral("never")), ItemState::absent);
        QCOMPARE(KeychainStore::readString(QStringLiteral("never")), std::nullopt);
        QCOMPARE(environment.keychain().findCount(QStringLiteral("never")), 0);
    }

    void invalidUtf8IsAbsent() {
        TestEnvironment environment;
        environment.keychain().seed(QStringLiteral("d"), QByteArray("\xff\xfe\x80", 3));
        QCOMPARE(KeychainStore::readString(QStringLiteral("d")), std::nullopt);
        QCOMPARE(KeychainStore::itemState(QStringLiteral("d")), ItemState::absent);
        QCOMPARE(environment.keychain().findCount(QStringLiteral("d")), 1);
    }

    // Each failure the user may meet is said in Chinese, the keyring's own
    // (English) text after it; the bare status only when nothing else is
    // known.
    void descriptions_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("systemMessage");
        QTest::addColumn<QString>("description");

        using Kind = KeychainBackend::Failure::Kind;
        const QString locked = QStringLiteral("密钥环已锁定，请解锁后重试。");
        const QString unavailable =
            QStringLiteral("无法连接系统密钥环服务（Secret Service），请确认 GNOME Keyring、"
                           "KWallet 或 KeePassXC 等密钥环已安装并在运行。");
        const QString missing =
            QStringLiteral("密钥环中没有可用的默认集合，请在密钥环管理工具中创建或指定一个。");
        QTest::newRow("locked collection on a write")
            << int(Kind::locked) << "Cannot create an item in a locked collection"
            << locked + QStringLiteral("（Cannot create an item in a locked collection）");
        QTest::newRow("locked, nothing more known") << int(Kind::locked) << "" << locked;
        QTest::newRow("no Secret Service")
            << int(Kind::unavailable)
            << "The name org.freedesktop.secrets was not provided by any .service files"
            << unavailable +
                   QStringLiteral("（The name org.freedesktop.secrets was not provided by any "
                                  ".service files）");
        QTest::newRow("the default alias points nowhere")
            << int(Kind::missingCollection)
            << "Object does not exist at path “/org/freedesktop/secrets/collection/login”"
            << missing + QStringLiteral("（Object does not exist at path "
                                        "“/org/freedesktop/secrets/collection/login”）");
        QTest::newRow("prompt dismissed")
            << int(Kind::dismissed) << "" << QStringLiteral("密钥环没有解锁，操作未完成。");
        QTest::newRow("anything else")
            << int(Kind::other) << "Denied" << QStringLiteral("密钥环操作失败。（Denied）");
        QTest::newRow("nothing known but the status")
            << int(Kind::other) << "" << QStringLiteral("Keychain 错误\uFF1A-25299");
    }

    void descriptions() {
        QFETCH(int, kind);
        QFETCH(QString, systemMessage);
        QFETCH(QString, description);
        TestEnvironment environment;
        environment.keychain().failWrites(
            KeychainBackend::Failure{-25299, systemMessage, KeychainBackend::Failure::Kind(kind)});
        try {
            KeychainStore::writeString(QStringLiteral("v"), QStringLiteral("f"));
            QFAIL("the write must fail");
        } catch (const KeychainStore::KeychainError& error) {
            QCOMPARE(error.description(), description);
            QCOMPARE(error.status(), -25299);
        }
    }

    // What the cache knows is answered at once, also while a keyring call
    // waits for the user (an unlock prompt): the main thread asks it.
    void cacheAnswersWhileTheKeyringWaits() {
        TestEnvironment environment;
        environment.keychain().seed(QStringLiteral("known"), "v");
        QCOMPARE(KeychainStore::readString(QStringLiteral("known")), std::optional(QString("v")));
        environment.keychain().hold(std::chrono::milliseconds(3000));
        QFuture<void> slowRead =
            QtConcurrent::run([] { KeychainStore::readString(QStringLiteral("first")); });
        QFuture<void> slowWrite = QtConcurrent::run(
            [] { KeychainStore::writeString(QStringLiteral("w"), QStringLiteral("written")); });
        QVERIFY(QTest::qWaitFor([&] { return environment.keychain().isHolding(); }, 3000));

        QCOMPARE(KeychainStore::itemState(QStringLiteral("first")), ItemState::notAsked);
        QCOMPARE(KeychainStore::cachedString(QStringLiteral("known")),
                 std::optional(std::optional(QString("v"))));
        QCOMPARE(KeychainStore::readString(QStringLiteral("known")), std::optional(QString("v")));
        // All of that came back while the keyring still held its call.
        QVERIFY(environment.keychain().isHolding());

        environment.keychain().release();
        slowRead.waitForFinished();
        slowWrite.waitForFinished();
        QCOMPARE(KeychainStore::itemState(QStringLiteral("first")), ItemState::absent);
        QCOMPARE(KeychainStore::cachedString(QStringLiteral("written")),
                 std::optional(std::optional(QString("w"))));
    }

    // Concurrent first readers of one account share a single query.
    void concurrentReadersShareOneQuery() {
        TestEnvironment environment;
        environment.keychain().seed(QStringLiteral("e"), "v");
        std::atomic<int> nonEmpty{0};
        QList<QFuture<void>> futures;
        for (int i = 0; i < 16; ++i) {
            futures.append(QtConcurrent::run([&nonEmpty] {
                if (KeychainStore::readString(QStringLiteral("e")) == QStringLiteral("v")) {
                    nonEmpty.fetch_add(1);
                }
            }));
        }
        for (auto& future : futures) {
            future.waitForFinished();
        }
        QCOMPARE(nonEmpty.load(), 16);
        QCOMPARE(environment.keychain().findCount(QStringLiteral("e")), 1);
    }
};

QTEST_GUILESS_MAIN(TestKeychainStore)
#include "tst_keychainstore.moc"
