#include "Features/History/HistoryViewModel.h"

#include "Features/History/HistoryStore.h"
#include "support/FakeDesktop.h"
#include "support/TestEnvironment.h"
#include "support/ToastProbe.h"

#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(ZEIcon)

namespace {

// A store in the test's own folder; the store's default folder goes there too.
struct Fixture {
    TestEnvironment environment;
    std::unique_ptr<HistoryStore> store;

    Fixture() {
        environment.setVariable(QStringLiteral("XDG_STATE_HOME"),
                                environment.path(QStringLiteral("state")));
        store = std::make_unique<HistoryStore>(path());
    }
    QString path() const { return environment.path(QStringLiteral("history.json")); }
};

QStringList sources(const QList<HistoryRecord>& records) {
    QStringList result;
    for (const HistoryRecord& record : records) {
        result.append(record.sourceText);
    }
    return result;
}

} // namespace

class TestHistoryViewModel : public QObject {
    Q_OBJECT

private slots:
    void listsMatchingRecordsNewestFirst() {
        Fixture fixture;
        HistoryStore& store = *fixture.store;
        store.save(QStringLiteral("Good morning"), QStringLiteral("早上好"),
                   QStringLiteral("capture-translation"));
        store.save(QStringLiteral("第二条"), std::nullopt, QStringLiteral("capture-ocr"));
        store.save(QStringLiteral("Evening MORNING star"), QStringLiteral("晨星"),
                   QStringLiteral("direct-ai"));
        HistoryViewModel model(store);

        QCOMPARE(sources(model.filtered()),
                 QStringList({"Evening MORNING star", "第二条", "Good morning"}));
        model.setSearchText(QStringLiteral("morning"));
        QCOMPARE(sources(model.filtered()), QStringList({"Evening MORNING star", "Good morning"}));
        // Results are searched too.
        model.setSearchText(QStringLiteral("早上"));
        QCOMPARE(sources(model.filtered()), QStringList({"Good morning"}));
        model.setSearchText(QStringLiteral("   "));
        QCOMPARE(model.filtered().size(), 3);
    }

    void emptyStateTitle_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("title");
        QTest::newRow("no search") << "" << QStringLiteral("还没有历史记录");
        QTest::newRow("a search") << "x" << QStringLiteral("没有匹配的记录");
        QTest::newRow("spaces count as typed") << "  " << QStringLiteral("没有匹配的记录");
    }

    void emptyStateTitle() {
        QFETCH(QString, search);
        QFETCH(QString, title);
        Fixture fixture;
        HistoryStore& store = *fixture.store;
        HistoryViewModel model(store);
        model.setSearchText(search);
        QCOMPARE(model.emptyStateTitle(), title);
    }

    void copy_data() {
        QTest::addColumn<std::optional<QString>>("result");
        QTest::addColumn<QString>("copied");
        QTest::newRow("the result") << std::optional(QStringLiteral("结果")) << "结果";
        QTest::newRow("an empty result") << std::optional(QString()) << "";
        QTest::newRow("no result: the source") << std::optional<QString>() << "原文";
    }

    void copy() {
        QFETCH(std::optional<QString>, result);
        QFETCH(QString, copied);
        Fixture fixture;
        HistoryStore& store = *fixture.store;
        FakeDesktop desktop;
        ToastProbe toasts;
        store.save(QStringLiteral("原文"), result, QStringLiteral("capture-ocr"));
        HistoryViewModel model(store);
        desktop.pasteboard().setForeignText(QStringLiteral("before"));
        model.copy(store.records().first());
        QCOMPARE(desktop.pasteboard().text(), std::optional(copied));
        QVERIFY(desktop.pasteboard().heldByThisProcess());
        QCOMPARE(toasts.message(), std::optional(QStringLiteral("内容已复制")));
        QCOMPARE(toasts.icon(),
                 std::optional(ZEIcons::fromSystemSymbol(QStringLiteral("checkmark"))));
    }

    void removeDeletesFromTheStoreAndTheFile() {
        Fixture fixture;
        const QString path = fixture.path();
        HistoryStore& store = *fixture.store;
        store.save(QStringLiteral("keep"), std::nullopt, QStringLiteral("capture-ocr"));
        store.save(QStringLiteral("drop"), std::nullopt, QStringLiteral("capture-ocr"));
        HistoryViewModel model(store);
        QSignalSpy changes(&model, &HistoryViewModel::filteredChanged);

        model.remove(store.records().first().id);
        QCOMPARE(sources(model.filtered()), QStringList({"keep"}));
        QCOMPARE(changes.count(), 1);
        HistoryStore reloaded(path);
        QCOMPARE(sources(reloaded.records()), QStringList({"keep"}));
    }

    void followsTheStore() {
        Fixture fixture;
        HistoryStore& store = *fixture.store;
        HistoryViewModel model(store);
        QSignalSpy changes(&model, &HistoryViewModel::filteredChanged);
        store.save(QStringLiteral("new"), std::nullopt, QStringLiteral("input-translation"));
        store.updateLatestResult(QStringLiteral("new"), QStringLiteral("新"));
        QCOMPARE(changes.count(), 2);
        QCOMPARE(model.filtered().first().resultText, std::optional(QStringLiteral("新")));
    }

    void typeLabelAndIcon_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("label");
        QTest::addColumn<ZEIcon>("icon");

        QTest::newRow("capture-ocr") << "capture-ocr"
                                     << "OCR" << ZEIcon::scanText;
        QTest::newRow("capture-translation") << "capture-translation"
                                             << "翻译" << ZEIcon::languages;
        QTest::newRow("capture-ai") << "capture-ai"
                                    << "AI" << ZEIcon::messageQuestion;
        QTest::newRow("clipboard-translation") << "clipboard-translation"
                                               << "翻译" << ZEIcon::languages;
        QTest::newRow("selection-translation") << "selection-translation"
                                               << "翻译" << ZEIcon::languages;
        QTest::newRow("selection-replace") << "selection-replace"
                                           << "替换" << ZEIcon::languages;
        QTest::newRow("input-translation") << "input-translation"
                                           << "翻译" << ZEIcon::languages;
        QTest::newRow("direct-ai") << "direct-ai"
                                   << "AI" << ZEIcon::messageQuestion;
        QTest::newRow("unknown") << "something"
                                 << "翻译" << ZEIcon::languages;
        // Substring tests, the first match winning, case-sensitive.
        QTest::newRow("ai before ocr") << "ocr-ai"
                                       << "AI" << ZEIcon::messageQuestion;
        QTest::newRow("upper case") << "CAPTURE-OCR"
                                    << "翻译" << ZEIcon::languages;
    }

    void typeLabelAndIcon() {
        QFETCH(QString, type);
        QFETCH(QString, label);
        QFETCH(ZEIcon, icon);
        QCOMPARE(HistoryViewModel::label(type), label);
        QCOMPARE(HistoryViewModel::icon(type), icon);
    }
};

QTEST_MAIN(TestHistoryViewModel)
#include "tst_historyviewmodel.moc"
