// The whole application on a Wayland desktop as a user meets it: the real
// zelto binary, native on a headless sway of the test's own with the
// desktop portal taking the screenshots (wlroots backend and grim), a
// window with known text, a capture started from the command line as a
// desktop's own key binding would, the region dragged with the pointer, the
// clipboard read with wl-paste, and the fake model service streaming the
// translation.
#include "support/ChildProcess.h"
#include "support/FakeModelServer.h"
#include "support/SwaySession.h"
#include "support/TestEnvironment.h"
#include "support/ZeltoProcess.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <memory>
#include <optional>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const QString shownText = QStringLiteral("Meeting moved to Friday afternoon");
const QString translation = QStringLiteral("FAKE TRANSLATION ARRIVED");
const QString applicationId = QStringLiteral("org.zelto.Zelto");

QString normalized(QString text) {
    return text.simplified();
}

} // namespace

class TestEndToEndSway : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeModelServer> m_server;
    std::unique_ptr<SwaySession> m_session;
    QProcess m_zelto;
    QProcess m_page;
    QString m_zeltoBinary;

    void endSession() {
        stopChild(m_zelto);
        stopChild(m_page);
        m_session.reset();
        m_server.reset();
    }

    std::optional<SwaySession::Window>
    windowOf(qint64 pid, const std::function<bool(const SwaySession::Window&)>& wanted) const {
        for (const SwaySession::Window& window : m_session->windows()) {
            if (window.pid == pid && wanted(window)) {
                return window;
            }
        }
        return std::nullopt;
    }

    bool zeltoHoldsItsName() const {
        const SwaySession::Result answer = m_session->run(
            QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"),
             QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
             QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
             QStringLiteral("string:") + applicationId});
        return answer.exitCode == 0 && answer.output.contains("boolean true");
    }

    // The output's mean brightness (0 black, 1 white) as grim takes it.
    double brightness() const {
        const QString path = QDir(testOutputDirectory()).filePath(QStringLiteral("sway-probe.png"));
        if (!m_session->screenshot(path)) {
            return 1.0;
        }
        const QImage picture =
            QImage(path).scaled(64, 40).convertToFormat(QImage::Format_Grayscale8);
        double sum = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                sum += picture.pixelColor(x, y).valueF();
            }
        }
        return sum / (picture.width() * picture.height());
    }

    static QString tag() {
        return QString::fromLatin1(QTest::currentDataTag())
            .replace(QLatin1Char(' '), QLatin1Char('-'))
            .remove(QLatin1Char(','));
    }

    QString shot(const QString& name) const {
        const QString path = QDir(testOutputDirectory()).filePath(name);
        m_session->screenshot(path);
        return path;
    }

private slots:
    void initTestCase() {
        const QStringList missing = SwaySession::missingPrograms(SwaySession::Options());
        if (!missing.isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("needs ") + missing.join(QStringLiteral(", "))));
        }
    }

    void cleanup() { endSession(); }

    // Native, on a display of scale 2, and on XWayland (Qt without its
    // Wayland platform), where the screen is read through the portal too.
    void captureTranslateFromTheCommandLine_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<double>("scale");

        QTest::newRow("native") << "wayland" << 1.0;
        QTest::newRow("native, scale 2") << "wayland" << 2.0;
        QTest::newRow("XWayland") << "xcb" << 1.0;
    }

    void captureTranslateFromTheCommandLine() {
        QFETCH(QString, platform);
        QFETCH(double, scale);

        SwaySession::Options options;
        options.scale = scale;
        options.xwayland = platform == QLatin1String("xcb");
        if (!SwaySession::missingPrograms(options).isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("needs ") +
                             SwaySession::missingPrograms(options).join(QStringLiteral(", "))));
        }
        m_session = std::make_unique<SwaySession>(options);
        QVERIFY2(m_session->isReady(), qPrintable(m_session->error()));
        m_zeltoBinary = m_session->reachable(QStringLiteral(ZELTO_BINARY_PATH));

        // Not a first launch: no settings window in the way.
        const QString config = m_session->home() + QStringLiteral("/.config/Zelto");
        QVERIFY(QDir().mkpath(config));
        {
            QSettings preferences(config + QStringLiteral("/Zelto.conf"), QSettings::IniFormat);
            preferences.setValue(QStringLiteral("zelto.didDismissWelcome"), true);
        }
        QVERIFY(m_session->giveToUser(m_session->home() + QStringLiteral("/.config")));

        m_server = std::make_unique<FakeModelServer>();
        m_server->enqueue(FakeModelServer::dataEvents(
            {R"({"choices":[{"delta":{"content":"FAKE "}}]})",
             R"({"choices":[{"delta":{"content":"TRANSLATION "}}]})",
             R"({"choices":[{"delta":{"content":"ARRIVED"}}]})", "[DONE]"}));

        QProcessEnvironment qtPlatform;
        qtPlatform.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);

        // The page with the text, a window of another program.
        m_session->start(m_page, m_session->reachable(QStringLiteral(ZELTO_PANELS_HELPER_PATH)),
                         {QStringLiteral("text"), shownText}, qtPlatform);
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += m_page.readAllStandardOutput()).contains('\n'), 20000);
        const QRegularExpressionMatch placed =
            QRegularExpression(QStringLiteral("text (\\d+),(\\d+),(\\d+),(\\d+)"))
                .match(QString::fromUtf8(said));
        QVERIFY2(placed.hasMatch(), said.constData());
        std::optional<SwaySession::Window> page;
        QTRY_VERIFY_WITH_TIMEOUT(
            (page = windowOf(m_page.processId(), [](const auto&) { return true; })).has_value(),
            5000);
        const QRect text = QRect(placed.captured(1).toInt(), placed.captured(2).toInt(),
                                 placed.captured(3).toInt(), placed.captured(4).toInt())
                               .translated(page->geometry.topLeft());

        QProcessEnvironment service = qtPlatform;
        service.insert(QStringLiteral("ZELTO_BASE_URL"), m_server->baseUrl());
        service.insert(QStringLiteral("ZELTO_API_KEY"), QStringLiteral("sk-end-to-end"));
        m_zelto.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_session->start(m_zelto, m_zeltoBinary, {}, service);
        QVERIFY(m_zelto.waitForStarted());
        // Loading the recognition models comes first; a busy machine takes its time.
        QTRY_VERIFY_WITH_TIMEOUT(zeltoHoldsItsName(), 60000);

        // The pointer away from the text: the portal's picture shows it.
        QVERIFY(m_session->movePointer(page->geometry.bottomRight() - QPoint(5, 5)));
        const double before = brightness();

        // What a key binding of the desktop runs.
        QProcess run;
        m_session->start(run, m_zeltoBinary,
                         {QStringLiteral("--run"), QStringLiteral("captureTranslate")}, service);
        QVERIFY(run.waitForFinished(20000));
        QCOMPARE(run.exitCode(), 0);

        // The overlay dims the whole output, the still picture of the page
        // under it: sway draws nothing under a full-screen window, so
        // without one the region would be chosen over black.
        QTRY_VERIFY_WITH_TIMEOUT(brightness() < 0.8 * before, 20000);
        QTest::qWait(300);
        QVERIFY2(brightness() > 0.3 * before, "the overlay shows no picture of the screen");
        shot(QStringLiteral("sway-capture-overlay-%1.png").arg(tag()));

        QVERIFY(
            m_session->drag(text.topLeft() - QPoint(20, 20), text.bottomRight() + QPoint(20, 20)));

        QVERIFY2(m_server->waitForRequestCount(1, 60s), "no translation request arrived");
        const QJsonObject body = QJsonDocument::fromJson(m_server->lastRequest().body).object();
        const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
        QCOMPARE(messages.size(), 2);
        QCOMPARE(normalized(messages.at(1).toObject().value(QStringLiteral("content")).toString()),
                 shownText);

        // The recognised text is on the clipboard, as another program reads it.
        QTRY_COMPARE_WITH_TIMEOUT(
            normalized(QString::fromUtf8(
                m_session->run(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")})
                    .output)),
            shownText, 10000);

        // The record receives the streamed translation once the stream ends.
        const QString historyPath =
            m_session->home() + QStringLiteral("/.local/state/Zelto/history.json");
        QJsonObject record;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QJsonArray history = ZeltoProcess::readHistory(historyPath);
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

        // The result panel floats over the page at its own size (460 x 460;
        // the toast is the other window then).
        std::optional<SwaySession::Window> panel;
        QTRY_VERIFY_WITH_TIMEOUT((panel = windowOf(m_zelto.processId(),
                                                   [](const SwaySession::Window& window) {
                                                       return window.geometry.width() > 300;
                                                   }))
                                     .has_value(),
                                 10000);
        QVERIFY(panel->floating);
        QCOMPARE(panel->geometry.size(), QSize(460, 460));
        QTest::qWait(500);
        shot(QStringLiteral("sway-result-panel-%1.png").arg(tag()));
    }
};

QTEST_MAIN(TestEndToEndSway)

#include "tst_endtoend_sway.moc"
