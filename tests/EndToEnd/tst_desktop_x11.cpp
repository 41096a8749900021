// Zelto on a desktop as people have it: a window manager (openbox) and an
// XEmbed tray (trayer) on the test's own X server, the real zelto binary,
// and the keys and the pointer driven through XTest as a person would.
#include "Platform/GlobalShortcuts/KeyboardShortcut.h"
#include "Platform/GlobalShortcuts/ShortcutRegistry.h"
#include "support/DesktopSession.h"
#include "support/FakeModelServer.h"
#include "support/PrivateXServer.h"
#include "support/TextField.h"
#include "support/XTestClient.h"
#include "support/ZeltoProcess.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScreen>
#include <QTest>

namespace {

constexpr uint32_t keyT = 't';
constexpr uint32_t keyEscape = 0xff1b;
constexpr uint32_t keyF9 = 0xffc6;

const QString resultTitle = QStringLiteral("Zelto");
const QString settingsTitle = QStringLiteral("Zelto 设置");
const QString paletteTitle = QStringLiteral("命令面板");

FakeModelServer::Response streamedTranslation() {
    return FakeModelServer::dataEvents({R"({"choices":[{"delta":{"content":"会议改到"}}]})",
                                        R"({"choices":[{"delta":{"content":"周五下午"}}]})",
                                        "[DONE]"});
}

const QByteArray wholeTranslation = "会议改到周五下午";

// The answer the model gives: streamed when asked for a stream, else whole
// (the replace translation).
FakeModelServer::Response answer(const FakeModelServer::Request& request) {
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    if (body.value(QStringLiteral("stream")).toBool()) {
        return streamedTranslation();
    }
    return FakeModelServer::json(200, R"({"choices":[{"message":{"role":"assistant","content":")" +
                                          wholeTranslation + R"("}}]})");
}

// How many rounds the capture loop runs; a longer run is asked for with
// ZELTO_CAPTURE_ROUNDS.
int captureRounds() {
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("ZELTO_CAPTURE_ROUNDS", &ok);
    return ok && asked > 0 ? asked : 6;
}

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT

private:
    FakeModelServer m_server;
    XTestClient m_keys;
    std::unique_ptr<DesktopSession> m_desktop;

    QList<DesktopSession::Window> windowsOf(const ZeltoProcess& zelto, const QString& title) const {
        QList<DesktopSession::Window> found;
        for (const DesktopSession::Window& window : m_desktop->managedWindows()) {
            if (window.pid == zelto.pid() && window.title == title) {
                found.append(window);
            }
        }
        return found;
    }

    bool overlayShown(const ZeltoProcess& zelto) const {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        for (const DesktopSession::Window& window : m_desktop->overrideRedirectWindows()) {
            if (window.pid == zelto.pid() && window.geometry == screen) {
                return true;
            }
        }
        return false;
    }

    bool trayIconShown(const ZeltoProcess& zelto) const {
        for (const DesktopSession::Window& icon : m_desktop->trayIcons()) {
            if (icon.pid == zelto.pid()) {
                return true;
            }
        }
        return false;
    }

    // Who keeps the keys or the pointer from reaching Zelto, for a miss's
    // message.
    QString grabsHeld(bool keyboard = true) {
        QStringList held;
        if (keyboard && m_keys.keyboardGrabbedElsewhere()) {
            held << QStringLiteral("the keyboard");
        }
        if (m_keys.pointerGrabbedElsewhere()) {
            held << QStringLiteral("the pointer");
        }
        return held.isEmpty() ? QString()
                              : QStringLiteral(" (grabbed by a client: %1)")
                                    .arg(held.join(QStringLiteral(", ")));
    }

    // Super+Shift+T with the letter held for a while, as a person holds it.
    void pressCaptureShortcut(int holdMs) {
        m_keys.keyDown(XTestClient::superL);
        m_keys.keyDown(XTestClient::shiftL);
        m_keys.keyDown(keyT);
        QTest::qWait(holdMs);
        m_keys.keyUp(keyT);
        m_keys.keyUp(XTestClient::shiftL);
        m_keys.keyUp(XTestClient::superL);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_keys.isOpen());
        m_desktop = std::make_unique<DesktopSession>();
        QVERIFY2(m_desktop->isReady(), qPrintable(m_desktop->error()));
        m_server.setHandler(&answer);
    }

    void cleanupTestCase() { m_desktop.reset(); }

    // The tray icon's own window is on screen the whole time; it is no
    // window of the user's, so a second launch still opens the settings.
    void secondLaunchBesideTheTrayIconOpensTheSettings() {
        ZeltoProcess zelto(m_server.baseUrl());
        QVERIFY(zelto.start(m_keys));
        QTRY_VERIFY_WITH_TIMEOUT(trayIconShown(zelto), 10000);
        QVERIFY(windowsOf(zelto, settingsTitle).isEmpty());

        QCOMPARE(zelto.launchAgain(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(windowsOf(zelto, settingsTitle).size(), 1, 10000);

        // While it is open, a further launch leaves it as it is.
        QCOMPARE(zelto.launchAgain(), 0);
        QTest::qWait(300);
        QCOMPARE(windowsOf(zelto, settingsTitle).size(), 1);
        QVERIFY(zelto.isRunning());
    }

    // A settings window the user minimized comes back, with the focus, at
    // the next launch.
    void secondLaunchBringsBackAMinimizedSettingsWindow() {
        ZeltoProcess zelto(m_server.baseUrl());
        QVERIFY(zelto.start(m_keys));
        QTRY_VERIFY_WITH_TIMEOUT(trayIconShown(zelto), 10000);
        QCOMPARE(zelto.launchAgain(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(windowsOf(zelto, settingsTitle).size(), 1, 10000);
        const uint32_t settings = windowsOf(zelto, settingsTitle).first().id;
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop->activeWindow(), settings, 10000);

        // Asked again when a busy window manager let a request pass.
        bool iconic = false;
        for (int attempt = 0; attempt < 10 && !iconic; ++attempt) {
            m_desktop->iconify(settings);
            iconic = QTest::qWaitFor([&] { return m_desktop->wmState(settings) == 3; }, 1000);
        }
        QVERIFY(iconic);
        QVERIFY(windowsOf(zelto, settingsTitle).isEmpty());

        QCOMPARE(zelto.launchAgain(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop->wmState(settings), 1L, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop->activeWindow(), settings, 10000);
        QCOMPARE(windowsOf(zelto, settingsTitle).size(), 1);
    }

    // The selection workflows from their shortcuts, over a window of
    // another program: the selection is read without a key (in a terminal
    // a copy key interrupts the running program), a terminal is never
    // pasted into (the translation waits on the clipboard), an editor
    // gets its paste and the user's clipboard back.
    void selectionWorkflowsFromTheirShortcuts_data() {
        QTest::addColumn<QString>("shortcutName");
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<int>("keys"); // keys the window receives, modifiers aside
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("clipboard");
        const QString field = QStringLiteral("tail -f job.log");
        const QByteArray users = "the user's own text";
        QTest::newRow("translate, terminal")
            << "zelto.selectionTranslate" << true << 0 << field << users;
        QTest::newRow("replace, terminal")
            << "zelto.silentInputTranslate" << true << 0 << field << wholeTranslation;
        QTest::newRow("replace, editor")
            << "zelto.silentInputTranslate" << false << 1
            << QStringLiteral("tail -f ") + QString::fromUtf8(wholeTranslation) << users;
    }
    void selectionWorkflowsFromTheirShortcuts() {
        QFETCH(QString, shortcutName);
        QFETCH(bool, terminal);
        QFETCH(int, keys);
        QFETCH(QString, text);
        QFETCH(QByteArray, clipboard);
        const KeyboardShortcut superShiftF9(Qt::Key_F9, Qt::MetaModifier | Qt::ShiftModifier);
        ZeltoProcess zelto(m_server.baseUrl());
        zelto.setPreference(ShortcutRegistry::preferencesKey(shortcutName),
                            superShiftF9.portableText());
        QVERIFY(zelto.start(m_keys));

        TextField window(terminal ? QStringList{QStringLiteral("-name"), QStringLiteral("xterm"),
                                                QStringLiteral("--terminal")}
                                  : QStringList{});
        QVERIFY(window.setClipboard({{QStringLiteral("text/plain"), "the user's own text"}}));
        QVERIFY(window.show(QStringLiteral("tail -f job.log"), 8, 7));
        const qsizetype requestsBefore = m_server.requests().size();
        m_keys.tap({XTestClient::superL, XTestClient::shiftL, keyF9});

        QTRY_VERIFY_WITH_TIMEOUT(m_server.requests().size() > requestsBefore, 15000);
        QVERIFY(m_server.lastRequest().body.contains("job.log"));
        QTRY_COMPARE_WITH_TIMEOUT(window.text(), std::optional<QString>(text), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(
            window.clipboard().value_or(TextField::Formats{}).value(QStringLiteral("text/plain")),
            clipboard, 10000);
        QTest::qWait(300);
        QCOMPARE(window.keys(), keys);
        QVERIFY(zelto.isRunning());
    }

    // Where the desktop binds the keys itself, its keyboard settings run
    // `zelto --run NAME`: the running Zelto runs the action, and the
    // command ends at once.
    void runCommandReachesTheRunningZelto() {
        ZeltoProcess zelto(m_server.baseUrl());
        QVERIFY(zelto.start(m_keys));
        QTRY_VERIFY_WITH_TIMEOUT(trayIconShown(zelto), 10000);

        QCOMPARE(zelto.launchAgain({QStringLiteral("--run"), QStringLiteral("captureTranslate")}),
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(overlayShown(zelto), 10000);
        m_keys.tap({keyEscape});
        QTRY_VERIFY_WITH_TIMEOUT(!overlayShown(zelto), 5000);

        QCOMPARE(zelto.launchAgain({QStringLiteral("--run=commandPalette")}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(windowsOf(zelto, paletteTitle).size(), 1, 10000);
        // The same action again closes it, as its shortcut does.
        QCOMPARE(zelto.launchAgain({QStringLiteral("--run"), QStringLiteral("commandPalette")}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(windowsOf(zelto, paletteTitle).isEmpty(), 10000);

        // A name it does not know: the list of names, a failing exit, and
        // the running Zelto left alone.
        QByteArray said;
        QCOMPARE(zelto.launchAgain({QStringLiteral("--run"), QStringLiteral("translate")}, &said),
                 2);
        const QString text = QString::fromLocal8Bit(said);
        QVERIFY2(text.contains(QStringLiteral("translate")) &&
                     text.contains(QStringLiteral("captureTranslate")) &&
                     text.contains(QStringLiteral("commandPalette")),
                 qPrintable(text));
        QTest::qWait(300);
        QVERIFY(!overlayShown(zelto));
        QVERIFY(windowsOf(zelto, settingsTitle).isEmpty());
        QVERIFY(zelto.isRunning());
    }

    // With no Zelto running, the command starts it and then runs the action.
    void runCommandStartsZelto() {
        ZeltoProcess zelto(m_server.baseUrl());
        QVERIFY(zelto.startWith({QStringLiteral("--run"), QStringLiteral("captureTranslate")}));
        // Loading the recognition models comes first.
        QTRY_VERIFY_WITH_TIMEOUT(overlayShown(zelto), 60000);
        QVERIFY(zelto.isRunning());
        m_keys.tap({keyEscape});
        QTRY_VERIFY_WITH_TIMEOUT(!overlayShown(zelto), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(ZeltoProcess::captureShortcutTaken(m_keys), 10000);
    }

    // Capture after capture, as a person works: the shortcut held for a
    // short or a long moment, a drag over a text window, a click on an
    // empty spot of the result panel and Esc to close it, and every third
    // time a second launch, whose settings window is closed by its close
    // button. Like a script, it goes on whatever happened. Every press must
    // end in a capture, and one Esc must close the panel.
    void everyPressEndsInACapture() {
        const std::unique_ptr<QLabel> page = showTextPage(
            QStringLiteral("Meeting moved to Friday afternoon"), QRect(40, 300, 700, 110));
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));

        ZeltoProcess zelto(m_server.baseUrl());
        QVERIFY(zelto.start(m_keys));
        QTRY_VERIFY_WITH_TIMEOUT(trayIconShown(zelto), 10000);

        // Held shorter and longer than the overlay takes to come up.
        const QList<int> holds{60, 700, 150, 1200};
        const int rounds = captureRounds();
        int noOverlay = 0;
        int noCapture = 0;
        int panelsLeftOpen = 0;
        QStringList misses;
        for (int round = 0; round < rounds; ++round) {
            const QString tag = QStringLiteral("round %1: ").arg(round + 1);
            const qsizetype requestsBefore = m_server.requests().size();
            pressCaptureShortcut(holds[round % holds.size()]);
            const bool overlay = QTest::qWaitFor([&] { return overlayShown(zelto); }, 4000);
            if (!overlay) {
                ++noOverlay;
                misses << tag + QStringLiteral("no overlay") + grabsHeld();
            }
            QTest::qWait(150);
            {
                const QRect around = page->geometry().adjusted(-10, -10, 10, 10);
                m_keys.drag(around.topLeft(), around.bottomRight());
            }
            const bool captured =
                QTest::qWaitFor([&] { return m_server.requests().size() > requestsBefore; },
                                overlay ? 30000 : 1000);
            if (overlay && !captured) {
                ++noCapture;
                // The overlay holds the keyboard itself while it is up.
                misses << tag + QStringLiteral("no capture") +
                              (overlayShown(zelto) ? QStringLiteral(", overlay still up")
                                                   : QString()) +
                              grabsHeld(!overlayShown(zelto));
            }
            if (overlayShown(zelto)) {
                m_keys.tap({keyEscape});
                (void)QTest::qWaitFor([&] { return !overlayShown(zelto); }, 3000);
            }

            if (captured) {
                // The panel comes up with the focus. A click on an empty spot
                // of its text area, then one Esc closes it.
                DesktopSession::Window panel;
                (void)QTest::qWaitFor(
                    [&] {
                        const QList<DesktopSession::Window> panels = windowsOf(zelto, resultTitle);
                        panel = panels.value(0);
                        return panels.size() == 1 && m_desktop->activeWindow() == panel.id;
                    },
                    10000);
                QTest::qWait(200);
                m_keys.movePointer(panel.geometry.left() + 40, panel.geometry.top() + 300);
                m_keys.pressButton();
                m_keys.releaseButton();
                QTest::qWait(200);
                m_keys.tap({keyEscape});
                if (!QTest::qWaitFor([&] { return windowsOf(zelto, resultTitle).isEmpty(); },
                                     3000)) {
                    ++panelsLeftOpen;
                    misses << tag + QStringLiteral("the panel stayed after Esc") + grabsHeld();
                    // As a person would: press Esc again.
                    m_keys.tap({keyEscape});
                    (void)QTest::qWaitFor([&] { return windowsOf(zelto, resultTitle).isEmpty(); },
                                          3000);
                }
            }

            if (round % 3 == 2) {
                QCOMPARE(zelto.launchAgain(), 0);
                // No window of Zelto's is open: the settings window comes up.
                if (QTest::qWaitFor([&] { return !windowsOf(zelto, settingsTitle).isEmpty(); },
                                    5000)) {
                    m_desktop->close(windowsOf(zelto, settingsTitle).first().id);
                    (void)QTest::qWaitFor([&] { return windowsOf(zelto, settingsTitle).isEmpty(); },
                                          5000);
                } else {
                    misses << tag + QStringLiteral("no settings window");
                }
            }
        }
        qInfo("%d presses: %d opened no overlay, %d overlays gave no capture, %d panels stayed "
              "after one Esc",
              rounds, noOverlay, noCapture, panelsLeftOpen);
        QVERIFY2(misses.isEmpty(), qPrintable(misses.join(QStringLiteral("; "))));
        QVERIFY(zelto.isRunning());
    }
};

ZELTO_PRIVATE_X_TEST_MAIN(TestDesktop)

#include "tst_desktop_x11.moc"
