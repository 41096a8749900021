#include "Platform/Preferences/Preferences.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Every file write of this process fails, as on a full disk (for root as
// well, unlike permissions), until lift().
class FullDisk {
public:
    FullDisk() {
        getrlimit(RLIMIT_FSIZE, &m_limit);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = m_limit;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FullDisk() { lift(); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    void lift() {
        if (m_lifted) {
            return;
        }
        m_lifted = true;
        setrlimit(RLIMIT_FSIZE, &m_limit);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_limit{};
    void (*m_signal)(int) = SIG_DFL;
    bool m_lifted = false;
};

QByteArray fileContents() {
    QFile file(Preferences::filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestPreferences : public QObject {
    Q_OBJECT

private slots:
    // A write that failed is lost, as its answer says: the process does not
    // read it back, and a later write that works does not store it after
    // all.
    void failedWriteIsLost_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("key");
        QTest::newRow("a new value") << "set"
                                     << "zelto.kept";
        QTest::newRow("a new key") << "set"
                                   << "zelto.absent";
        QTest::newRow("a removal") << "remove"
                                   << "zelto.kept";
    }

    void failedWriteIsLost() {
        QFETCH(QString, operation);
        QFETCH(QString, key);
        TestEnvironment environment;
        QVERIFY(Preferences::setValue(QStringLiteral("zelto.kept"), QStringLiteral("before")));
        QVERIFY(fileContents().contains("before"));
        const std::optional<QString> was = Preferences::string(key);

        // Checked once the disk is back: the test's own output may go to a
        // file too.
        FullDisk disk;
        const bool written = operation == QLatin1String("set")
                                 ? Preferences::setValue(key, QStringLiteral("after"))
                                 : Preferences::remove(key);
        const std::optional<QString> readWhileFull = Preferences::string(key);
        disk.lift();
        QVERIFY(!written);
        QCOMPARE(readWhileFull, was);

        QCOMPARE(Preferences::string(key), was);
        QVERIFY(Preferences::setValue(QStringLiteral("zelto.other"), 1));
        QCOMPARE(Preferences::string(key), was);
        QVERIFY(!fileContents().contains("after"));
        QVERIFY(fileContents().contains("before"));
    }
};

QTEST_GUILESS_MAIN(TestPreferences)
#include "tst_preferences.moc"
