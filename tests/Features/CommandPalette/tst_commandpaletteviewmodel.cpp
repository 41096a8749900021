#include "Features/CommandPalette/CommandPaletteViewModel.h"

#include <QTest>

namespace {

// Items named after their ids, each noting into the log when it runs.
QList<CommandItem> items(QStringList& log) {
    const QList<std::pair<const char*, const char*>> rows{
        {"Capture OCR", "框选屏幕区域并识别文字"},
        {"截图翻译", "识别并立即流式翻译"},
        {"静默截图 OCR", "识别后直接复制并发送通知"},
        {"剪贴板 OCR", "识别剪贴板中的图片"},
        {"No subtitle", nullptr},
    };
    QList<CommandItem> result;
    for (const auto& [title, subtitle] : rows) {
        CommandItem item;
        item.id = QString::fromUtf8(title);
        item.title = QString::fromUtf8(title);
        if (subtitle) {
            item.subtitle = QString::fromUtf8(subtitle);
        }
        item.symbolName = QStringLiteral("viewfinder");
        item.action = [&log, id = item.id] {
            log.append(id);
        };
        result.append(item);
    }
    return result;
}

QStringList ids(const QList<CommandItem>& list) {
    QStringList result;
    for (const CommandItem& item : list) {
        result.append(item.id);
    }
    return result;
}

} // namespace

class TestCommandPaletteViewModel : public QObject {
    Q_OBJECT

private slots:
    void startsEmptyOnTheFirstRow() {
        QStringList log;
        CommandPaletteViewModel model(items(log), [] {});
        QCOMPARE(model.query(), QString());
        QCOMPARE(model.selectedIndex(), 0);
        QCOMPARE(model.filteredItems().size(), 5);
    }

    void filter_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");

        const QStringList all{"Capture OCR", "截图翻译", "静默截图 OCR", "剪贴板 OCR",
                              "No subtitle"};
        QTest::newRow("empty") << "" << all;
        QTest::newRow("blanks only") << " \n\t " << all;
        QTest::newRow("title, any case")
            << "ocr" << QStringList{"Capture OCR", "静默截图 OCR", "剪贴板 OCR"};
        QTest::newRow("trimmed") << "  剪贴板 \n" << QStringList{"剪贴板 OCR"};
        QTest::newRow("subtitle") << "通知" << QStringList{"静默截图 OCR"};
        QTest::newRow("title or subtitle") << "截图" << QStringList{"截图翻译", "静默截图 OCR"};
        QTest::newRow("inner blanks kept") << "capture  ocr" << QStringList();
        QTest::newRow("nothing") << "zzz" << QStringList();
    }
    void filter() {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        QStringList log;
        CommandPaletteViewModel model(items(log), [] {});
        model.setQuery(query);
        QCOMPARE(ids(model.filteredItems()), shown);
    }

    void moveSelection_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("selected");

        QTest::newRow("down") << "" << 0 << 1 << 1;
        QTest::newRow("up") << "" << 2 << -1 << 1;
        QTest::newRow("up at the top") << "" << 0 << -1 << 0;
        QTest::newRow("down at the bottom") << "" << 4 << 1 << 4;
        QTest::newRow("down past a narrowed list") << "ocr" << 2 << 1 << 2;
        QTest::newRow("nothing shown") << "zzz" << 3 << 1 << 0;
        QTest::newRow("nothing shown, up") << "zzz" << 3 << -1 << 0;
        QTest::newRow("from a negative index") << "" << -5 << 1 << 1;
    }
    void moveSelection() {
        QFETCH(QString, query);
        QFETCH(int, start);
        QFETCH(int, step);
        QFETCH(int, selected);
        QStringList log;
        CommandPaletteViewModel model(items(log), [] {});
        model.setSelectedIndex(start);
        model.setQuery(query);
        model.moveSelection(step);
        QCOMPARE(model.selectedIndex(), selected);
    }

    // The palette is dismissed first, then the command runs; a selection
    // beyond a narrowed list runs its last command; nothing shown runs
    // nothing and keeps the palette.
    void executeSelected_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QStringList>("log");

        QTest::newRow("first") << "" << 0 << QStringList{"dismiss", "Capture OCR"};
        QTest::newRow("third") << "" << 2 << QStringList{"dismiss", "静默截图 OCR"};
        QTest::newRow("filtered") << "剪贴板" << 0 << QStringList{"dismiss", "剪贴板 OCR"};
        QTest::newRow("beyond a narrowed list")
            << "截图" << 4 << QStringList{"dismiss", "静默截图 OCR"};
        QTest::newRow("nothing shown") << "zzz" << 0 << QStringList();
        QTest::newRow("a negative index: the first")
            << "" << -3 << QStringList{"dismiss", "Capture OCR"};
    }
    void executeSelected() {
        QFETCH(QString, query);
        QFETCH(int, selected);
        QFETCH(QStringList, log);
        QStringList ran;
        CommandPaletteViewModel model(items(ran), [&ran] { ran.append("dismiss"); });
        model.setSelectedIndex(selected);
        model.setQuery(query);
        model.executeSelected();
        QCOMPARE(ran, log);
    }

    // A click runs the clicked row, whichever is highlighted.
    void executeRow() {
        QStringList ran;
        CommandPaletteViewModel model(items(ran), [&ran] { ran.append("dismiss"); });
        model.setQuery(QStringLiteral("ocr"));
        model.setSelectedIndex(0);
        model.execute(2);
        QCOMPARE(ran, QStringList({"dismiss", "剪贴板 OCR"}));
        model.execute(3);
        QCOMPARE(ran.size(), 2);
    }
};

QTEST_MAIN(TestCommandPaletteViewModel)
#include "tst_commandpaletteviewmodel.moc"
