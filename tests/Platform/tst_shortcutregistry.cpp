#include "Platform/GlobalShortcuts/ShortcutRegistry.h"
#include "Platform/Preferences/Preferences.h"
#include "support/BrokenPreferences.h"
#include "support/FakeShortcutBackend.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <utility>

Q_DECLARE_METATYPE(BrokenPreferences::Fault)

namespace {

const KeyboardShortcut superShiftT(Qt::Key_T, Qt::MetaModifier | Qt::ShiftModifier);
const KeyboardShortcut ctrlAltK(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);

const ShortcutRegistry::Name withDefault(QStringLiteral("zelto.test.withDefault"), superShiftT);
const ShortcutRegistry::Name withoutDefault(QStringLiteral("zelto.test.withoutDefault"));

// One launch of the application: a registry over the test's preferences
// file and a desktop of its own.
struct Launch {
    std::shared_ptr<FakeShortcutBackend> backend = std::make_shared<FakeShortcutBackend>();
    ShortcutRegistry registry;

    Launch() { registry.setBackend(backend); }
};

QString stored(const ShortcutRegistry::Name& name) {
    return Preferences::string(ShortcutRegistry::preferencesKey(name.rawValue()))
        .value_or(QStringLiteral("<absent>"));
}

} // namespace

class TestShortcutRegistry : public QObject {
    Q_OBJECT

private slots:
    void firstUseStoresTheDefault() {
        TestEnvironment environment;
        Launch launch;
        QCOMPARE(stored(withDefault), QStringLiteral("<absent>"));
        QCOMPARE(launch.registry.shortcut(withDefault), std::optional(superShiftT));
        // Stored under the registry's prefix followed by the name.
        QVERIFY(ShortcutRegistry::preferencesKey(withDefault.rawValue())
                    .endsWith(QStringLiteral("zelto.test.withDefault")));
        QVERIFY(ShortcutRegistry::preferencesKey(withDefault.rawValue()) != withDefault.rawValue());
        QVERIFY(stored(withDefault) != QStringLiteral("<absent>"));

        QCOMPARE(launch.registry.shortcut(withoutDefault), std::nullopt);
        QCOMPARE(stored(withoutDefault), QStringLiteral("<absent>"));
    }

    void storedShortcutWinsOverTheDefault() {
        TestEnvironment environment;
        Preferences::setValue(ShortcutRegistry::preferencesKey(withDefault.rawValue()),
                              ctrlAltK.portableText());
        Launch launch;
        QCOMPARE(launch.registry.shortcut(withDefault), std::optional(ctrlAltK));
    }

    // What Zelto.conf holds is taken only where the recorder would take it:
    // anything else (a bare key, Shift and a letter, a combination every
    // application needs, text that names no key) is ignored, and the name
    // keeps its default where it has one. The file is left as it is.
    void loadedShortcutsFollowTheRecorderRule_data() {
        QTest::addColumn<QString>("storedText");
        QTest::addColumn<QString>("withDefaultGets");
        QTest::addColumn<QString>("withoutDefaultGets");

        const QString fallback = superShiftT.portableText();
        QTest::newRow("a bare Escape") << "Escape" << fallback << "";
        QTest::newRow("a bare letter") << "K" << fallback << "";
        QTest::newRow("Shift and a letter") << "Shift+K" << fallback << "";
        QTest::newRow("Ctrl+C") << "Ctrl+C" << fallback << "";
        QTest::newRow("Ctrl+Shift+V") << "Ctrl+Shift+V" << fallback << "";
        QTest::newRow("modifiers only") << "Meta+Shift" << fallback << "";
        QTest::newRow("words") << "not a shortcut" << fallback << "";
        QTest::newRow("Super+Shift+K") << "Meta+Shift+K"
                                       << "Meta+Shift+K"
                                       << "Meta+Shift+K";
        QTest::newRow("Ctrl+Alt+C") << "Ctrl+Alt+C"
                                    << "Ctrl+Alt+C"
                                    << "Ctrl+Alt+C";
        QTest::newRow("a function key alone") << "F8"
                                              << "F8"
                                              << "F8";
        QTest::newRow("cleared") << ""
                                 << ""
                                 << "";
    }

    void loadedShortcutsFollowTheRecorderRule() {
        QFETCH(QString, storedText);
        QFETCH(QString, withDefaultGets);
        QFETCH(QString, withoutDefaultGets);
        const auto text = [](const std::optional<KeyboardShortcut>& shortcut) {
            return shortcut ? shortcut->portableText() : QString();
        };
        // One name at a time: two names holding one combination is a case
        // of its own.
        for (const auto& [name, gets] : {std::pair{&withDefault, withDefaultGets},
                                         std::pair{&withoutDefault, withoutDefaultGets}}) {
            TestEnvironment environment;
            Preferences::setValue(ShortcutRegistry::preferencesKey(name->rawValue()), storedText);
            Launch launch;
            launch.registry.onKeyDown(withDefault, [] {});
            launch.registry.onKeyDown(withoutDefault, [] {});
            QCOMPARE(text(launch.registry.shortcut(*name)), gets);
            // The desktop is asked for exactly that, and for nothing else.
            QCOMPARE(text(launch.backend->binding(name->rawValue())), gets);
            QCOMPARE(stored(*name), storedText);
        }
    }

    // A file written before the recorder refused a combination that another
    // name holds can give two names the same one: the name used first keeps
    // it, the other falls back to its default where that is free, a press
    // runs one name only, and the file is left as it is.
    void oneCombinationInTheFileForTwoNames_data() {
        QTest::addColumn<bool>("withDefaultFirst");
        QTest::addColumn<QString>("storedText");
        QTest::addColumn<QString>("withDefaultGets");
        QTest::addColumn<QString>("withoutDefaultGets");

        const QString held = ctrlAltK.portableText();
        const QString fallback = superShiftT.portableText();
        QTest::newRow("the first has no default") << false << held << fallback << held;
        QTest::newRow("the first has a default") << true << held << held << "";
        QTest::newRow("the combination is the other's default")
            << false << fallback << "" << fallback;
    }

    void oneCombinationInTheFileForTwoNames() {
        QFETCH(bool, withDefaultFirst);
        QFETCH(QString, storedText);
        QFETCH(QString, withDefaultGets);
        QFETCH(QString, withoutDefaultGets);
        TestEnvironment environment;
        for (const ShortcutRegistry::Name* name : {&withDefault, &withoutDefault}) {
            Preferences::setValue(ShortcutRegistry::preferencesKey(name->rawValue()), storedText);
        }
        Launch launch;
        int withDefaultPresses = 0;
        int withoutDefaultPresses = 0;
        const auto registerWithDefault = [&] {
            launch.registry.onKeyDown(withDefault, [&] { ++withDefaultPresses; });
        };
        const auto registerWithoutDefault = [&] {
            launch.registry.onKeyDown(withoutDefault, [&] { ++withoutDefaultPresses; });
        };
        if (withDefaultFirst) {
            registerWithDefault();
            registerWithoutDefault();
        } else {
            registerWithoutDefault();
            registerWithDefault();
        }
        const auto text = [](const std::optional<KeyboardShortcut>& shortcut) {
            return shortcut ? shortcut->portableText() : QString();
        };
        QCOMPARE(text(launch.registry.shortcut(withDefault)), withDefaultGets);
        QCOMPARE(text(launch.registry.shortcut(withoutDefault)), withoutDefaultGets);
        QCOMPARE(text(launch.backend->binding(withDefault.rawValue())), withDefaultGets);
        QCOMPARE(text(launch.backend->binding(withoutDefault.rawValue())), withoutDefaultGets);

        launch.backend->press(*KeyboardShortcut::fromPortableText(storedText));
        QCOMPARE(withDefaultPresses + withoutDefaultPresses, 1);
        QCOMPARE(withDefaultPresses, withDefaultGets == storedText ? 1 : 0);
        // The recorder names the one that holds it.
        const auto holder =
            launch.registry.holder(*KeyboardShortcut::fromPortableText(storedText),
                                   withDefaultGets == storedText ? withoutDefault : withDefault);
        QVERIFY(holder);
        QCOMPARE(holder->rawValue(),
                 (withDefaultGets == storedText ? withDefault : withoutDefault).rawValue());
        QCOMPARE(stored(withDefault), storedText);
        QCOMPARE(stored(withoutDefault), storedText);
    }

    // A default new to the file (a name added, or a first use) does not
    // take a combination the user gave another name, whichever is used
    // first: it starts cleared.
    void freshDefaultGivesWayToTheUsersChoice_data() {
        QTest::addColumn<bool>("withDefaultFirst");
        QTest::newRow("the default's name used first") << true;
        QTest::newRow("the user's name used first") << false;
    }

    void freshDefaultGivesWayToTheUsersChoice() {
        QFETCH(bool, withDefaultFirst);
        TestEnvironment environment;
        Preferences::setValue(ShortcutRegistry::preferencesKey(withoutDefault.rawValue()),
                              superShiftT.portableText());
        Launch launch;
        int presses = 0;
        const ShortcutRegistry::Name& first = withDefaultFirst ? withDefault : withoutDefault;
        const ShortcutRegistry::Name& second = withDefaultFirst ? withoutDefault : withDefault;
        launch.registry.onKeyDown(first, [&presses] { ++presses; });
        launch.registry.onKeyDown(second, [&presses] { ++presses; });
        QCOMPARE(launch.registry.shortcut(withoutDefault), std::optional(superShiftT));
        QCOMPARE(launch.registry.shortcut(withDefault), std::nullopt);
        QCOMPARE(stored(withDefault), QString());
        launch.backend->press(superShiftT);
        QCOMPARE(presses, 1);
    }

    // Preferences that cannot be written: the defaults and what is recorded
    // still hold for this session.
    void unwritablePreferencesKeepTheShortcutsOfTheSession_data() {
        QTest::addColumn<BrokenPreferences::Fault>("fault");
        QTest::newRow("Zelto.conf is a directory") << BrokenPreferences::Fault::fileIsADirectory;
        QTest::newRow("the folder cannot be made") << BrokenPreferences::Fault::folderCannotBeMade;
        QTest::newRow("a read-only folder at the first start")
            << BrokenPreferences::Fault::readOnlyFolder;
        QTest::newRow("a read-only file") << BrokenPreferences::Fault::readOnlyFile;
    }

    void unwritablePreferencesKeepTheShortcutsOfTheSession() {
        QFETCH(BrokenPreferences::Fault, fault);
        TestEnvironment environment;
        BrokenPreferences broken(environment, fault);
        if (!broken.holds()) {
            QSKIP("this user writes read-only files");
        }
        Launch launch;
        QSignalSpy told(&launch.registry, &ShortcutRegistry::storageFailed);
        int presses = 0;
        launch.registry.onKeyDown(withDefault, [&presses] { ++presses; });
        launch.registry.onKeyDown(withoutDefault, [&presses] { ++presses; });
        QCOMPARE(launch.registry.shortcut(withDefault), std::optional(superShiftT));
        QVERIFY(!launch.registry.isStored(withDefault));
        QVERIFY(launch.registry.isStored(withoutDefault));
        QCOMPARE(launch.backend->binding(withDefault.rawValue()), std::optional(superShiftT));
        launch.backend->press(superShiftT);
        QCOMPARE(presses, 1);

        launch.registry.setShortcut(ctrlAltK, withoutDefault);
        QCOMPARE(launch.registry.shortcut(withoutDefault), std::optional(ctrlAltK));
        launch.backend->press(ctrlAltK);
        QCOMPARE(presses, 2);
        launch.registry.setShortcut(std::nullopt, withDefault);
        QCOMPARE(launch.registry.shortcut(withDefault), std::nullopt);
        QCOMPARE(launch.backend->binding(withDefault.rawValue()), std::nullopt);
        QVERIFY(!launch.registry.isStored(withoutDefault));

        // Said once, naming the file's folder, however often it fails.
        QCOMPARE(told.count(), 1);
        const QString message = told.first().first().toString();
        QVERIFY2(message.contains(QFileInfo(broken.path()).absolutePath()), qPrintable(message));
    }

    void recordedAndClearedSurviveRelaunch_data() {
        QTest::addColumn<bool>("clear");
        QTest::newRow("recorded") << false;
        QTest::newRow("cleared, although the name has a default") << true;
    }

    void recordedAndClearedSurviveRelaunch() {
        QFETCH(bool, clear);
        TestEnvironment environment;
        const std::optional<KeyboardShortcut> chosen =
            clear ? std::nullopt : std::optional(ctrlAltK);
        {
            Launch first;
            QCOMPARE(first.registry.shortcut(withDefault), std::optional(superShiftT));
            first.registry.setShortcut(chosen, withDefault);
            QCOMPARE(first.registry.shortcut(withDefault), chosen);
        }
        for (int launchNumber = 2; launchNumber <= 3; ++launchNumber) {
            Launch later;
            QCOMPARE(later.registry.shortcut(withDefault), chosen);
        }
    }

    void handlersRunForTheCurrentShortcut() {
        TestEnvironment environment;
        Launch launch;
        int first = 0;
        int second = 0;
        launch.registry.onKeyDown(withDefault, [&first] { ++first; });
        launch.registry.onKeyDown(withDefault, [&second] { ++second; });
        QCOMPARE(launch.backend->binding(withDefault.rawValue()), std::optional(superShiftT));

        launch.backend->press(superShiftT);
        QCOMPARE(first, 1);
        QCOMPARE(second, 1);
        launch.backend->press(ctrlAltK);
        QCOMPARE(first, 1);

        // A new shortcut is in force at once; the old one is let go.
        launch.registry.setShortcut(ctrlAltK, withDefault);
        launch.backend->press(superShiftT);
        QCOMPARE(first, 1);
        launch.backend->press(ctrlAltK);
        QCOMPARE(first, 2);

        // Cleared: nothing is bound, the handlers stay for a later shortcut.
        launch.registry.setShortcut(std::nullopt, withDefault);
        QCOMPARE(launch.backend->binding(withDefault.rawValue()), std::nullopt);
        launch.registry.setShortcut(superShiftT, withDefault);
        launch.backend->press(superShiftT);
        QCOMPARE(first, 3);
    }

    void removeAllHandlersLetsEverythingGo() {
        TestEnvironment environment;
        Launch launch;
        int presses = 0;
        launch.registry.setShortcut(ctrlAltK, withoutDefault);
        launch.registry.onKeyDown(withDefault, [&presses] { ++presses; });
        launch.registry.onKeyDown(withoutDefault, [&presses] { ++presses; });
        QCOMPARE(launch.backend->boundNames().size(), 2);

        launch.registry.removeAllHandlers();
        QVERIFY(launch.backend->boundNames().isEmpty());
        launch.backend->press(superShiftT);
        launch.backend->press(ctrlAltK);
        QCOMPARE(presses, 0);
        // Shortcuts themselves are kept.
        QCOMPARE(launch.registry.shortcut(withoutDefault), std::optional(ctrlAltK));
    }

    // Names without handlers hold no system-wide combination.
    void onlyNamesWithHandlersAreBound() {
        TestEnvironment environment;
        Launch launch;
        launch.registry.setShortcut(ctrlAltK, withoutDefault);
        QCOMPARE(launch.registry.shortcut(withDefault), std::optional(superShiftT));
        QVERIFY(launch.backend->boundNames().isEmpty());
    }

    void disableAndEnable_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("runs");

        QTest::newRow("disabled") << QStringList{"disable"} << false;
        QTest::newRow("enabled again") << QStringList{"disable", "enable"} << true;
        QTest::newRow("enable without disable") << QStringList{"enable"} << true;
        QTest::newRow("enable twice") << QStringList{"disable", "enable", "enable"} << true;
        QTest::newRow("disabled twice, one enable restores")
            << QStringList{"disable", "disable", "enable"} << true;
        QTest::newRow("disable after enable") << QStringList{"enable", "disable"} << false;
    }

    void disableAndEnable() {
        QFETCH(QStringList, steps);
        QFETCH(bool, runs);
        TestEnvironment environment;
        Launch launch;
        int presses = 0;
        int otherPresses = 0;
        launch.registry.onKeyDown(withDefault, [&presses] { ++presses; });
        launch.registry.setShortcut(ctrlAltK, withoutDefault);
        launch.registry.onKeyDown(withoutDefault, [&otherPresses] { ++otherPresses; });

        for (const QString& step : steps) {
            if (step == QLatin1String("disable")) {
                launch.registry.disable({withDefault});
            } else {
                launch.registry.enable({withDefault});
            }
        }
        QCOMPARE(launch.registry.isEnabled(withDefault), runs);
        launch.backend->press(superShiftT);
        QCOMPARE(presses, runs ? 1 : 0);
        // Other names are untouched, and the handler stays installed.
        launch.backend->press(ctrlAltK);
        QCOMPARE(otherPresses, 1);
        QCOMPARE(launch.backend->binding(withDefault.rawValue()), std::optional(superShiftT));
    }

    void status() {
        TestEnvironment environment;
        Launch launch;
        QCOMPARE(launch.registry.status(withDefault), ShortcutRegistry::Status::inactive);

        QSignalSpy changes(&launch.registry, &ShortcutRegistry::statusChanged);
        launch.registry.onKeyDown(withDefault, [] {});
        QCOMPARE(launch.registry.status(withDefault), ShortcutRegistry::Status::active);
        QVERIFY(changes.contains(QVariantList{withDefault.rawValue()}));

        launch.backend->takeByOtherProgram(ctrlAltK);
        launch.registry.setShortcut(ctrlAltK, withDefault);
        QCOMPARE(launch.registry.status(withDefault), ShortcutRegistry::Status::taken);

        launch.registry.setShortcut(std::nullopt, withDefault);
        QCOMPARE(launch.registry.status(withDefault), ShortcutRegistry::Status::inactive);

        launch.backend->setAvailable(false);
        QCOMPARE(launch.registry.status(withDefault), ShortcutRegistry::Status::unsupported);
    }

    // The application may bind before it picks the desktop's backend.
    void bindingsMoveToANewBackend() {
        TestEnvironment environment;
        ShortcutRegistry registry;
        int presses = 0;
        registry.onKeyDown(withDefault, [&presses] { ++presses; });
        QCOMPARE(registry.status(withDefault), ShortcutRegistry::Status::unsupported);

        auto first = std::make_shared<FakeShortcutBackend>();
        registry.setBackend(first);
        QCOMPARE(first->binding(withDefault.rawValue()), std::optional(superShiftT));
        auto second = std::make_shared<FakeShortcutBackend>();
        registry.setBackend(second);
        QVERIFY(first->boundNames().isEmpty());
        first->press(superShiftT);
        QCOMPARE(presses, 0);
        second->press(superShiftT);
        QCOMPARE(presses, 1);
    }

    // The menu writes what follows the tab in its shortcut column: the
    // registry's display text, as the palette and the recorder show it.
    void menuItemShowsTheCurrentShortcut() {
        TestEnvironment environment;
        Launch launch;
        launch.registry.onKeyDown(withDefault, [] {});
        launch.registry.onKeyDown(withoutDefault, [] {});
        QAction item(QStringLiteral("截图翻译"));
        launch.registry.showShortcut(withDefault, &item);
        QCOMPARE(item.text(), QStringLiteral("截图翻译\tShift+Super+T"));
        // A hint only: the desktop delivers the press, not the item.
        QVERIFY(item.shortcut().isEmpty());

        // Shown again after a change, the title stays and the hint follows.
        const KeyboardShortcut recorded(Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
        launch.registry.setShortcut(recorded, withDefault);
        launch.registry.showShortcut(withDefault, &item);
        QCOMPARE(item.text(), QStringLiteral("截图翻译\tCtrl+Alt+O"));
        launch.registry.setShortcut(std::nullopt, withDefault);
        launch.registry.showShortcut(withDefault, &item);
        QCOMPARE(item.text(), QStringLiteral("截图翻译"));
        QAction other(QStringLiteral("截图 OCR"));
        launch.registry.showShortcut(withoutDefault, &other);
        QCOMPARE(other.text(), QStringLiteral("截图 OCR"));
        QVERIFY(other.shortcut().isEmpty());
    }
};

QTEST_MAIN(TestShortcutRegistry)
#include "tst_shortcutregistry.moc"
