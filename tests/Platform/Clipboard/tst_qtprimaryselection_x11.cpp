// Qt's selection clipboard counts only while a window of ours has the
// keyboard focus: a Wayland compositor offers the selection to the focused
// client alone, and Qt keeps the last offer after the focus has gone (seen
// on sway), so without the focus its copy is the text selected back then.
// Qt's selection on xcb stands in for that copy here; wl-paste is a script
// of the test's own on PATH.

#include "Platform/Clipboard/PrimarySelection.h"
#include "support/PrivateXServer.h"

#include <QClipboard>
#include <QCoroTask>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace std::chrono_literals;

namespace {

struct Read {
    bool done = false;
    std::optional<QString> text;
};

QCoro::Task<> readInto(std::shared_ptr<PrimarySelection> selection, std::shared_ptr<Read> read) {
    read->text = co_await selection->text(2s);
    read->done = true;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QString>)

class TestQtPrimarySelection : public QObject {
    Q_OBJECT

    QTemporaryDir m_bin;
    QByteArray m_path;

private slots:
    void initTestCase() {
        m_path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_bin.path()));
    }
    void cleanupTestCase() { qputenv("PATH", m_path); }

    void qtSelectionOnlyWithTheFocus_data() {
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("wlPaste");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("focused: Qt's") << true << true << std::optional<QString>("seen by Qt");
        QTest::newRow("not focused: wl-paste's")
            << false << true << std::optional<QString>("selected now");
        QTest::newRow("not focused, no wl-paste: none")
            << false << false << std::optional<QString>();
    }
    void qtSelectionOnlyWithTheFocus() {
        QFETCH(bool, focused);
        QFETCH(bool, wlPaste);
        QFETCH(std::optional<QString>, expected);
        const QString program = m_bin.filePath(QStringLiteral("wl-paste"));
        QFile::remove(program);
        if (wlPaste) {
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\nprintf '%s' 'selected now'\n");
            file.close();
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        QGuiApplication::clipboard()->setText(QStringLiteral("seen by Qt"), QClipboard::Selection);
        QWidget window;
        if (focused) {
            window.show();
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
        }
        QCOMPARE(QGuiApplication::focusWindow() != nullptr, focused);

        auto read = std::make_shared<Read>();
        readInto(makeQtPrimarySelection(), read);
        QTRY_VERIFY_WITH_TIMEOUT(read->done, 10000);
        QCOMPARE(read->text, expected);
    }
};

ZELTO_PRIVATE_X_TEST_MAIN(TestQtPrimarySelection)
#include "tst_qtprimaryselection_x11.moc"
