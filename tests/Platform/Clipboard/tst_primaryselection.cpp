// The primary selection where Qt cannot see it (a Wayland client without
// the keyboard focus, and the offscreen platform here): read through
// wl-paste, played by a script of the test's own on PATH.

#include "Platform/Clipboard/PrimarySelection.h"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

struct Read {
    bool done = false;
    std::optional<QString> text;
};

QCoro::Task<> readInto(std::shared_ptr<PrimarySelection> selection,
                       std::chrono::milliseconds timeout, std::shared_ptr<Read> read) {
    read->text = co_await selection->text(timeout);
    read->done = true;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QString>)

class TestPrimarySelection : public QObject {
    Q_OBJECT

    QTemporaryDir m_bin;
    QByteArray m_path;

    // wl-paste as the script says; its arguments are kept beside it.
    void fakeWlPaste(const QByteArray& script) {
        QFile file(m_bin.filePath(QStringLiteral("wl-paste")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments\"\n" + script);
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

private slots:
    void initTestCase() {
        m_path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ":/usr/bin:/bin");
    }
    void cleanupTestCase() { qputenv("PATH", m_path); }

    void readsThroughWlPaste_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("a selection")
            << QByteArray("printf '%s' '选中的 words'\n") << std::optional<QString>("选中的 words");
        QTest::newRow("nothing selected")
            << QByteArray("echo 'No selection' >&2; exit 1\n") << std::optional<QString>();
        QTest::newRow("no answer in time")
            << QByteArray("exec sleep 30\n") << std::optional<QString>();
        QTest::newRow("killed") << QByteArray("kill -9 $$\n") << std::optional<QString>();
    }
    void readsThroughWlPaste() {
        QFETCH(QByteArray, script);
        QFETCH(std::optional<QString>, expected);
        fakeWlPaste(script);
        auto read = std::make_shared<Read>();
        readInto(makeQtPrimarySelection(), 500ms, read);
        QTRY_VERIFY_WITH_TIMEOUT(read->done, 10000);
        QCOMPARE(read->text, expected);
        // The primary selection as text, without the newline wl-paste adds.
        QFile arguments(m_bin.filePath(QStringLiteral("arguments")));
        QVERIFY(arguments.open(QIODevice::ReadOnly));
        QCOMPARE(arguments.readAll(), QByteArray("--primary\n--no-newline\n--type\ntext\n"));
    }

    void noWlPasteNoSelection() {
        // Nowhere on PATH (the machine's own wl-paste included).
        QTemporaryDir empty;
        qputenv("PATH", QFile::encodeName(empty.path()));
        auto read = std::make_shared<Read>();
        readInto(makeQtPrimarySelection(), 500ms, read);
        QTRY_VERIFY_WITH_TIMEOUT(read->done, 10000);
        QCOMPARE(read->text, std::nullopt);
    }
};

QTEST_MAIN(TestPrimarySelection)
#include "tst_primaryselection.moc"
