#include "Core/Hotkey/HotkeyManager.h"
#include "Platform/GlobalShortcuts/ShortcutRecorder.h"
#include "Platform/Preferences/Preferences.h"
#include "support/BrokenPreferences.h"
#include "support/FakeShortcutBackend.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(Qt::KeyboardModifiers)
Q_DECLARE_METATYPE(ZeShortcut)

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

// Pixels inside the field's frame that stand out from its background (the
// most common colour there): the drawn text.
int inkPixels(const QImage& image) {
    const QRect inside = image.rect().adjusted(6, 6, -6, -6);
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    int ink = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (qAbs(qGray(image.pixel(x, y)) - qGray(background)) > 60) {
                ++ink;
            }
        }
    }
    return ink;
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
        QTest::newRow("ctrl alt C")
            << int(Qt::Key_C) << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier)
            << "Ctrl+Alt+C";
        QTest::newRow("keypad key, Num Lock off")
            << int(Qt::Key_End)
            << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier)
            << "Ctrl+Alt+Num+1";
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

    // A refused combination is not stored; the recorder says why (a
    // modifier still being held says nothing) and keeps listening.
    void refusesCombinations_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("explains");

        const Qt::KeyboardModifiers none;
        const Qt::KeyboardModifiers ctrl(Qt::ControlModifier);
        const Qt::KeyboardModifiers ctrlShift(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("bare letter") << int(Qt::Key_K) << none << true;
        QTest::newRow("shift letter")
            << int(Qt::Key_K) << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
        QTest::newRow("bare Tab") << int(Qt::Key_Tab) << none << true;
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl << true;
        QTest::newRow("Ctrl+V") << int(Qt::Key_V) << ctrl << true;
        QTest::newRow("Ctrl+X") << int(Qt::Key_X) << ctrl << true;
        QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << ctrl << true;
        QTest::newRow("Ctrl+A") << int(Qt::Key_A) << ctrl << true;
        QTest::newRow("Ctrl+Shift+C") << int(Qt::Key_C) << ctrlShift << true;
        QTest::newRow("Ctrl+Shift+V") << int(Qt::Key_V) << ctrlShift << true;
        QTest::newRow("media key")
            << int(Qt::Key_VolumeUp) << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier)
            << true;
        QTest::newRow("modifier key alone") << int(Qt::Key_Control) << ctrl << false;
        QTest::newRow("super key alone")
            << int(Qt::Key_Super_L) << Qt::KeyboardModifiers(Qt::MetaModifier) << false;
    }

    void refusesCombinations() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, explains);
        TestEnvironment environment;
        Launch launch;
        ShortcutRecorder recorder(withDefault, launch.registry);
        recorder.show();
        startRecording(recorder);
        QTest::keyClick(&recorder, Qt::Key(key), modifiers);
        QVERIFY(recorder.isRecording());
        QCOMPARE(launch.registry.shortcut(withDefault), std::optional(superShiftT));
        QCOMPARE(!recorder.statusMessage().isEmpty(), explains);
        if (explains && modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier) {
            // It names the combination it refused.
            QVERIFY2(recorder.statusMessage().contains(
                         KeyboardShortcut(Qt::Key(key), modifiers).displayText()),
                     qPrintable(recorder.statusMessage()));
        }
        // Still listening: the next good combination is taken, and the
        // explanation goes.
        QTest::keyClick(&recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(launch.registry.shortcut(withDefault), std::optional(ctrlAltK));
        QCOMPARE(recorder.statusMessage(), QString());
    }

    // One combination, one holder: recording what another of Zelto's
    // actions holds is refused with that action's title, and the holder
    // keeps it (on the desktop too).
    void refusesACombinationAnotherActionHolds_data() {
        QTest::addColumn<ZeShortcut>("holder");
        QTest::addColumn<QString>("holderRecords");
        QTest::addColumn<ZeShortcut>("recording");

        QTest::newRow("截图翻译's default on 截图 OCR")
            << ZeShortcut::captureTranslate << "" << ZeShortcut::captureOCR;
        QTest::newRow("截图翻译's default on 命令面板")
            << ZeShortcut::captureTranslate << "" << ZeShortcut::commandPalette;
        QTest::newRow("AskFlow's default on 截图问 AI, which has a default of its own")
            << ZeShortcut::directAskAI << "" << ZeShortcut::askWhatIsThis;
        QTest::newRow("a recorded one")
            << ZeShortcut::commandPalette << "Ctrl+Alt+K" << ZeShortcut::clipboardOCR;
    }

    void refusesACombinationAnotherActionHolds() {
        QFETCH(ZeShortcut, holder);
        QFETCH(QString, holderRecords);
        QFETCH(ZeShortcut, recording);
        TestEnvironment environment;
        Launch launch;
        HotkeyManager::bindAll(launch.registry, [](ZeShortcut) {});
        const ShortcutRegistry::Name& holderName = ZeShortcuts::name(holder);
        const ShortcutRegistry::Name& recordingName = ZeShortcuts::name(recording);
        if (!holderRecords.isEmpty()) {
            launch.registry.setShortcut(KeyboardShortcut::fromPortableText(holderRecords),
                                        holderName);
        }
        const KeyboardShortcut held = *launch.registry.shortcut(holderName);
        const std::optional<KeyboardShortcut> before = launch.registry.shortcut(recordingName);

        ShortcutRecorder recorder(recordingName, launch.registry);
        recorder.show();
        startRecording(recorder);
        QTest::keyClick(&recorder, held.key(), held.modifiers());
        QVERIFY(recorder.isRecording());
        QVERIFY2(recorder.statusMessage().contains(ZeShortcuts::title(holder)),
                 qPrintable(recorder.statusMessage()));
        QVERIFY2(recorder.statusMessage().contains(held.displayText()),
                 qPrintable(recorder.statusMessage()));
        QTest::keyClick(&recorder, Qt::Key_Escape);

        QCOMPARE(launch.registry.shortcut(holderName), std::optional(held));
        QCOMPARE(launch.registry.shortcut(recordingName), before);
        QCOMPARE(launch.backend->binding(holderName.rawValue()), std::optional(held));
        QCOMPARE(launch.backend->binding(recordingName.rawValue()), before);
        // One press, one workflow.
        QStringList heard;
        for (const QString& name : launch.backend->boundNames()) {
            if (launch.backend->binding(name) == held) {
                heard << name;
            }
        }
        QCOMPARE(heard, QStringList{holderName.rawValue()});
    }

    // Recording a name's own combination again is no conflict.
    void recordsItsOwnCombinationAgain() {
        TestEnvironment environment;
        Launch launch;
        HotkeyManager::bindAll(launch.registry, [](ZeShortcut) {});
        ShortcutRecorder recorder(ShortcutNames::captureTranslate(), launch.registry);
        recorder.show();
        startRecording(recorder);
        QTest::keyClick(&recorder, Qt::Key_T, Qt::MetaModifier | Qt::ShiftModifier);
        QVERIFY(!recorder.isRecording());
        QCOMPARE(recorder.statusMessage(), QString());
        QCOMPARE(launch.registry.shortcut(ShortcutNames::captureTranslate()),
                 std::optional(superShiftT));
    }

    // Qt hides the placeholder of a focused centred field: the prompt has to
    // be drawn some other way while the field listens.
    void showsThePromptWhileRecording() {
        TestEnvironment environment;
        Launch launch;
        QWidget window;
        auto* elsewhere = new QLineEdit(&window);
        auto* recorder = new ShortcutRecorder(withoutDefault, launch.registry, &window);
        recorder->setGeometry(0, 40, 180, 28);
        window.resize(200, 80);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        elsewhere->setFocus();
        const QImage idle = recorder->grab().toImage();
        startRecording(*recorder);
        QVERIFY(recorder->hasFocus());
        const QImage listening = recorder->grab().toImage();

        // The idle field shows its placeholder, the listening one the
        // prompt: both draw text, and different text.
        QVERIFY(inkPixels(idle) > 20);
        QVERIFY2(inkPixels(listening) > 20, qPrintable(QString::number(inkPixels(listening))));
        QVERIFY(idle != listening);
        QCOMPARE(recorder->text(), QString());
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

    void saysWhatCouldNotBeStored() {
        TestEnvironment environment;
        BrokenPreferences broken(environment, BrokenPreferences::Fault::fileIsADirectory);
        Launch launch;
        launch.registry.onKeyDown(withoutDefault, [] {});
        ShortcutRecorder recorder(withoutDefault, launch.registry);
        recorder.show();
        QCOMPARE(recorder.statusMessage(), QString());
        startRecording(recorder);
        QTest::keyClick(&recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
        // In force all the same.
        QCOMPARE(recorder.text(), QStringLiteral("Ctrl+Alt+K"));
        QCOMPARE(launch.backend->binding(withoutDefault.rawValue()), std::optional(ctrlAltK));
        QCOMPARE(recorder.statusMessage(), ShortcutRecorder::unstoredMessage());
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
