#include "Features/History/HistoryViewModel.h"

#include "Features/History/HistoryStore.h"
#include "Features/Result/ResultPanelWindow.h"
#include "support/FakeDesktop.h"
#include "support/FakeResultPresenter.h"
#include "support/TestEnvironment.h"
#include "support/ToastProbe.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(ZEIcon)

namespace {

constexpr int timeout = 10000;

// A store in a folder of the test's own (the store's default folder goes
// there too), and a result presenter of its own over fake model clients.
struct Fixture {
    TestEnvironment environment;
    std::unique_ptr<HistoryStore> store;
    std::unique_ptr<FakeResultPresenter> presenter;

    // The history file, when given, is there before the store reads it.
    explicit Fixture(const QByteArray& file = {},
                     const QString& fileName = QStringLiteral("history.json"))
        : fileName(fileName) {
        environment.setVariable(QStringLiteral("XDG_STATE_HOME"),
                                environment.path(QStringLiteral("state")));
        QDir().mkpath(folder());
        if (!file.isEmpty()) {
            QFile history(path());
            if (history.open(QIODevice::WriteOnly)) {
                history.write(file);
            }
        }
        store = std::make_unique<HistoryStore>(path());
        presenter = std::make_unique<FakeResultPresenter>(*store);
    }
    ~Fixture() { presenter.reset(); }
    QString folder() const { return environment.path(QStringLiteral("history")); }
    QString path() const { return QDir(folder()).filePath(fileName); }
    const QString fileName;

    std::unique_ptr<HistoryViewModel> model() const {
        return std::make_unique<HistoryViewModel>(*store, **presenter);
    }
};

QStringList sources(const QList<HistoryRecord>& records) {
    QStringList result;
    for (const HistoryRecord& record : records) {
        result.append(record.sourceText);
    }
    return result;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
        HistoryViewModel model(store, **fixture.presenter);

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

    void searchAndFilterCombine() {
        Fixture fixture;
        HistoryStore& store = *fixture.store;
        store.save(QStringLiteral("evening"), std::nullopt, QStringLiteral("direct-ai"));
        store.save(QStringLiteral("morning"), QStringLiteral("早上"),
                   QStringLiteral("capture-ocr"));
        store.save(QStringLiteral("morning fox"), std::nullopt, QStringLiteral("capture-ai"));
        const auto model = fixture.model();

        model->setSearchText(QStringLiteral("morning"));
        QVERIFY(model->selectFilter(QStringLiteral("ai")));
        QCOMPARE(sources(model->filtered()), QStringList({"morning fox"}));
        // A search of spaces hides nothing: only the filter counts.
        model->setSearchText(QStringLiteral("   "));
        QCOMPARE(sources(model->filtered()), QStringList({"morning fox", "evening"}));
        QVERIFY(model->selectFilter(QStringLiteral("ocr")));
        QCOMPARE(sources(model->filtered()), QStringList({"morning"}));
    }

    // The record types the program writes, and one it does not know.
    void filters_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("shownUnder");
        const auto row = [](const char* type, QStringList filters) {
            QTest::newRow(type) << QString::fromLatin1(type) << filters;
        };
        row("capture-ocr", {"all", "ocr"});
        row("capture-translation", {"all", "translation"});
        row("capture-ai", {"all", "ai"});
        row("clipboard-translation", {"all", "translation"});
        row("selection-translation", {"all", "translation"});
        row("selection-replace", {"all", "replace"});
        row("input-translation", {"all", "translation"});
        row("direct-ai", {"all", "ai"});
        row("from-the-future", {"all"});
    }

    void filters() {
        QFETCH(QString, type);
        QFETCH(QStringList, shownUnder);
        Fixture fixture;
        fixture.store->save(QStringLiteral("text"), std::nullopt, type);
        const auto model = fixture.model();
        QStringList shown;
        for (const HistoryViewModel::Filter& filter : HistoryViewModel::filters()) {
            model->selectFilter(filter.id);
            QCOMPARE(model->selectedType(), filter.id);
            if (!model->filtered().isEmpty()) {
                shown.append(filter.id);
            }
        }
        QCOMPARE(shown, shownUnder);
    }

    void selectFilter_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<bool>("forward");
        QTest::newRow("all to AI") << "all"
                                   << "ai" << true << true;
        QTest::newRow("AI back to all") << "ai"
                                        << "all" << true << false;
        QTest::newRow("OCR to replace") << "ocr"
                                        << "replace" << true << true;
        QTest::newRow("translation to OCR") << "translation"
                                            << "ocr" << true << false;
        // An identifier outside the bar counts as its first position.
        QTest::newRow("OCR to an unknown one") << "ocr"
                                               << "unknown" << true << false;
        // The chip already selected: nothing changes, nothing moves.
        QTest::newRow("AI again") << "ai"
                                  << "ai" << false << true;
    }

    void selectFilter() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, changes);
        QFETCH(bool, forward);
        Fixture fixture;
        const auto model = fixture.model();
        model->selectFilter(from);
        QSignalSpy selected(model.get(), &HistoryViewModel::selectedTypeChanged);
        QSignalSpy filtered(model.get(), &HistoryViewModel::filteredChanged);
        QCOMPARE(model->selectFilter(to), changes);
        QCOMPARE(model->selectedType(), to);
        QCOMPARE(model->movesForward(), forward);
        QCOMPARE(selected.count(), changes ? 1 : 0);
        QCOMPARE(filtered.count(), changes ? 1 : 0);
    }

    void emptyStateTitle_data() {
        QTest::addColumn<bool>("records");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("title");
        const QString none = QStringLiteral("还没有历史记录");
        const QString noMatch = QStringLiteral("没有匹配的记录");
        QTest::newRow("no records") << false << ""
                                    << "all" << none;
        QTest::newRow("no records, a search of spaces") << false << "  "
                                                        << "all" << none;
        QTest::newRow("no records, a search and a filter") << false << "x"
                                                           << "ai" << none;
        QTest::newRow("records, the filter matches none") << true << ""
                                                          << "ai" << noMatch;
        QTest::newRow("records, the search matches none") << true << "zebra"
                                                          << "all" << noMatch;
        QTest::newRow("records, spaces and a filter matching none") << true << "  "
                                                                    << "ai" << noMatch;
    }

    void emptyStateTitle() {
        QFETCH(bool, records);
        QFETCH(QString, search);
        QFETCH(QString, filter);
        QFETCH(QString, title);
        Fixture fixture;
        if (records) {
            fixture.store->save(QStringLiteral("fox"), std::nullopt, QStringLiteral("capture-ocr"));
        }
        const auto model = fixture.model();
        model->setSearchText(search);
        model->selectFilter(filter);
        QVERIFY(model->filtered().isEmpty());
        QCOMPARE(model->emptyStateTitle(), title);
    }

    void clearAllFollowsTheStoreNotTheView() {
        Fixture fixture;
        HistoryStore& store = *fixture.store;
        const auto model = fixture.model();
        QVERIFY(!model->canClearAll());
        model->requestClearAll();
        QVERIFY(!model->confirmsDeleteAll());

        QSignalSpy changes(model.get(), &HistoryViewModel::canClearAllChanged);
        store.save(QStringLiteral("fox"), std::nullopt, QStringLiteral("capture-ocr"));
        QVERIFY(model->canClearAll());
        // Nothing on show, but the store holds a record.
        model->selectFilter(QStringLiteral("ai"));
        QVERIFY(model->filtered().isEmpty());
        QVERIFY(model->canClearAll());
        store.save(QStringLiteral("dog"), std::nullopt, QStringLiteral("capture-ocr"));
        store.clear();
        QVERIFY(!model->canClearAll());
        QCOMPARE(changes.count(), 2);
    }

    void clearAllAsksFirstAndClearsEverything_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("清除") << true;
        QTest::newRow("取消") << false;
    }

    void clearAllAsksFirstAndClearsEverything() {
        QFETCH(bool, confirm);
        Fixture fixture;
        HistoryStore& store = *fixture.store;
        store.save(QStringLiteral("alpha"), std::nullopt, QStringLiteral("capture-ai"));
        store.save(QStringLiteral("beta"), QStringLiteral("贝塔"), QStringLiteral("capture-ocr"));
        store.save(QStringLiteral("gamma"), std::nullopt, QStringLiteral("selection-replace"));
        const auto model = fixture.model();
        // Only "alpha" is on show.
        model->setSearchText(QStringLiteral("al"));
        model->selectFilter(QStringLiteral("ai"));
        QCOMPARE(sources(model->filtered()), QStringList({"alpha"}));

        QSignalSpy asked(model.get(), &HistoryViewModel::confirmsDeleteAllChanged);
        model->requestClearAll();
        QVERIFY(model->confirmsDeleteAll());
        QCOMPARE(store.records().size(), 3);
        if (confirm) {
            model->confirmClearAll();
        } else {
            model->cancelClearAll();
        }
        QVERIFY(!model->confirmsDeleteAll());
        QCOMPARE(asked.count(), 2);
        QCOMPARE(store.records().size(), confirm ? 0 : 3);
        store.flush();
        HistoryStore reloaded(fixture.path());
        QCOMPARE(reloaded.records().size(), confirm ? 0 : 3);
    }

    void failedRewriteShowsTheToast_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<std::optional<QString>>("toast");
        QTest::newRow("delete, written") << "delete"
                                         << "none" << std::optional<QString>();
        QTest::newRow("delete, folder gone")
            << "delete"
            << "folder gone" << std::optional(QStringLiteral("历史记录未保存：文件夹不存在"));
        QTest::newRow("clear, folder gone")
            << "clear"
            << "folder gone" << std::optional(QStringLiteral("历史记录未保存：文件夹不存在"));
        QTest::newRow("delete, a folder in the file's place")
            << "delete"
            << "folder in place" << std::optional(QStringLiteral("历史记录未保存：路径是文件夹"));
        QTest::newRow("clear, the unreadable file cannot be kept")
            << "clear"
            << "unreadable file kept"
            << std::optional(QStringLiteral("历史记录未保存：旧文件无法另存"));
    }

    void failedRewriteShowsTheToast() {
        QFETCH(QString, operation);
        QFETCH(QString, breakage);
        QFETCH(std::optional<QString>, toast);
        // A file the store cannot read at start-up, for the last row.
        const bool keepsUnreadable = breakage == QStringLiteral("unreadable file kept");
        const QByteArray unreadable =
            keepsUnreadable ? QByteArrayLiteral("[{\"id\": 1}]") : QByteArray();
        // A name so long that no copy of the file can be named after it:
        // no write happens at all.
        Fixture fixture(unreadable, keepsUnreadable
                                        ? QString(245, QLatin1Char('h')) + QStringLiteral(".json")
                                        : QStringLiteral("history.json"));
        const QString path = fixture.path();
        HistoryStore& store = *fixture.store;
        if (!keepsUnreadable) {
            store.save(QStringLiteral("keep"), std::nullopt, QStringLiteral("capture-ocr"));
            store.save(QStringLiteral("drop"), std::nullopt, QStringLiteral("capture-ocr"));
            store.flush();
        }
        const auto model = fixture.model();
        if (breakage == QStringLiteral("folder gone")) {
            QVERIFY(QDir(fixture.folder()).removeRecursively());
            QFile blocker(fixture.folder());
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else if (breakage == QStringLiteral("folder in place")) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkpath(path));
        }
        ToastProbe toasts;
        if (operation == QStringLiteral("delete")) {
            model->remove(store.records().first().id);
            QCOMPARE(sources(store.records()), QStringList({"keep"}));
        } else {
            QCOMPARE(model->canClearAll(), !keepsUnreadable);
            model->confirmClearAll();
            QVERIFY(store.records().isEmpty());
        }
        // Told once the writer has tried.
        QTRY_COMPARE_WITH_TIMEOUT(toasts.message(), toast, timeout);
        store.flush();
        QCOMPARE(toasts.message(), toast);
        QCOMPARE(store.writeError(), toast);
        if (toast) {
            QCOMPARE(toasts.icon(), std::optional(ZEIcons::fromSystemSymbol(
                                        QStringLiteral("exclamationmark.triangle"))));
            QVERIFY2(toasts.messageFits(), qPrintable(*toast));
        }
        if (!unreadable.isEmpty()) {
            QCOMPARE(fileBytes(path), unreadable);
        }
    }

    void openShowsTheStoredTextsAndAsksNothing_data() {
        QTest::addColumn<std::optional<QString>>("result");
        QTest::addColumn<QString>("translation");
        QTest::newRow("a result") << std::optional(QStringLiteral("译文")) << "译文";
        QTest::newRow("an empty result") << std::optional(QString()) << "";
        QTest::newRow("no result") << std::optional<QString>() << "";
    }

    void openShowsTheStoredTextsAndAsksNothing() {
        QFETCH(std::optional<QString>, result);
        QFETCH(QString, translation);
        Fixture fixture;
        fixture.store->save(QStringLiteral("原文"), result, QStringLiteral("capture-translation"));
        const auto model = fixture.model();
        ResultWindowPresenter& presenter = **fixture.presenter;
        model->open(fixture.store->records().first());

        const std::shared_ptr<ResultPanelViewModel> shown = presenter.latestViewModel();
        QVERIFY(shown != nullptr);
        QCOMPARE(shown->originalText(), QStringLiteral("原文"));
        QCOMPARE(shown->translation(), translation);
        QVERIFY(presenter.panel() != nullptr && presenter.panel()->isVisible());
        QTest::qWait(50);
        QVERIFY(!shown->isTranslating());
        QCOMPARE(fixture.presenter->requestCount(), 0);
        // Showing it wrote nothing either.
        QCOMPARE(fixture.store->records().first().resultText, result);
    }

    // Two records with the same source: the older one is reopened.
    void reopenedRecordReceivesItsOwnResults_data() {
        QTest::addColumn<bool>("conversation");
        QTest::addColumn<QString>("written");
        QTest::newRow("a new translation") << false << QStringLiteral("你好");
        QTest::newRow("a conversation") << true << QStringLiteral("这是什么？\n一句问候");
    }

    void reopenedRecordReceivesItsOwnResults() {
        QFETCH(bool, conversation);
        QFETCH(QString, written);
        Fixture fixture;
        HistoryStore& store = *fixture.store;
        store.save(QStringLiteral("hello"), QStringLiteral("旧译文"),
                   QStringLiteral("capture-translation"));
        store.save(QStringLiteral("hello"), std::nullopt, QStringLiteral("clipboard-translation"));
        const QUuid older = store.records().at(1).id;
        const auto model = fixture.model();
        model->open(store.records().at(1));
        const std::shared_ptr<ResultPanelViewModel> shown = (**fixture.presenter).latestViewModel();
        QCOMPARE(shown->translation(), QStringLiteral("旧译文"));

        if (conversation) {
            fixture.presenter->assistant->enqueue(FakeModelClient::answer({"一句", "问候"}));
            shown->startConversation(AIAction::whatIsThis);
            QTRY_VERIFY_WITH_TIMEOUT(!shown->isAIStreaming(), timeout);
        } else {
            fixture.presenter->translator->enqueue(FakeModelClient::answer({"你", "好"}));
            shown->translate();
            QTRY_VERIFY_WITH_TIMEOUT(!shown->isTranslating(), timeout);
        }
        QCOMPARE(store.records().at(1).id, older);
        QCOMPARE(store.records().at(1).resultText, std::optional(written));
        QCOMPARE(store.records().at(0).resultText, std::optional<QString>());
        store.flush();
        HistoryStore reloaded(fixture.path());
        QCOMPARE(reloaded.records().at(1).resultText, std::optional(written));
        QCOMPARE(reloaded.records().at(0).resultText, std::optional<QString>());
    }

    void reopenedRecordDeletedMeanwhileWritesNowhere() {
        Fixture fixture;
        HistoryStore& store = *fixture.store;
        store.save(QStringLiteral("hello"), QStringLiteral("旧译文"),
                   QStringLiteral("capture-translation"));
        store.save(QStringLiteral("hello"), std::nullopt, QStringLiteral("clipboard-translation"));
        const auto model = fixture.model();
        const HistoryRecord older = store.records().at(1);
        model->open(older);
        model->remove(older.id);
        const std::shared_ptr<ResultPanelViewModel> shown = (**fixture.presenter).latestViewModel();
        fixture.presenter->translator->enqueue(FakeModelClient::answer({"你好"}));
        shown->translate();
        QTRY_VERIFY_WITH_TIMEOUT(!shown->isTranslating(), timeout);
        QCOMPARE(shown->translation(), QStringLiteral("你好"));
        QCOMPARE(store.records().size(), 1);
        QCOMPARE(store.records().first().resultText, std::optional<QString>());
    }

    void timestamp_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("en_US morning") << "en_US" << QTime(8, 30, 5) << "Jan 31, 2025 8:30 AM";
        QTest::newRow("en_US afternoon") << "en_US" << QTime(14, 5) << "Jan 31, 2025 2:05 PM";
        QTest::newRow("zh_CN") << "zh_CN" << QTime(8, 30, 5) << "2025年1月31日 08:30";
        QTest::newRow("zh_TW, a day period Qt cannot write")
            << "zh_TW" << QTime(8, 30) << "2025年1月31日 上午8:30";
        QTest::newRow("de_DE") << "de_DE" << QTime(8, 30) << "31. Jan. 2025 08:30";
        // The C locale's short time has seconds; a short time has none.
        QTest::newRow("C") << "C" << QTime(8, 30, 5) << "31 Jan 2025 08:30";
    }

    void timestamp() {
        QFETCH(QString, locale);
        QFETCH(QTime, time);
        QFETCH(QString, text);
        const QDateTime local(QDate(2025, 1, 31), time, Qt::LocalTime);
        // Records keep UTC; the text is in local time.
        QCOMPARE(HistoryViewModel::timestamp(local.toUTC(), QLocale(locale)), text);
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
        HistoryViewModel model(store, **fixture.presenter);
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
        HistoryViewModel model(store, **fixture.presenter);
        QSignalSpy changes(&model, &HistoryViewModel::filteredChanged);

        model.remove(store.records().first().id);
        QCOMPARE(sources(model.filtered()), QStringList({"keep"}));
        QCOMPARE(changes.count(), 1);
        store.flush();
        HistoryStore reloaded(path);
        QCOMPARE(sources(reloaded.records()), QStringList({"keep"}));
    }

    void followsTheStore() {
        Fixture fixture;
        HistoryStore& store = *fixture.store;
        HistoryViewModel model(store, **fixture.presenter);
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
