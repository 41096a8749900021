#include "Core/Hotkey/HotkeyManager.h"
#include "Platform/GlobalShortcuts/GlobalShortcutBackend.h"
#include "Platform/GlobalShortcuts/ShortcutRecorder.h"
#include "Platform/GlobalShortcuts/ShortcutRegistry.h"
#include "support/PrivateXServer.h"
#include "support/TestEnvironment.h"
#include "support/XTestClient.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

constexpr uint32_t keysymT = 0x74;
constexpr uint32_t keysymJ = 0x6a;
constexpr uint32_t keysymR = 0x72;
constexpr uint32_t keysym1 = 0x31;
constexpr uint32_t keysymEnd = 0xff57;
constexpr uint32_t keysymKP1 = 0xffb1;
constexpr uint32_t keysymKP5 = 0xffb5;

const KeyboardShortcut ctrlAltJ(Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);

// One launch over the real X server: the thirteen handlers bound through
// the X11 backend.
struct Launch {
    ShortcutRegistry registry;
    QList<ZeShortcut> dispatched;
    QList<QThread*> threads;

    Launch() {
        registry.setBackend(makeX11ShortcutBackend());
        HotkeyManager::bindAll(registry, [this](ZeShortcut shortcut) {
            dispatched << shortcut;
            threads << QThread::currentThread();
        });
    }
};

} // namespace

class TestX11ShortcutBackend : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(makeX11ShortcutBackend() != nullptr);
        QVERIFY(m_client.isOpen());
    }

    void pressReachesTheHandlerOnTheMainThread_data() {
        QTest::addColumn<QList<uint32_t>>("locks");
        QTest::newRow("no lock") << QList<uint32_t>{};
        QTest::newRow("caps lock on") << QList<uint32_t>{XTestClient::capsLock};
        QTest::newRow("num lock on") << QList<uint32_t>{XTestClient::numLock};
        QTest::newRow("both on") << QList<uint32_t>{XTestClient::capsLock, XTestClient::numLock};
    }

    void pressReachesTheHandlerOnTheMainThread() {
        QFETCH(QList<uint32_t>, locks);
        TestEnvironment environment;
        Launch launch;
        QCOMPARE(launch.registry.status(ShortcutNames::captureTranslate()),
                 ShortcutRegistry::Status::active);
        for (const uint32_t lock : locks) {
            m_client.tap({lock});
            m_locksOn << lock;
        }
        m_client.tap({XTestClient::superL, XTestClient::shiftL, keysymT});
        QTRY_COMPARE(launch.dispatched, QList<ZeShortcut>{ZeShortcut::captureTranslate});
        QCOMPARE(launch.threads.value(0), qApp->thread());
    }

    void heldKeyRunsTheHandlerOnce_data() {
        QTest::addColumn<bool>("detectable");
        QTest::newRow("repeats as release and press pairs") << false;
        QTest::newRow("repeats as presses only") << true;
    }

    void heldKeyRunsTheHandlerOnce() {
        QFETCH(bool, detectable);
        TestEnvironment environment;
        if (detectable) {
            auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
            QVERIFY(XTestClient::setDetectableAutoRepeat(x11->display(), true));
            m_detectableAutoRepeat = true;
        }
        m_client.setAutoRepeat(true);
        // The server does repeat a held key here: another client sees it.
        QVERIFY(m_client.grabKey(keysymR, XTestClient::controlMask | XTestClient::mod1Mask));
        m_client.resetKeyPresses();
        m_client.keyDown(XTestClient::controlL);
        m_client.keyDown(XTestClient::altL);
        m_client.keyDown(keysymR);
        QTest::qWait(1500);
        m_client.keyUp(keysymR);
        m_client.keyUp(XTestClient::altL);
        m_client.keyUp(XTestClient::controlL);
        QTRY_VERIFY(m_client.keyPresses() > 1);
        m_client.ungrabKey(keysymR, XTestClient::controlMask | XTestClient::mod1Mask);

        Launch launch;
        m_client.keyDown(XTestClient::superL);
        m_client.keyDown(XTestClient::shiftL);
        m_client.keyDown(keysymT);
        QTest::qWait(1500);
        m_client.keyUp(keysymT);
        m_client.keyUp(XTestClient::shiftL);
        m_client.keyUp(XTestClient::superL);
        QTRY_COMPARE(launch.dispatched.size(), 1);
        QTest::qWait(200);
        QCOMPARE(launch.dispatched.size(), 1);

        // The next press counts again.
        m_client.tap({XTestClient::superL, XTestClient::shiftL, keysymT});
        QTRY_COMPARE(launch.dispatched.size(), 2);
    }

    // The capture overlay takes the keyboard as soon as the shortcut opens
    // it, often before the user lets go of the key: the release then goes
    // to the overlay, not to the root window. It still ends the press, so
    // the next press is no repeat.
    void releaseTakenByTheApplicationsOwnWindowEndsThePress() {
        TestEnvironment environment;
        Launch launch;
        QWidget overlay(nullptr,
                        Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
        overlay.setGeometry(0, 0, 200, 200);

        const QList<uint32_t> keys{XTestClient::superL, XTestClient::shiftL, keysymT};
        for (int press = 1; press <= 3; ++press) {
            for (const uint32_t key : keys) {
                m_client.keyDown(key);
                m_keysDown << key;
            }
            QTRY_COMPARE(launch.dispatched.size(), press);
            overlay.show();
            QVERIFY(QTest::qWaitForWindowExposed(&overlay));
            QTRY_VERIFY(overlay.windowHandle()->setKeyboardGrabEnabled(true));
            releaseKeys();
            // Esc in the overlay: it hides, and the grab ends with it.
            QTest::qWait(100);
            overlay.hide();
        }
        QCOMPARE(launch.dispatched, QList<ZeShortcut>(3, ZeShortcut::captureTranslate));
    }

    void combinationHeldByAnotherProgramFails() {
        TestEnvironment environment;
        const uint16_t ctrlAlt = XTestClient::controlMask | XTestClient::mod1Mask;
        QVERIFY(m_client.grabKey(keysymJ, ctrlAlt));

        Launch launch;
        launch.registry.setShortcut(ctrlAltJ, ShortcutNames::captureOCR());
        QCOMPARE(launch.registry.status(ShortcutNames::captureOCR()),
                 ShortcutRegistry::Status::taken);
        ShortcutRecorder recorder(ShortcutNames::captureOCR(), launch.registry);
        QCOMPARE(recorder.text(), QStringLiteral("Ctrl+Alt+J"));
        QCOMPARE(recorder.statusMessage(), ShortcutRecorder::takenMessage());

        // The other program keeps its key, and nothing of it stays with us:
        // its Caps Lock variant, which we could have taken, is free.
        m_client.resetKeyPresses();
        m_client.tap({XTestClient::controlL, XTestClient::altL, keysymJ});
        QTRY_COMPARE(m_client.keyPresses(), 1);
        QTest::qWait(100);
        QVERIFY(launch.dispatched.isEmpty());
        QVERIFY(m_client.grabKey(keysymJ, ctrlAlt | XTestClient::lockMask));
        m_client.ungrabKey(keysymJ, ctrlAlt | XTestClient::lockMask);
        m_client.ungrabKey(keysymJ, ctrlAlt);

        // Once the other program lets go, recording the combination again
        // takes it.
        launch.registry.setShortcut(std::nullopt, ShortcutNames::captureOCR());
        launch.registry.setShortcut(ctrlAltJ, ShortcutNames::captureOCR());
        QCOMPARE(launch.registry.status(ShortcutNames::captureOCR()),
                 ShortcutRegistry::Status::active);
        QCOMPARE(recorder.statusMessage(), QString());
        m_client.tap({XTestClient::controlL, XTestClient::altL, keysymJ});
        QTRY_COMPARE(launch.dispatched, QList<ZeShortcut>{ZeShortcut::captureOCR});
    }

    // A keypad combination, as Qt reports it in either Num Lock state, is
    // held on the keypad key: pressing it runs the action, and the main
    // key of the same name stays the other programs'.
    void keypadKeysAreHeldOnTheKeypad_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("numLock");
        QTest::addColumn<uint32_t>("pressed");
        QTest::addColumn<uint32_t>("mainKey");
        QTest::newRow("1, Num Lock on") << int(Qt::Key_1) << true << keysymKP1 << keysym1;
        QTest::newRow("1, Num Lock off") << int(Qt::Key_End) << false << keysymKP1 << keysymEnd;
        QTest::newRow("5, Num Lock off") << int(Qt::Key_Clear) << false << keysymKP5 << keysymJ;
    }

    void keypadKeysAreHeldOnTheKeypad() {
        QFETCH(int, key);
        QFETCH(bool, numLock);
        QFETCH(uint32_t, pressed);
        QFETCH(uint32_t, mainKey);
        TestEnvironment environment;
        if (numLock) {
            m_client.tap({XTestClient::numLock});
            m_locksOn << XTestClient::numLock;
        }
        Launch launch;
        const uint16_t ctrlAlt = XTestClient::controlMask | XTestClient::mod1Mask;
        launch.registry.setShortcut(KeyboardShortcut(Qt::Key(key), Qt::ControlModifier |
                                                                       Qt::AltModifier |
                                                                       Qt::KeypadModifier),
                                    ShortcutNames::captureOCR());
        QCOMPARE(launch.registry.status(ShortcutNames::captureOCR()),
                 ShortcutRegistry::Status::active);
        QVERIFY2(m_client.grabKey(mainKey, ctrlAlt), "a key off the keypad was taken");
        m_client.ungrabKey(mainKey, ctrlAlt);
        m_client.tap({XTestClient::controlL, XTestClient::altL, pressed});
        QTRY_COMPARE(launch.dispatched, QList<ZeShortcut>{ZeShortcut::captureOCR});
    }

    // A key without an X name (a media key) is no shortcut: stored anyway
    // (a hand-edited file), it takes no key at all.
    void keyWithoutANameTakesNoKey() {
        TestEnvironment environment;
        Launch launch;
        launch.registry.setShortcut(
            KeyboardShortcut(Qt::Key_VolumeUp, Qt::ControlModifier | Qt::AltModifier),
            ShortcutNames::captureOCR());
        const uint16_t ctrlAlt = XTestClient::controlMask | XTestClient::mod1Mask;
        for (const uint32_t keysym : {keysymJ, keysymR, keysym1}) {
            QVERIFY(m_client.grabKey(keysym, ctrlAlt));
            m_client.ungrabKey(keysym, ctrlAlt);
        }
    }

    // A replaced or removed shortcut is given back to the desktop whole.
    void releasedCombinationIsFree() {
        TestEnvironment environment;
        const uint16_t superShift = XTestClient::mod4Mask | XTestClient::shiftMask;
        {
            Launch launch;
            QVERIFY(!m_client.grabKey(keysymT, superShift));
            launch.registry.setShortcut(ctrlAltJ, ShortcutNames::captureTranslate());
            for (const uint16_t locks : {0, 0x02, 0x10, 0x12}) {
                QVERIFY(m_client.grabKey(keysymT, superShift | locks));
                m_client.ungrabKey(keysymT, superShift | locks);
            }
            launch.registry.removeAllHandlers();
            QVERIFY(m_client.grabKey(keysymJ, XTestClient::controlMask | XTestClient::mod1Mask));
            m_client.ungrabKey(keysymJ, XTestClient::controlMask | XTestClient::mod1Mask);
        }
    }

    // A failed row must not leave a key held, a lock on or the connection
    // changed.
    void cleanup() {
        releaseKeys();
        for (const uint32_t lock : std::as_const(m_locksOn)) {
            m_client.tap({lock});
        }
        m_locksOn.clear();
        if (m_detectableAutoRepeat) {
            auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
            XTestClient::setDetectableAutoRepeat(x11->display(), false);
            m_detectableAutoRepeat = false;
        }
    }

private:
    void releaseKeys() {
        for (auto key = m_keysDown.crbegin(); key != m_keysDown.crend(); ++key) {
            m_client.keyUp(*key);
        }
        m_keysDown.clear();
    }

    XTestClient m_client;
    QList<uint32_t> m_keysDown;
    QList<uint32_t> m_locksOn;
    bool m_detectableAutoRepeat = false;
};

ZELTO_PRIVATE_X_TEST_MAIN(TestX11ShortcutBackend)

#include "tst_x11shortcutbackend_x11.moc"
