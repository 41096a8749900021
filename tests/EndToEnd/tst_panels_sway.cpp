// Zelto's panels on a tiling compositor: a headless sway of the test's own,
// each panel shown by a helper process the way the application shows it,
// and sway's window tree read from outside.
#include "support/SwaySession.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <optional>

namespace {

std::optional<SwaySession::Window> windowOf(const SwaySession& session, qint64 pid) {
    for (const SwaySession::Window& window : session.windows()) {
        if (window.pid == pid) {
            return window;
        }
    }
    return std::nullopt;
}

} // namespace

class TestPanelsOnSway : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SwaySession> m_session;

private slots:
    void initTestCase() {
        const QStringList missing = SwaySession::missingPrograms(SwaySession::Options());
        if (!missing.isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("needs ") + missing.join(QStringLiteral(", "))));
        }
        SwaySession::Options options;
        options.portalBackends = {};
        options.xwayland = true;
        if (!SwaySession::missingPrograms(options).isEmpty()) {
            options.xwayland = false;
        }
        m_session = std::make_unique<SwaySession>(options);
        QVERIFY2(m_session->isReady(), qPrintable(m_session->error()));
    }

    void cleanupTestCase() { m_session.reset(); }

    // Sway tiles a window full-size unless it asks for a fixed size when it
    // appears; the panels come up floating at their own size, while an
    // ordinary window is tiled. Also under XWayland (Qt without its Wayland
    // platform), where the card bypasses the window manager and is no view.
    void panelsFloatAtTheirOwnSize_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<bool>("floating");

        for (const char* platform : {"wayland", "xcb"}) {
            const QString prefix = QString::fromLatin1(platform) + QStringLiteral(": ");
            auto row = [&](const char* name, const char* panel, bool floating) {
                QTest::newRow(qPrintable(prefix + QLatin1String(name)))
                    << QString::fromLatin1(platform) << panel << floating;
            };
            row("result panel", "result", true);
            row("chat panel", "chat", true);
            row("command palette", "palette", true);
            if (QLatin1String(platform) == QLatin1String("wayland")) {
                row("card beside the pointer", "card", true);
                row("toast", "toast", true);
            }
            row("ordinary window", "plain", false);
        }
    }

    void panelsFloatAtTheirOwnSize() {
        QFETCH(QString, platform);
        QFETCH(QString, panel);
        QFETCH(bool, floating);
        if (platform == QLatin1String("xcb") &&
            !m_session->environment().contains(QStringLiteral("DISPLAY"))) {
            QSKIP("needs Xwayland");
        }

        QProcess helper;
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        m_session->start(helper, m_session->reachable(QStringLiteral(ZELTO_PANELS_HELPER_PATH)),
                         {panel}, environment);
        QVERIFY(helper.waitForStarted());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += helper.readAllStandardOutput()).contains('\n'), 20000);
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("shown (\\d+)x(\\d+)"))
                .match(QString::fromUtf8(said));
        QVERIFY2(size.hasMatch(), said.constData());
        const QSize ownSize(size.captured(1).toInt(), size.captured(2).toInt());

        std::optional<SwaySession::Window> window;
        QTRY_VERIFY_WITH_TIMEOUT((window = windowOf(*m_session, helper.processId())).has_value(),
                                 5000);
        const QString shot = QDir(testOutputDirectory())
                                 .filePath(QStringLiteral("sway-%1-%2.png").arg(platform, panel));
        QVERIFY(m_session->screenshot(shot));
        // The rounded panels are translucent around their face: the desktop
        // shows at the window's corner, not black, not a filled square.
        if (panel == QLatin1String("palette") || panel == QLatin1String("chat")) {
            const QImage image(shot);
            QVERIFY(!image.isNull());
            const QColor desktop = image.pixelColor(2, 2);
            const QPoint corner = window->geometry.topLeft() + QPoint(1, 1);
            QVERIFY2(window->geometry.left() > 4 && window->geometry.top() > 4,
                     "the window covers the desktop's own corner");
            const QColor shown = image.pixelColor(corner);
            QVERIFY2(qAbs(shown.red() - desktop.red()) + qAbs(shown.green() - desktop.green()) +
                             qAbs(shown.blue() - desktop.blue()) <=
                         12,
                     qPrintable(QStringLiteral("%1 at the corner, %2 on the desktop")
                                    .arg(shown.name(), desktop.name())));
        }
        if (platform == QLatin1String("wayland")) {
            QCOMPARE(window->appId, QStringLiteral("org.zelto.Zelto"));
        }
        QCOMPARE(window->floating, floating);
        if (floating) {
            QCOMPARE(window->geometry.size(), ownSize);
        } else {
            QVERIFY(window->geometry.width() > ownSize.width());
        }

        helper.closeWriteChannel();
        if (!helper.waitForFinished(5000)) {
            helper.kill();
            helper.waitForFinished();
        }
    }
};

QTEST_MAIN(TestPanelsOnSway)

#include "tst_panels_sway.moc"
