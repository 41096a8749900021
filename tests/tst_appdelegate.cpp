#include "AppDelegate.h"

#include "Core/AppState.h"
#include "Core/Hotkey/ZeShortcut.h"
#include "Features/Capture/CaptureController.h"
#include "Features/Capture/CaptureOverlayView.h"
#include "Features/Capture/CaptureOverlayWindow.h"
#include "Features/CommandPalette/CommandPalettePresenter.h"
#include "Features/MenuBar/StatusBarController.h"
#include "Features/Settings/SettingsWindowController.h"
#include "Features/Toast/ToastWindow.h"
#include "Platform/GlobalShortcuts/ShortcutRegistry.h"
#include "Platform/PlatformLayers.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"
#include "Services/KeychainStore.h"
#include "support/BrokenPreferences.h"
#include "support/FakeScreenGrabber.h"
#include "support/FakeShortcutBackend.h"
#include "support/MemoryKeychain.h"
#include "support/TestEnvironment.h"
#include "support/ToastProbe.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTest>

namespace {

constexpr int timeout = 10000;

// Notes what was in place when the settings window first showed.
class SettingsShowWatcher : public QObject {
public:
    explicit SettingsShowWatcher(AppDelegate& delegate)
        : m_delegate(delegate) {
        qApp->installEventFilter(this);
    }

    QStringList inPlace;
    bool shown = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!shown && event->type() == QEvent::Show &&
            watched == SettingsWindowController::shared().window()) {
            shown = true;
            if (m_delegate.statusBarController()) {
                inPlace << QStringLiteral("tray");
            }
            if (Preferences::boolean(PreferenceKeys::didMigratePrimaryDefaultShortcuts)) {
                inPlace << QStringLiteral("shortcuts");
            }
            if (Preferences::boolean(PreferenceKeys::didDismissWelcome)) {
                inPlace << QStringLiteral("flag");
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    AppDelegate& m_delegate;
};

bool settingsVisible() {
    QWidget* window = SettingsWindowController::shared().window();
    return window && window->isVisible();
}

} // namespace

class TestAppDelegate : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeScreenGrabber> m_grabber = std::make_shared<FakeScreenGrabber>();
    std::unique_ptr<AppDelegate> m_delegate;

private slots:
    void init() {
        const QScreen* screen = QGuiApplication::primaryScreen();
        m_grabber->displayList = {{screen->name(), QRectF(screen->geometry()), 1.0}};
        PlatformLayers::setScreenGrabber(m_grabber);
        SettingsWindowController::shared().hide();
    }
    void cleanup() {
        CommandPalettePresenter::shared().close();
        m_delegate.reset();
        PlatformLayers::setScreenGrabber(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The first launch: the legacy key moves, the tray and the shortcuts
    // are in place before the settings window opens, and each shortcut
    // reaches its workflow after its handler has returned.
    void firstLaunch() {
        TestEnvironment environment;
        Preferences::setValue(PreferenceKeys::apiKey, QStringLiteral("sk-legacy"));
        m_delegate = std::make_unique<AppDelegate>();
        SettingsShowWatcher watcher(*m_delegate);

        m_delegate->applicationDidFinishLaunching();
        QVERIFY(settingsVisible());
        QCOMPARE(watcher.inPlace, QStringList({"tray", "shortcuts", "flag"}));
        // Moved off the main thread; the preference goes last.
        QTRY_VERIFY_WITH_TIMEOUT(!Preferences::contains(PreferenceKeys::apiKey), timeout);
        QCOMPARE(environment.keychain().item(KeychainStore::apiKeyAccount),
                 QByteArray("sk-legacy"));
        QVERIFY(!m_delegate->applicationShouldTerminateAfterLastWindowClosed());

        // The desktop's key grabs, as a fake: the handlers are the ones the
        // launch installed.
        auto desktop = std::make_shared<FakeShortcutBackend>();
        ShortcutRegistry& registry = ShortcutRegistry::shared();
        registry.setBackend(desktop);
        QCOMPARE(
            desktop->boundNames(),
            QStringList({"zelto.askWhatIsThis", "zelto.captureTranslate", "zelto.directAskAI"}));
        AppState& state = m_delegate->appState();
        desktop->press(KeyboardShortcut(Qt::Key_S, Qt::MetaModifier | Qt::ShiftModifier));
        QVERIFY(!state.isCapturing());
        QTRY_VERIFY_WITH_TIMEOUT(state.isCapturing(), timeout);
        QVERIFY(state.captureController().isOpen());
        // The region selection orders the settings window out.
        QVERIFY(!settingsVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!state.captureController().overlayWindows().isEmpty(), timeout);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(state.captureController().overlayWindows().value(0)->overlayView(),
                                &escape);
        QTRY_VERIFY_WITH_TIMEOUT(!state.isCapturing(), timeout);

        const KeyboardShortcut palette(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        registry.setShortcut(palette, ShortcutNames::commandPalette());
        desktop->press(palette);
        QTRY_VERIFY_WITH_TIMEOUT(CommandPalettePresenter::shared().window(), timeout);
        desktop->press(palette);
        QTRY_COMPARE_WITH_TIMEOUT(CommandPalettePresenter::shared().window(), nullptr, timeout);

        ToastProbe toast;
        const KeyboardShortcut latest(Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
        registry.setShortcut(latest, ShortcutNames::showResultWindow());
        desktop->press(latest);
        QTRY_COMPARE_WITH_TIMEOUT(toast.message(), QStringLiteral("还没有识别或翻译结果"), timeout);
    }

    // Preferences that cannot be written: the default shortcuts are in
    // force all the same, and the user hears it once.
    void unwritablePreferences() {
        TestEnvironment environment;
        BrokenPreferences broken(environment, BrokenPreferences::Fault::fileIsADirectory);
        ToastProbe toast;
        m_delegate = std::make_unique<AppDelegate>();
        m_delegate->applicationDidFinishLaunching();
        SettingsWindowController::shared().hide();
        const std::optional<QString> told = toast.message();
        QVERIFY(told.has_value());
        QVERIFY2(told->contains(broken.path()), qPrintable(*told));
        QVERIFY(toast.icon() != ZEIcons::fromSystemSymbol(QStringLiteral("checkmark")));

        auto desktop = std::make_shared<FakeShortcutBackend>();
        ShortcutRegistry& registry = ShortcutRegistry::shared();
        registry.setBackend(desktop);
        QCOMPARE(
            desktop->boundNames(),
            QStringList({"zelto.askWhatIsThis", "zelto.captureTranslate", "zelto.directAskAI"}));

        // Not again: a recording that cannot be stored either shows on its
        // own field.
        ToastProbe later;
        registry.setShortcut(KeyboardShortcut(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier),
                             ShortcutNames::commandPalette());
        QCOMPARE(later.message(), std::nullopt);
        registry.setBackend(nullptr);
    }

    void laterLaunchOpensNoWindow() {
        TestEnvironment environment;
        Preferences::setValue(PreferenceKeys::didDismissWelcome, true);
        m_delegate = std::make_unique<AppDelegate>();
        m_delegate->applicationDidFinishLaunching();
        QVERIFY(m_delegate->statusBarController());
        QVERIFY(!settingsVisible());
    }

    // A second launch opens the settings window only when none of the
    // application's windows is on screen.
    void reopen_data() {
        QTest::addColumn<QString>("onScreen");
        QTest::addColumn<bool>("opensSettings");
        QTest::newRow("nothing") << "" << true;
        QTest::newRow("a window") << "window" << false;
        QTest::newRow("a hidden window") << "hidden" << true;
        QTest::newRow("a tooltip") << "tooltip" << true;
        QTest::newRow("a notice") << "toast" << true;
        QTest::newRow("the settings window") << "settings" << false;
    }
    void reopen() {
        QFETCH(QString, onScreen);
        QFETCH(bool, opensSettings);
        TestEnvironment environment;
        AppDelegate delegate;
        QWidget window(nullptr, onScreen == QLatin1String("tooltip") ? Qt::ToolTip : Qt::Window);
        window.resize(100, 50);
        ToastProbe toast;
        if (onScreen == QLatin1String("toast")) {
            ToastWindow::show(QStringLiteral("识别结果已复制"), QStringLiteral("checkmark"));
            QVERIFY(toast.message());
        }
        if (onScreen == QLatin1String("window") || onScreen == QLatin1String("tooltip")) {
            window.show();
        } else if (onScreen == QLatin1String("settings")) {
            SettingsWindowController::shared().show();
        }
        QPointer<QWidget> settingsBefore = SettingsWindowController::shared().window();

        QVERIFY(delegate.applicationShouldHandleReopen(AppDelegate::hasVisibleWindows()));
        QCOMPARE(settingsVisible(), opensSettings || onScreen == QLatin1String("settings"));
        if (settingsBefore) {
            // Never a second settings window.
            QCOMPARE(SettingsWindowController::shared().window(), settingsBefore.data());
        }
        SettingsWindowController::shared().hide();
    }
};

QTEST_MAIN(TestAppDelegate)
#include "tst_appdelegate.moc"
