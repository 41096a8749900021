// The whole application as a user meets it: the real zelto binary on an X
// server of the test's own, a window with known text, the capture-translate
// shortcut pressed and a region dragged through XTest, and the fake model
// service answering with a streamed translation.
#include "Features/OCR/VisionOCREngine.h"
#include "support/FakeModelServer.h"
#include "support/PrivateXServer.h"
#include "support/TaskRunner.h"
#include "support/TestEnvironment.h"
#include "support/XTestClient.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

const QString shownText = QStringLiteral("Meeting moved to Friday afternoon");
const QString translation = QStringLiteral("FAKE TRANSLATION ARRIVED");

constexpr uint32_t keyT = 't';

QJsonArray readHistory(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).array();
}

QString normalized(QString text) {
    return text.simplified();
}

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;
    FakeModelServer m_server;
    XTestClient m_keys;
    QProcess m_zelto;
    // The test's own reader of the screen, built on first use. A member, not
    // a static: Tesseract's own statics must outlive the models it holds.
    std::unique_ptr<VisionOCREngine> m_reader;

    QProcessEnvironment zeltoEnvironment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("ZELTO_BASE_URL"), m_server.baseUrl());
        env.insert(QStringLiteral("ZELTO_API_KEY"), QStringLiteral("sk-end-to-end"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        return env;
    }

    QString historyPath() const {
        return m_home.filePath(QStringLiteral("state/Zelto/history.json"));
    }

    // The shortcut is ours once another client can no longer grab it.
    bool zeltoHoldsCaptureShortcut() {
        const uint16_t mods = XTestClient::mod4Mask | XTestClient::shiftMask;
        if (m_keys.grabKey(keyT, mods)) {
            m_keys.ungrabKey(keyT, mods);
            return false;
        }
        return true;
    }

    void drag(const QRect& rect) {
        m_keys.movePointer(rect.left(), rect.top());
        QTest::qWait(150);
        m_keys.pressButton();
        for (int step = 1; step <= 10; ++step) {
            m_keys.movePointer(rect.left() + rect.width() * step / 10,
                               rect.top() + rect.height() * step / 10);
            QTest::qWait(30);
        }
        m_keys.releaseButton();
    }

    QString recognizeScreen() {
        if (!m_reader) {
            m_reader = std::make_unique<VisionOCREngine>(QStringList{QStringLiteral("en-US")});
        }
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        try {
            return runTask(m_reader->recognize(screen)).fullText();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
    }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        QVERIFY(m_keys.isOpen());
        QVERIFY(QFile::exists(QStringLiteral(ZELTO_BINARY_PATH)));
        // Not a first launch: no settings window in the way.
        QDir().mkpath(m_home.filePath(QStringLiteral("config/Zelto")));
        QSettings preferences(m_home.filePath(QStringLiteral("config/Zelto/Zelto.conf")),
                              QSettings::IniFormat);
        preferences.setValue(QStringLiteral("zelto.didDismissWelcome"), true);
        preferences.sync();
    }

    void cleanupTestCase() {
        if (m_zelto.state() != QProcess::NotRunning) {
            m_zelto.terminate();
            if (!m_zelto.waitForFinished(5000)) {
                m_zelto.kill();
                m_zelto.waitForFinished(5000);
            }
        }
    }

    void captureTranslateFromTheShortcut() {
        // The translation streams in three events.
        m_server.enqueue(FakeModelServer::dataEvents(
            {R"({"choices":[{"delta":{"content":"FAKE "}}]})",
             R"({"choices":[{"delta":{"content":"TRANSLATION "}}]})",
             R"({"choices":[{"delta":{"content":"ARRIVED"}}]})", "[DONE]"}));

        QLabel page(shownText);
        page.setWindowFlags(Qt::FramelessWindowHint);
        QFont font = page.font();
        font.setPixelSize(30);
        page.setFont(font);
        page.setStyleSheet(QStringLiteral("QLabel { background: white; color: black; }"));
        page.setAlignment(Qt::AlignCenter);
        page.setGeometry(40, 60, 760, 120);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        m_zelto.setProcessEnvironment(zeltoEnvironment());
        m_zelto.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_zelto.start(QStringLiteral(ZELTO_BINARY_PATH), {});
        QVERIFY(m_zelto.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(zeltoHoldsCaptureShortcut(), 20000);

        m_keys.tap({XTestClient::superL, XTestClient::shiftL, keyT});
        // The dimming overlays come up on every screen.
        QTest::qWait(1500);
        drag(QRect(30, 50, 780, 140));

        QVERIFY2(m_server.waitForRequestCount(1, 60s), "no translation request arrived");
        const QJsonObject body = QJsonDocument::fromJson(m_server.lastRequest().body).object();
        const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(normalized(messages.at(1).toObject().value(QStringLiteral("content")).toString()),
                 shownText);
        QCOMPARE(m_server.lastRequest().header(QStringLiteral("authorization")),
                 QStringLiteral("Bearer sk-end-to-end"));

        // The recognised text is on the clipboard.
        QTRY_COMPARE_WITH_TIMEOUT(normalized(QGuiApplication::clipboard()->text()), shownText,
                                  10000);

        // The record receives the streamed translation once the stream ends.
        QJsonObject record;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QJsonArray history = readHistory(historyPath());
                if (history.isEmpty()) {
                    return false;
                }
                record = history.first().toObject();
                return record.contains(QStringLiteral("resultText"));
            }(),
            20000);
        QCOMPARE(record.value(QStringLiteral("recordType")).toString(),
                 QStringLiteral("capture-translation"));
        QCOMPARE(normalized(record.value(QStringLiteral("sourceText")).toString()), shownText);
        QCOMPARE(record.value(QStringLiteral("resultText")).toString(), translation);

        // And the result panel shows it.
        page.hide();
        QTRY_VERIFY_WITH_TIMEOUT(normalized(recognizeScreen()).contains(translation), 20000);
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QDir(testOutputDirectory()).filePath(QStringLiteral("end-to-end-result.png")));
    }

    void secondLaunchReopensTheRunningOne() {
        QVERIFY(m_zelto.state() == QProcess::Running);
        QProcess second;
        second.setProcessEnvironment(zeltoEnvironment());
        second.start(QStringLiteral(ZELTO_BINARY_PATH), {});
        QVERIFY(second.waitForStarted(10000));
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(m_zelto.state(), QProcess::Running);
    }
};

ZELTO_PRIVATE_X_TEST_MAIN(TestEndToEnd)

#include "tst_endtoend_x11.moc"
