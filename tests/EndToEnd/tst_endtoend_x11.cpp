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
#include "support/ZeltoProcess.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

const QString shownText = QStringLiteral("Meeting moved to Friday afternoon");
const QString translation = QStringLiteral("FAKE TRANSLATION ARRIVED");

constexpr uint32_t keyT = 't';

QString normalized(QString text) {
    return text.simplified();
}

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

private:
    FakeModelServer m_server;
    XTestClient m_keys;
    std::unique_ptr<ZeltoProcess> m_zelto;
    // The test's own reader of the screen, built on first use. A member, not
    // a static: Tesseract's own statics must outlive the models it holds.
    std::unique_ptr<VisionOCREngine> m_reader;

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
        QVERIFY(m_keys.isOpen());
        m_zelto = std::make_unique<ZeltoProcess>(m_server.baseUrl());
    }

    void cleanupTestCase() { m_zelto.reset(); }

    void captureTranslateFromTheShortcut() {
        // The translation streams in three events.
        m_server.enqueue(FakeModelServer::dataEvents(
            {R"({"choices":[{"delta":{"content":"FAKE "}}]})",
             R"({"choices":[{"delta":{"content":"TRANSLATION "}}]})",
             R"({"choices":[{"delta":{"content":"ARRIVED"}}]})", "[DONE]"}));

        const std::unique_ptr<QLabel> page = showTextPage(shownText, QRect(40, 60, 760, 120));
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));

        QVERIFY(m_zelto->start(m_keys));

        m_keys.tap({XTestClient::superL, XTestClient::shiftL, keyT});
        // The dimming overlays come up on every screen.
        QTest::qWait(1500);
        m_keys.drag(QPoint(30, 50), QPoint(810, 190));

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
                const QJsonArray history = ZeltoProcess::readHistory(m_zelto->historyPath());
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
        page->hide();
        QTRY_VERIFY_WITH_TIMEOUT(normalized(recognizeScreen()).contains(translation), 20000);
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QDir(testOutputDirectory()).filePath(QStringLiteral("end-to-end-result.png")));
    }

    void secondLaunchReopensTheRunningOne() {
        QVERIFY(m_zelto->isRunning());
        QCOMPARE(m_zelto->launchAgain(), 0);
        QVERIFY(m_zelto->isRunning());
    }
};

ZELTO_PRIVATE_X_TEST_MAIN(TestEndToEnd)

#include "tst_endtoend_x11.moc"
