#include "Core/Hotkey/ZeShortcut.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

Q_DECLARE_METATYPE(ZeShortcut)

class TestZeShortcut : public QObject {
    Q_OBJECT

private slots:
    // The registry names are preference keys: a changed one loses what the
    // user recorded.
    void casesInOrder_data() {
        QTest::addColumn<ZeShortcut>("shortcut");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");

        QTest::newRow("1") << ZeShortcut::captureOCR << "截图 OCR"
                           << "zelto.captureOCR";
        QTest::newRow("2") << ZeShortcut::captureTranslate << "截图翻译"
                           << "zelto.captureTranslate";
        QTest::newRow("3") << ZeShortcut::askWhatIsThis << "截图问 AI"
                           << "zelto.askWhatIsThis";
        QTest::newRow("4") << ZeShortcut::directAskAI << "AskFlow"
                           << "zelto.directAskAI";
        QTest::newRow("5") << ZeShortcut::inputTranslate << "输入翻译"
                           << "zelto.inputTranslate";
        QTest::newRow("6") << ZeShortcut::selectionTranslate << "划词翻译"
                           << "zelto.selectionTranslate";
        QTest::newRow("7") << ZeShortcut::silentSelectionTranslate << "静默划词翻译"
                           << "zelto.silentSelectionTranslate";
        QTest::newRow("8") << ZeShortcut::silentInputTranslate << "替换选中文字"
                           << "zelto.silentInputTranslate";
        QTest::newRow("9") << ZeShortcut::silentCaptureOCR << "静默截图 OCR"
                           << "zelto.silentCaptureOCR";
        QTest::newRow("10") << ZeShortcut::clipboardOCR << "剪贴板 OCR"
                            << "zelto.clipboardOCR";
        QTest::newRow("11") << ZeShortcut::clipboardTranslate << "剪贴板翻译"
                            << "zelto.clipboardTranslate";
        QTest::newRow("12") << ZeShortcut::showResultWindow << "显示上次结果"
                            << "zelto.showResultWindow";
        QTest::newRow("13") << ZeShortcut::commandPalette << "命令面板"
                            << "zelto.commandPalette";
    }

    void casesInOrder() {
        QFETCH(ZeShortcut, shortcut);
        QFETCH(QString, title);
        QFETCH(QString, name);
        const int position = QString::fromLatin1(QTest::currentDataTag()).toInt() - 1;
        QCOMPARE(ZeShortcuts::allCases().size(), 13);
        QCOMPARE(ZeShortcuts::allCases().at(position), shortcut);
        QCOMPARE(ZeShortcuts::title(shortcut), title);
        QCOMPARE(ZeShortcuts::id(shortcut), title);
        QCOMPARE(ZeShortcuts::name(shortcut).rawValue(), name);
        QCOMPARE(ZeShortcuts::allNames().at(position).rawValue(), name);
    }

    void onlyThreeDefaults() {
        const KeyboardShortcut superShiftT(Qt::Key_T, Qt::MetaModifier | Qt::ShiftModifier);
        const KeyboardShortcut superShiftS(Qt::Key_S, Qt::MetaModifier | Qt::ShiftModifier);
        const KeyboardShortcut superShiftW(Qt::Key_W, Qt::MetaModifier | Qt::ShiftModifier);
        for (const ZeShortcut shortcut : ZeShortcuts::allCases()) {
            const auto& fallback = ZeShortcuts::name(shortcut).defaultShortcut();
            switch (shortcut) {
            case ZeShortcut::captureTranslate:
                QCOMPARE(fallback, std::optional(superShiftT));
                break;
            case ZeShortcut::askWhatIsThis:
                QCOMPARE(fallback, std::optional(superShiftS));
                break;
            case ZeShortcut::directAskAI:
                QCOMPARE(fallback, std::optional(superShiftW));
                break;
            default:
                QVERIFY2(!fallback.has_value(), qPrintable(ZeShortcuts::title(shortcut)));
            }
        }
    }

    // The README writes every shortcut the way the application shows it
    // (the tray menu, the palette, the recorder), and names the defaults.
    void readmeWritesShortcutsAsTheApplicationShows() {
        QFile file(QStringLiteral(ZELTO_TEST_SOURCE_DIR "/../README.md"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString readme = QString::fromUtf8(file.readAll());
        const QRegularExpression combination(QStringLiteral(
            R"(\b(?:(?:Ctrl|Alt|Shift|Super|Meta)\+)+(?:[A-Z0-9]\b|F[0-9]+\b|Space\b|,))"));
        const QHash<QString, Qt::KeyboardModifier> modifiers{
            {QStringLiteral("Ctrl"), Qt::ControlModifier},
            {QStringLiteral("Alt"), Qt::AltModifier},
            {QStringLiteral("Shift"), Qt::ShiftModifier},
            {QStringLiteral("Super"), Qt::MetaModifier},
            {QStringLiteral("Meta"), Qt::MetaModifier},
        };
        int found = 0;
        for (const QRegularExpressionMatch& match : combination.globalMatch(readme)) {
            const QString written = match.captured();
            QStringList parts = written.split(QLatin1Char('+'));
            const QString key = parts.takeLast();
            Qt::KeyboardModifiers held;
            for (const QString& part : std::as_const(parts)) {
                held |= modifiers.value(part);
            }
            const QKeySequence keySequence =
                QKeySequence::fromString(key, QKeySequence::PortableText);
            QCOMPARE(keySequence.count(), 1);
            QCOMPARE(KeyboardShortcut(keySequence[0].key(), held).displayText(), written);
            ++found;
        }
        for (const ZeShortcut shortcut : ZeShortcuts::allCases()) {
            if (const auto& fallback = ZeShortcuts::name(shortcut).defaultShortcut()) {
                QVERIFY2(readme.contains(fallback->displayText()),
                         qPrintable(fallback->displayText()));
            }
        }
        QVERIFY(found >= 3);
    }
};

QTEST_GUILESS_MAIN(TestZeShortcut)
#include "tst_zeshortcut.moc"
