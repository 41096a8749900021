#include "Platform/GlobalShortcuts/KeyboardShortcut.h"

#include <QTest>

Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

class TestKeyboardShortcut : public QObject {
    Q_OBJECT

private slots:
    void displayText_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("text");

        QTest::newRow("super shift T")
            << int(Qt::Key_T) << Qt::KeyboardModifiers(Qt::MetaModifier | Qt::ShiftModifier)
            << "Shift+Super+T";
        QTest::newRow("all four in order")
            << int(Qt::Key_T)
            << Qt::KeyboardModifiers(Qt::MetaModifier | Qt::ShiftModifier | Qt::AltModifier |
                                     Qt::ControlModifier)
            << "Ctrl+Alt+Shift+Super+T";
        QTest::newRow("alt before super")
            << int(Qt::Key_K) << Qt::KeyboardModifiers(Qt::MetaModifier | Qt::AltModifier)
            << "Alt+Super+K";
        QTest::newRow("space by name")
            << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::MetaModifier | Qt::ShiftModifier)
            << "Shift+Super+Space";
        QTest::newRow("function key alone") << int(Qt::Key_F5) << Qt::KeyboardModifiers() << "F5";
        QTest::newRow("punctuation")
            << int(Qt::Key_Comma) << Qt::KeyboardModifiers(Qt::ControlModifier) << "Ctrl+,";
        QTest::newRow("keypad flag dropped off the keypad")
            << int(Qt::Key_D) << Qt::KeyboardModifiers(Qt::AltModifier | Qt::KeypadModifier)
            << "Alt+D";
        QTest::newRow("keypad digit")
            << int(Qt::Key_1)
            << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier)
            << "Ctrl+Alt+Num+1";
        QTest::newRow("keypad with Num Lock off")
            << int(Qt::Key_End)
            << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier)
            << "Ctrl+Alt+Num+1";
    }

    void displayText() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, text);
        QCOMPARE(KeyboardShortcut(Qt::Key(key), modifiers).displayText(), text);
    }

    // What is stored comes back as the same shortcut.
    void storedFormRoundTrips_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");

        QTest::newRow("super shift T")
            << int(Qt::Key_T) << Qt::KeyboardModifiers(Qt::MetaModifier | Qt::ShiftModifier);
        QTest::newRow("super alt space")
            << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::MetaModifier | Qt::AltModifier);
        QTest::newRow("ctrl plus")
            << int(Qt::Key_Plus) << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("F12") << int(Qt::Key_F12) << Qt::KeyboardModifiers();
        QTest::newRow("keypad digit")
            << int(Qt::Key_7) << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::KeypadModifier);
    }

    void storedFormRoundTrips() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        const KeyboardShortcut shortcut(Qt::Key(key), modifiers);
        const auto parsed = KeyboardShortcut::fromPortableText(shortcut.portableText());
        QVERIFY(parsed.has_value());
        QCOMPARE(parsed->key(), shortcut.key());
        QCOMPARE(parsed->modifiers(), shortcut.modifiers());
        QVERIFY(*parsed == shortcut);
    }

    void unusableStoredText_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("modifiers only") << "Meta+Shift";
        QTest::newRow("words") << "not a shortcut at all";
        QTest::newRow("two chords") << "Ctrl+A, Ctrl+B";
    }

    void unusableStoredText() {
        QFETCH(QString, text);
        QVERIFY(!KeyboardShortcut::fromPortableText(text).has_value());
    }

    void equalityGoesByKeyAndModifiers() {
        const KeyboardShortcut superShiftT(Qt::Key_T, Qt::MetaModifier | Qt::ShiftModifier);
        QVERIFY(superShiftT == KeyboardShortcut(Qt::Key_T, Qt::ShiftModifier | Qt::MetaModifier));
        QVERIFY(
            !(superShiftT == KeyboardShortcut(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier)));
        QVERIFY(
            !(superShiftT == KeyboardShortcut(Qt::Key_S, Qt::MetaModifier | Qt::ShiftModifier)));
        // A keypad key is one shortcut in either Num Lock state, and not the
        // main key of the same name.
        const Qt::KeyboardModifiers ctrlAltKeypad =
            Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier;
        QVERIFY(KeyboardShortcut(Qt::Key_End, ctrlAltKeypad) ==
                KeyboardShortcut(Qt::Key_1, ctrlAltKeypad));
        QVERIFY(!(KeyboardShortcut(Qt::Key_1, ctrlAltKeypad) ==
                  KeyboardShortcut(Qt::Key_1, Qt::ControlModifier | Qt::AltModifier)));
        const QSet<KeyboardShortcut> set{
            superShiftT, KeyboardShortcut(Qt::Key_T, Qt::MetaModifier | Qt::ShiftModifier)};
        QCOMPARE(set.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestKeyboardShortcut)
#include "tst_keyboardshortcut.moc"
