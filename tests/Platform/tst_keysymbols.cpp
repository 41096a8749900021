#include "Platform/GlobalShortcuts/KeySymbols.h"

#include <QTest>

class TestKeySymbols : public QObject {
    Q_OBJECT

private slots:
    void keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<uint>("keysym");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("keypad");

        QTest::newRow("letter") << int(Qt::Key_T) << 0x74u << "t" << false;
        QTest::newRow("digit") << int(Qt::Key_7) << 0x37u << "7" << false;
        QTest::newRow("space") << int(Qt::Key_Space) << 0x20u << "space" << false;
        QTest::newRow("comma") << int(Qt::Key_Comma) << 0x2cu << "comma" << false;
        QTest::newRow("slash") << int(Qt::Key_Slash) << 0x2fu << "slash" << false;
        QTest::newRow("colon") << int(Qt::Key_Colon) << 0x3au << "colon" << false;
        QTest::newRow("at") << int(Qt::Key_At) << 0x40u << "at" << false;
        QTest::newRow("bracket left")
            << int(Qt::Key_BracketLeft) << 0x5bu << "bracketleft" << false;
        QTest::newRow("grave") << int(Qt::Key_QuoteLeft) << 0x60u << "grave" << false;
        QTest::newRow("brace left") << int(Qt::Key_BraceLeft) << 0x7bu << "braceleft" << false;
        QTest::newRow("tilde") << int(Qt::Key_AsciiTilde) << 0x7eu << "asciitilde" << false;
        QTest::newRow("F1") << int(Qt::Key_F1) << 0xffbeu << "F1" << false;
        QTest::newRow("F12") << int(Qt::Key_F12) << 0xffc9u << "F12" << false;
        QTest::newRow("escape") << int(Qt::Key_Escape) << 0xff1bu << "Escape" << false;
        QTest::newRow("page down") << int(Qt::Key_PageDown) << 0xff56u << "Next" << false;
        QTest::newRow("latin-1 capital") << int(Qt::Key_Adiaeresis) << 0xe4u << "" << false;
        QTest::newRow("unknown") << int(Qt::Key_unknown) << 0u << "" << false;
        QTest::newRow("media key") << int(Qt::Key_VolumeUp) << 0u << "" << false;
        QTest::newRow("keypad digit") << int(Qt::Key_1) << 0xffb1u << "KP_1" << true;
        QTest::newRow("keypad plus") << int(Qt::Key_Plus) << 0xffabu << "KP_Add" << true;
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << 0xff8du << "KP_Enter" << true;
        QTest::newRow("no such keypad key") << int(Qt::Key_T) << 0u << "" << true;
    }

    void keys() {
        QFETCH(int, key);
        QFETCH(uint, keysym);
        QFETCH(QString, name);
        QFETCH(bool, keypad);
        QCOMPARE(uint(KeySymbols::keysym(key, keypad)), keysym);
        QCOMPARE(KeySymbols::keysymName(key, keypad), name);
    }
};

QTEST_GUILESS_MAIN(TestKeySymbols)
#include "tst_keysymbols.moc"
