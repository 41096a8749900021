#include "Core/Hotkey/HotkeyManager.h"
#include "Platform/GlobalShortcuts/ShortcutRegistry.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"
#include "support/FakeShortcutBackend.h"
#include "support/TestEnvironment.h"

#include <QTest>
#include <QThread>

#include <memory>

Q_DECLARE_METATYPE(ZeShortcut)
Q_DECLARE_METATYPE(CaptureIntent)
Q_DECLARE_METATYPE(HotkeyManager::Workflow::Entry)

namespace {

KeyboardShortcut key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    return KeyboardShortcut(key, modifiers);
}

const Qt::KeyboardModifiers superShift = Qt::MetaModifier | Qt::ShiftModifier;
const Qt::KeyboardModifiers superAlt = Qt::MetaModifier | Qt::AltModifier;

const QString absent = QStringLiteral("<none>");

// A shortcut as a test table writes it: its portable text, "<none>" for
// no shortcut.
QString text(const std::optional<KeyboardShortcut>& shortcut) {
    return shortcut ? shortcut->portableText() : absent;
}

void store(ZeShortcut shortcut, const QString& portable) {
    Preferences::setValue(ShortcutRegistry::preferencesKey(ZeShortcuts::name(shortcut).rawValue()),
                          portable);
}

// One launch: a registry over the test's preferences file, a desktop of its
// own, and the workflows that were dispatched.
struct Launch {
    std::shared_ptr<FakeShortcutBackend> backend = std::make_shared<FakeShortcutBackend>();
    ShortcutRegistry registry;
    QList<ZeShortcut> dispatched;
    QList<QThread*> threads;

    Launch() { registry.setBackend(backend); }

    void bindAll() {
        HotkeyManager::bindAll(registry, [this](ZeShortcut shortcut) {
            dispatched << shortcut;
            threads << QThread::currentThread();
        });
    }

    QString shortcut(ZeShortcut shortcut) {
        return text(registry.shortcut(ZeShortcuts::name(shortcut)));
    }
};

} // namespace

class TestHotkeyManager : public QObject {
    Q_OBJECT

private slots:
    void firstLaunch() {
        TestEnvironment environment;
        Launch launch;
        launch.bindAll();

        QVERIFY(Preferences::boolean(PreferenceKeys::didMigrateRetiredDefaultShortcuts));
        QVERIFY(Preferences::boolean(PreferenceKeys::didMigratePrimaryDefaultShortcuts));
        for (const ZeShortcut shortcut : ZeShortcuts::allCases()) {
            QString expected = absent;
            if (shortcut == ZeShortcut::captureTranslate) {
                expected = key(Qt::Key_T, superShift).portableText();
            } else if (shortcut == ZeShortcut::askWhatIsThis) {
                expected = key(Qt::Key_S, superShift).portableText();
            } else if (shortcut == ZeShortcut::directAskAI) {
                expected = key(Qt::Key_W, superShift).portableText();
            }
            QCOMPARE(launch.shortcut(shortcut), expected);
        }
        QCOMPARE(
            launch.backend->boundNames(),
            (QStringList{"zelto.askWhatIsThis", "zelto.captureTranslate", "zelto.directAskAI"}));
    }

    void retiredDefaults_data() {
        QTest::addColumn<ZeShortcut>("shortcut");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("alreadyMigrated");
        QTest::addColumn<QString>("expected");

        const auto row = [](const char* tag, ZeShortcut shortcut, const KeyboardShortcut& stored,
                            bool alreadyMigrated, bool cleared) {
            QTest::newRow(tag) << shortcut << stored.portableText() << alreadyMigrated
                               << (cleared ? absent : stored.portableText());
        };
        row("directAskAI super shift space", ZeShortcut::directAskAI,
            key(Qt::Key_Space, superShift), false, true);
        row("directAskAI super alt space", ZeShortcut::directAskAI, key(Qt::Key_Space, superAlt),
            false, true);
        row("inputTranslate alt A", ZeShortcut::inputTranslate, key(Qt::Key_A, Qt::AltModifier),
            false, true);
        row("selectionTranslate alt D", ZeShortcut::selectionTranslate,
            key(Qt::Key_D, Qt::AltModifier), false, true);
        row("silentSelectionTranslate alt shift D", ZeShortcut::silentSelectionTranslate,
            key(Qt::Key_D, Qt::AltModifier | Qt::ShiftModifier), false, true);
        row("silentInputTranslate alt E", ZeShortcut::silentInputTranslate,
            key(Qt::Key_E, Qt::AltModifier), false, true);
        row("silentCaptureOCR alt C", ZeShortcut::silentCaptureOCR, key(Qt::Key_C, Qt::AltModifier),
            false, true);
        row("clipboardOCR super alt O", ZeShortcut::clipboardOCR, key(Qt::Key_O, superAlt), false,
            true);
        row("clipboardTranslate super alt V", ZeShortcut::clipboardTranslate,
            key(Qt::Key_V, superAlt), false, true);
        row("showResultWindow super alt W", ZeShortcut::showResultWindow, key(Qt::Key_W, superAlt),
            false, true);
        row("commandPalette super alt K", ZeShortcut::commandPalette, key(Qt::Key_K, superAlt),
            false, true);
        row("commandPalette super alt K, already migrated", ZeShortcut::commandPalette,
            key(Qt::Key_K, superAlt), true, false);
        row("inputTranslate alt shift A is not in its set", ZeShortcut::inputTranslate,
            key(Qt::Key_A, Qt::AltModifier | Qt::ShiftModifier), false, false);
        row("another name's retired shortcut stays", ZeShortcut::inputTranslate,
            key(Qt::Key_D, Qt::AltModifier), false, false);
        row("ctrl is not super", ZeShortcut::commandPalette,
            key(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier), false, false);
    }

    void retiredDefaults() {
        QFETCH(ZeShortcut, shortcut);
        QFETCH(QString, stored);
        QFETCH(bool, alreadyMigrated);
        QFETCH(QString, expected);
        TestEnvironment environment;
        store(shortcut, stored);
        if (alreadyMigrated) {
            Preferences::setValue(PreferenceKeys::didMigrateRetiredDefaultShortcuts, true);
        }
        {
            Launch launch;
            launch.bindAll();
            QCOMPARE(launch.shortcut(shortcut), expected);
            QVERIFY(Preferences::boolean(PreferenceKeys::didMigrateRetiredDefaultShortcuts));
        }
        // A cleared name stays cleared; a default is not put back.
        Launch later;
        later.bindAll();
        QCOMPARE(later.shortcut(shortcut), expected);
    }

    void primaryDefaults_data() {
        QTest::addColumn<QString>("captureOCR");
        QTest::addColumn<QString>("askWhatIsThis");
        QTest::addColumn<bool>("alreadyMigrated");
        QTest::addColumn<QString>("expectedCaptureOCR");
        QTest::addColumn<QString>("expectedAskWhatIsThis");

        const QString s = key(Qt::Key_S, superShift).portableText();
        const QString w = key(Qt::Key_W, superShift).portableText();
        const QString x = key(Qt::Key_X, superShift).portableText();
        const QString nothing; // nothing stored at all

        QTest::newRow("both moved") << s << w << false << absent << s;
        QTest::newRow("capture cleared, question keeps its own") << s << x << false << absent << x;
        QTest::newRow("question moved, capture keeps its own") << x << w << false << x << s;
        QTest::newRow("already migrated") << s << w << true << s << w;
        QTest::newRow("fresh preferences") << nothing << nothing << false << absent << s;
        QTest::newRow("question cleared stays cleared")
            << nothing << "" << false << absent << absent;
    }

    void primaryDefaults() {
        QFETCH(QString, captureOCR);
        QFETCH(QString, askWhatIsThis);
        QFETCH(bool, alreadyMigrated);
        QFETCH(QString, expectedCaptureOCR);
        QFETCH(QString, expectedAskWhatIsThis);
        TestEnvironment environment;
        if (!captureOCR.isNull()) {
            store(ZeShortcut::captureOCR, captureOCR);
        }
        if (!askWhatIsThis.isNull()) {
            store(ZeShortcut::askWhatIsThis, askWhatIsThis);
        }
        if (alreadyMigrated) {
            Preferences::setValue(PreferenceKeys::didMigratePrimaryDefaultShortcuts, true);
        }
        Launch launch;
        launch.bindAll();
        QCOMPARE(launch.shortcut(ZeShortcut::captureOCR), expectedCaptureOCR);
        QCOMPARE(launch.shortcut(ZeShortcut::askWhatIsThis), expectedAskWhatIsThis);
        QVERIFY(Preferences::boolean(PreferenceKeys::didMigratePrimaryDefaultShortcuts));
    }

    // After a migration has run, what the user records again is kept.
    void migrationsRunOnce() {
        TestEnvironment environment;
        {
            Launch first;
            first.bindAll();
            first.registry.setShortcut(key(Qt::Key_K, superAlt),
                                       ZeShortcuts::name(ZeShortcut::commandPalette));
            first.registry.setShortcut(key(Qt::Key_S, superShift),
                                       ZeShortcuts::name(ZeShortcut::captureOCR));
            first.registry.setShortcut(key(Qt::Key_W, superShift),
                                       ZeShortcuts::name(ZeShortcut::askWhatIsThis));
        }
        Launch second;
        second.bindAll();
        QCOMPARE(second.shortcut(ZeShortcut::commandPalette),
                 key(Qt::Key_K, superAlt).portableText());
        QCOMPARE(second.shortcut(ZeShortcut::captureOCR),
                 key(Qt::Key_S, superShift).portableText());
        QCOMPARE(second.shortcut(ZeShortcut::askWhatIsThis),
                 key(Qt::Key_W, superShift).portableText());
    }

    void retiredNameIsDeletedAtEveryLaunch() {
        TestEnvironment environment;
        const QString retiredKey =
            ShortcutRegistry::preferencesKey(QStringLiteral("zelto.aiExplain"));
        for (int launchNumber = 1; launchNumber <= 2; ++launchNumber) {
            Preferences::setValue(retiredKey, key(Qt::Key_E, superShift).portableText());
            Launch launch;
            launch.bindAll();
            QVERIFY2(!Preferences::contains(retiredKey), qPrintable(QString::number(launchNumber)));
        }
        // Only that entry: the flags of the first launch are still there.
        QVERIFY(Preferences::boolean(PreferenceKeys::didMigrateRetiredDefaultShortcuts));
    }

    // The handler only queues the workflow; it runs on the main thread once
    // the key delivery has returned.
    void handlerOnlyEnqueues() {
        TestEnvironment environment;
        Launch launch;
        launch.bindAll();
        launch.backend->press(key(Qt::Key_T, superShift));
        QVERIFY(launch.dispatched.isEmpty());
        QTRY_COMPARE(launch.dispatched, QList<ZeShortcut>{ZeShortcut::captureTranslate});
        QCOMPARE(launch.threads.value(0), QThread::currentThread());
    }

    void everyCaseDispatchesItself() {
        TestEnvironment environment;
        Launch launch;
        const QList<ZeShortcut> cases = ZeShortcuts::allCases();
        for (int index = 0; index < cases.size(); ++index) {
            launch.registry.setShortcut(key(Qt::Key(Qt::Key_F1 + index), Qt::ControlModifier),
                                        ZeShortcuts::name(cases[index]));
        }
        launch.bindAll();
        for (int index = cases.size() - 1; index >= 0; --index) {
            launch.backend->press(key(Qt::Key(Qt::Key_F1 + index), Qt::ControlModifier));
        }
        QList<ZeShortcut> reversed(cases.crbegin(), cases.crend());
        QTRY_COMPARE(launch.dispatched, reversed);
    }

    void handlersAreReplacedNotAdded() {
        TestEnvironment environment;
        Launch launch;
        int stray = 0;
        launch.registry.onKeyDown(ZeShortcuts::name(ZeShortcut::captureTranslate),
                                  [&stray] { ++stray; });
        launch.bindAll();
        launch.bindAll();
        launch.backend->press(key(Qt::Key_T, superShift));
        QTRY_COMPARE(launch.dispatched.size(), 1);
        QTest::qWait(50);
        QCOMPARE(launch.dispatched.size(), 1);
        QCOMPARE(stray, 0);
    }

    // The tray menu suspends the thirteen names while it is open.
    void suspendedWhileTheMenuIsOpen() {
        TestEnvironment environment;
        Launch launch;
        launch.bindAll();
        launch.registry.disable(ZeShortcuts::allNames());
        launch.backend->press(key(Qt::Key_T, superShift));
        QTest::qWait(50);
        QVERIFY(launch.dispatched.isEmpty());
        launch.registry.enable(ZeShortcuts::allNames());
        launch.backend->press(key(Qt::Key_T, superShift));
        QTRY_COMPARE(launch.dispatched, QList<ZeShortcut>{ZeShortcut::captureTranslate});
    }

    void workflows_data() {
        using Entry = HotkeyManager::Workflow::Entry;
        QTest::addColumn<ZeShortcut>("shortcut");
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<CaptureIntent>("intent");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("replace");

        const auto other = CaptureIntent::ocr; // not read for these entries
        QTest::newRow("captureOCR") << ZeShortcut::captureOCR << Entry::startCapture
                                    << CaptureIntent::ocr << false << false;
        QTest::newRow("captureTranslate") << ZeShortcut::captureTranslate << Entry::startCapture
                                          << CaptureIntent::translate << false << false;
        QTest::newRow("askWhatIsThis") << ZeShortcut::askWhatIsThis << Entry::startCapture
                                       << CaptureIntent::whatIsThis << false << false;
        QTest::newRow("directAskAI")
            << ZeShortcut::directAskAI << Entry::showDirectAI << other << false << false;
        QTest::newRow("inputTranslate")
            << ZeShortcut::inputTranslate << Entry::showInputTranslate << other << false << false;
        QTest::newRow("selectionTranslate") << ZeShortcut::selectionTranslate
                                            << Entry::selectionTranslate << other << false << false;
        QTest::newRow("silentSelectionTranslate")
            << ZeShortcut::silentSelectionTranslate << Entry::selectionTranslate << other << true
            << false;
        QTest::newRow("silentInputTranslate") << ZeShortcut::silentInputTranslate
                                              << Entry::selectionTranslate << other << true << true;
        QTest::newRow("silentCaptureOCR") << ZeShortcut::silentCaptureOCR << Entry::startCapture
                                          << CaptureIntent::silentOCR << false << false;
        QTest::newRow("clipboardOCR")
            << ZeShortcut::clipboardOCR << Entry::clipboardOCR << other << false << false;
        QTest::newRow("clipboardTranslate") << ZeShortcut::clipboardTranslate
                                            << Entry::clipboardTranslate << other << false << false;
        QTest::newRow("showResultWindow")
            << ZeShortcut::showResultWindow << Entry::showLatestResult << other << false << false;
        QTest::newRow("commandPalette")
            << ZeShortcut::commandPalette << Entry::showCommandPalette << other << false << false;
    }

    void workflows() {
        using Entry = HotkeyManager::Workflow::Entry;
        QFETCH(ZeShortcut, shortcut);
        QFETCH(Entry, entry);
        QFETCH(CaptureIntent, intent);
        QFETCH(bool, silent);
        QFETCH(bool, replace);
        const HotkeyManager::Workflow workflow = HotkeyManager::workflow(shortcut);
        QCOMPARE(workflow.entry, entry);
        if (entry == Entry::startCapture) {
            QCOMPARE(workflow.intent, intent);
        }
        if (entry == Entry::selectionTranslate) {
            QCOMPARE(workflow.silent, silent);
            QCOMPARE(workflow.replace, replace);
        }
        if (entry == Entry::showInputTranslate) {
            QCOMPARE(workflow.initialText, QString(""));
        }
    }
};

QTEST_MAIN(TestHotkeyManager)
#include "tst_hotkeymanager.moc"
