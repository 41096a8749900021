#include "Platform/GlobalShortcuts/KeySymbols.h"

#include <QTest>

class TestKeySymbols : public QObject {
    Q_OBJECT

private slots:
    void keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<uint>("keysym");
        QTest::addColumn<QString>("name");

        QTest::newRow("letter") << int(Qt::Key_T) << 0x74u << "t";
        QTest::newRow("digit") << int(Qt::Key_7) << 0x37u << "7";
        QTest::newRow("space") << int(Qt::Key_Space) << 0x20u << "space";
        QTest::newRow("comma") << int(Qt::Key_Comma) << 0x2cu << "comma";
        QTest::newRow("slash") << int(Qt::Key_Slash) << 0x2fu << "slash";
        QTest::newRow("colon") << int(Qt::Key_Colon) << 0x3au << "colon";
        QTest::newRow("at") << int(Qt::Key_At) << 0x40u << "at";
        QTest::newRow("bracket left") << int(Qt::Key_BracketLeft) << 0x5bu << "bracketleft";
        QTest::newRow("grave") << int(Qt::Key_QuoteLeft) << 0x60u << "grave";
        QTest::newRow("brace left") << int(Qt::Key_BraceLeft) << 0x7bu << "braceleft";
        QTest::newRow("tilde") << int(Qt::Key_AsciiTilde) << 0x7eu << "asciitilde";
        QTest::newRow("F1") << int(Qt::Key_F1) << 0xffbeu << "F1";
        QTest::newRow("F12") << int(Qt::Key_F12) << 0xffc9u << "F12";
        QTest::newRow("escape") << int(Qt::Key_Escape) << 0xff1bu << "Escape";
        QTest::newRow("page down") << int(Qt::Key_PageDown) << 0xff56u << "Next";
        QTest::newRow("latin-1 capital") << int(Qt::Key_Adiaeresis) << 0xe4u << "";
        QTest::newRow("unknown") << int(Qt::Key_unknown) << 0u << "";
    }

    void keys() {
        QFETCH(int, key);
        QFETCH(uint, keysym);
        QFETCH(QString, name);
        QCOMPARE(uint(KeySymbols::keysym(key)), keysym);
        QCOMPARE(KeySymbols::keysymName(key), name);
    }
};

QTEST_GUILESS_MAIN(TestKeySymbols)
#include "tst_keysymbols.moc"
