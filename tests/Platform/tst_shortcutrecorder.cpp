#include "Platform/GlobalShortcuts/ShortcutRecorder.h"
#include "Platform/Preferences/Preferences.h"
#include "support/FakeShortcutBackend.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

const KeyboardShortcut superShiftT(Qt::Key_T, Qt::MetaModifier | Qt::ShiftModifier);
const KeyboardShortcut ctrlAltK(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);

const ShortcutRegistry::Name withDefault(QStringLiteral("zelto.test.withDefault"), superShiftT);
const ShortcutRegistry::Name withoutDefault(QStringLiteral("zelto.test.withoutDefault"));

struct Launch {
    std::shared_ptr<FakeShortcutBackend> backend = std::make_shared<FakeShortcutBackend>();
    ShortcutRegistry registry;

    Launch() { registry.setBackend(backend); }
};

void startRecording(ShortcutRecorder& recorder) {
    QTest::mouseClick(&recorder, Qt::LeftButton);
    QVERIFY(recorder.isRecording());
}

QAction* clearAction(ShortcutRecorder& recorder) {
    for (QAction* action : recorder.actions()) {
        if (action->toolTip() == QStringLiteral("清除快捷键")) {
            return action;
        }
    }
    return nullptr;
}

} // namespace

class TestShortcutRecorder : public QObject {
    Q_OBJECT

private slots:
    void showsTheStoredShortcut() {
        TestEnvironment environment;
        Launch launch;
        ShortcutRecorder fresh(withDefault, launch.registry);
        QCOMPARE(fresh.text(), QStringLiteral("Shift+Super+T"));
        ShortcutRecorder empty(withoutDefault, launch.registry);
        QCOMPARE(empty.text(), QString());
        QCOMPARE(empty.placeholderText(), ShortcutRecorder::placeholder());

        // A change made elsewhere shows at once.
        launch.registry.setShortcut(ctrlAltK, withoutDefault);
        QCOMPARE(empty.text(), QStringLiteral("Ctrl+Alt+K"));
    }

    void recordsACombination_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("text");

        QTest::newRow("ctrl alt K")
            << int(Qt::Key_K) << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier)
            << "Ctrl+Alt+K";
        QTest::newRow("super space")
            << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::MetaModifier) << "Super+Space";
        QTest::newRow("function key alone") << int(Qt::Key_F8) << Qt::KeyboardModifiers() << "F8";
        QTest::newRow("super tab stays a shortcut")
            << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::MetaModifier) << "Super+Tab";
    }

    void recordsACombination() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, text);
        TestEnvironment environment;
        Launch launch;
        ShortcutRecorder recorder(withDefault, launch.registry);
        recorder.show();
        startRecording(recorder);
        QCOMPARE(recorder.placeholderText(), ShortcutRecorder::recordingPlaceholder());

        QTest::keyClick(&recorder, Qt::Key(key), modifiers);
        QVERIFY(!recorder.isRecording());
        QCOMPARE(recorder.text(), text);
        // Stored at once: a later launch reads it.
        Launch later;
        const auto stored = later.registry.shortcut(withDefault);
        QVERIFY(stored.has_value());
        QCOMPARE(stored->displayText(), text);
    }

    void refusesCombinationsThatWouldEatTyping_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");

        QTest::newRow("bare letter") << int(Qt::Key_K) << Qt::KeyboardModifiers();
        QTest::newRow("shift letter") << int(Qt::Key_K) << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("modifier key alone")
            << int(Qt::Key_Control) << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("super key alone")
            << int(Qt::Key_Super_L) << Qt::KeyboardModifiers(Qt::MetaModifier);
    }

    void refusesCombinationsThatWouldEatTyping() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        TestEnvironment environment;
        Launch launch;
        ShortcutRecorder recorder(withDefault, launch.registry);
        recorder.show();
        startRecording(recorder);
        QTest::keyClick(&recorder, Qt::Key(key), modifiers);
        QVERIFY(recorder.isRecording());
        QCOMPARE(launch.registry.shortcut(withDefault), std::optional(superShiftT));
        // Still listening: the next good combination is taken.
        QTest::keyClick(&recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(launch.registry.shortcut(withDefault), std::optional(ctrlAltK));
    }

    void escapeCancels() {
        TestEnvironment environment;
        Launch launch;
        ShortcutRecorder recorder(withDefault, launch.registry);
        recorder.show();
        startRecording(recorder);
        QTest::keyClick(&recorder, Qt::Key_Escape);
        QVERIFY(!recorder.isRecording());
        QCOMPARE(recorder.text(), QStringLiteral("Shift+Super+T"));
        QCOMPARE(launch.registry.shortcut(withDefault), std::optional(superShiftT));
    }

    void clearing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("backspace while recording") << "backspace";
        QTest::newRow("delete while focused") << "delete";
        QTest::newRow("clear button") << "button";
    }

    // Clearing a name with a default leaves it without a shortcut, also in
    // later launches.
    void clearing() {
        QFETCH(QString, how);
        TestEnvironment environment;
        {
            Launch launch;
            ShortcutRecorder recorder(withDefault, launch.registry);
            recorder.show();
            QAction* clear = clearAction(recorder);
            QVERIFY(clear != nullptr);
            QVERIFY(clear->isVisible());
            if (how == QLatin1String("backspace")) {
                startRecording(recorder);
                QTest::keyClick(&recorder, Qt::Key_Backspace);
            } else if (how == QLatin1String("delete")) {
                recorder.setFocus();
                QTest::keyClick(&recorder, Qt::Key_Delete);
            } else {
                clear->trigger();
            }
            QVERIFY(!recorder.isRecording());
            QCOMPARE(recorder.text(), QString());
            QVERIFY(!clear->isVisible());
        }
        Launch later;
        QCOMPARE(later.registry.shortcut(withDefault), std::nullopt);
        ShortcutRecorder recorder(withDefault, later.registry);
        QCOMPARE(recorder.text(), QString());
    }

    void reportsACombinationTheDesktopRefused() {
        TestEnvironment environment;
        Launch launch;
        launch.backend->takeByOtherProgram(ctrlAltK);
        launch.registry.onKeyDown(withDefault, [] {});
        ShortcutRecorder recorder(withDefault, launch.registry);
        recorder.show();
        QCOMPARE(recorder.statusMessage(), QString());

        startRecording(recorder);
        QTest::keyClick(&recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(recorder.text(), QStringLiteral("Ctrl+Alt+K"));
        QCOMPARE(recorder.statusMessage(), ShortcutRecorder::takenMessage());
        QCOMPARE(recorder.toolTip(), ShortcutRecorder::takenMessage());

        startRecording(recorder);
        QTest::keyClick(&recorder, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(recorder.statusMessage(), QString());
    }

    void reportsADesktopWithoutGlobalShortcuts() {
        TestEnvironment environment;
        Launch launch;
        launch.backend->setAvailable(false);
        ShortcutRecorder recorder(withDefault, launch.registry);
        QCOMPARE(recorder.statusMessage(), ShortcutRecorder::unsupportedMessage());
    }

    void focusLossEndsRecording() {
        TestEnvironment environment;
        Launch launch;
        QWidget window;
        auto* recorder = new ShortcutRecorder(withDefault, launch.registry, &window);
        auto* other = new QLineEdit(&window);
        other->move(0, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        startRecording(*recorder);
        other->setFocus();
        QTRY_VERIFY(!recorder->isRecording());
        QCOMPARE(recorder->text(), QStringLiteral("Shift+Super+T"));
    }

    // While a recorder listens, none of our shortcuts is bound system-wide;
    // every way out of recording binds them again, the new one included.
    void recordingPausesTheBindings_data() {
        QTest::addColumn<QString>("ending");
        QTest::newRow("a new combination") << "record";
        QTest::newRow("Esc") << "escape";
        QTest::newRow("the recorder goes away") << "destroy";
    }

    void recordingPausesTheBindings() {
        QFETCH(QString, ending);
        TestEnvironment environment;
        Launch launch;
        launch.registry.onKeyDown(withDefault, [] {});
        launch.registry.onKeyDown(withoutDefault, [] {});
        launch.registry.setShortcut(ctrlAltK, withoutDefault);
        QCOMPARE(launch.backend->boundNames().size(), 2);

        auto recorder = std::make_unique<ShortcutRecorder>(withDefault, launch.registry);
        startRecording(*recorder);
        QVERIFY(launch.backend->boundNames().isEmpty());
        if (ending == QLatin1String("record")) {
            QTest::keyClick(recorder.get(), Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
            QCOMPARE(
                launch.backend->binding(withDefault.rawValue()),
                std::optional(KeyboardShortcut(Qt::Key_J, Qt::ControlModifier | Qt::AltModifier)));
        } else if (ending == QLatin1String("escape")) {
            QTest::keyClick(recorder.get(), Qt::Key_Escape);
            QCOMPARE(launch.backend->binding(withDefault.rawValue()), std::optional(superShiftT));
        } else {
            recorder.reset();
        }
        QCOMPARE(launch.backend->boundNames().size(), 2);
        QCOMPARE(launch.backend->binding(withoutDefault.rawValue()), std::optional(ctrlAltK));
    }
};

QTEST_MAIN(TestShortcutRecorder)
#include "tst_shortcutrecorder.moc"
