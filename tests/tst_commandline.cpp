#include "CommandLine.h"

#include <QTest>

Q_DECLARE_METATYPE(CommandLine::Request::Kind)

using Kind = CommandLine::Request::Kind;

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void parse_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("action");

        QTest::newRow("nothing") << QStringList{} << Kind::launch << "";
        QTest::newRow("Qt's own options are Qt's")
            << QStringList{"-platform", "offscreen"} << Kind::launch << "";
        QTest::newRow("--run NAME")
            << QStringList{"--run", "captureTranslate"} << Kind::run << "captureTranslate";
        QTest::newRow("--run=NAME")
            << QStringList{"--run=commandPalette"} << Kind::run << "commandPalette";
        QTest::newRow("beside Qt's options")
            << QStringList{"-platform", "xcb", "--run", "clipboardOCR"} << Kind::run
            << "clipboardOCR";
        QTest::newRow("the registry's full name is not a case name")
            << QStringList{"--run", "zelto.captureTranslate"} << Kind::invalid << "";
        QTest::newRow("names are case-sensitive")
            << QStringList{"--run", "capturetranslate"} << Kind::invalid << "";
        QTest::newRow("an unknown name")
            << QStringList{"--run", "translate"} << Kind::invalid << "";
        QTest::newRow("no name") << QStringList{"--run"} << Kind::invalid << "";
        QTest::newRow("--help") << QStringList{"--help"} << Kind::help << "";
        QTest::newRow("-h, whatever follows")
            << QStringList{"-h", "--run", "nope"} << Kind::help << "";
    }

    void parse() {
        QFETCH(QStringList, arguments);
        QFETCH(Kind, kind);
        QFETCH(QString, action);
        const CommandLine::Request request = CommandLine::parse(arguments);
        QCOMPARE(request.kind, kind);
        QCOMPARE(request.shortcut ? ZeShortcuts::caseName(*request.shortcut) : QString(), action);
        if (kind == Kind::invalid || kind == Kind::help) {
            // A mistake, like the help, lists every name with its title.
            for (const ZeShortcut shortcut : ZeShortcuts::allCases()) {
                QVERIFY2(request.text.contains(ZeShortcuts::caseName(shortcut) + QLatin1Char(' ')),
                         qPrintable(ZeShortcuts::caseName(shortcut)));
                QVERIFY(request.text.contains(ZeShortcuts::title(shortcut)));
            }
        }
        if (kind == Kind::invalid && arguments.size() > 1) {
            QVERIFY(request.text.contains(arguments.at(1)));
        }
    }

    // Every name the help lists is one --run takes.
    void everyListedNameRuns() {
        for (const ZeShortcut shortcut : ZeShortcuts::allCases()) {
            const auto request =
                CommandLine::parse({QStringLiteral("--run"), ZeShortcuts::caseName(shortcut)});
            QCOMPARE(request.kind, Kind::run);
            QCOMPARE(request.shortcut, std::optional(shortcut));
        }
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
