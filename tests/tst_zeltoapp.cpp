#include "ZeltoApp.h"

#include "Features/Settings/SettingsWindowController.h"
#include "Platform/GlobalShortcuts/ShortcutRecorder.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"
#include "support/FakeShortcutBackend.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

#include <QTest>

Q_DECLARE_METATYPE(Qt::Key)

namespace {

// Notes a request to quit, and keeps it from closing the test's windows.
class QuitSpy : public QObject {
public:
    QuitSpy() { qApp->installEventFilter(this); }
    bool asked = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::Quit) {
            asked = true;
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestZeltoApp : public QObject {
    Q_OBJECT

private slots:
    // "设置…" (Ctrl+,) and "退出 Zelto" (Ctrl+Q) hold everywhere in the
    // application, but a shortcut field that is recording takes every
    // combination as the user's answer: Ctrl+Q there must not end Zelto.
    void applicationCommandsLeaveARecordingFieldAlone_data() {
        QTest::addColumn<Qt::Key>("key");
        QTest::newRow("Ctrl+Q") << Qt::Key_Q;
        QTest::newRow("Ctrl+,") << Qt::Key_Comma;
    }
    void applicationCommandsLeaveARecordingFieldAlone() {
        QFETCH(Qt::Key, key);
        TestEnvironment environment;
        Preferences::setValue(PreferenceKeys::didDismissWelcome, true);
        ZeltoApp zelto;
        QCOMPARE(zelto.start(), ZeltoApp::Start::running);
        QuitSpy quit;

        ShortcutRegistry registry;
        registry.setBackend(std::make_shared<FakeShortcutBackend>());
        const ShortcutRegistry::Name name(QStringLiteral("zelto.test.recorded"));
        ShortcutRecorder recorder(name, registry);
        recorder.show();
        QTest::mouseClick(&recorder, Qt::LeftButton);
        QVERIFY(recorder.isRecording());

        QTest::keyClick(&recorder, key, Qt::ControlModifier);
        QCOMPARE(registry.shortcut(name),
                 std::optional(KeyboardShortcut(key, Qt::ControlModifier)));
        QVERIFY(!quit.asked);
        QWidget* settings = SettingsWindowController::shared().window();
        QVERIFY(settings == nullptr || !settings->isVisible());

        // Away from a recording field, the commands work.
        QTest::keyClick(&recorder, Qt::Key_Comma, Qt::ControlModifier);
        QTRY_VERIFY(SettingsWindowController::shared().window() != nullptr &&
                    SettingsWindowController::shared().window()->isVisible());
        SettingsWindowController::shared().hide();
    }
};

ZELTO_PRIVATE_BUS_TEST_MAIN(TestZeltoApp)
#include "tst_zeltoapp.moc"
