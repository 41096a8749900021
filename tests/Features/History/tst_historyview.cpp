#include "Features/History/HistoryView.h"

#include "Core/Theme/AppearanceManager.h"
#include "Core/Theme/ClampedText.h"
#include "Core/Theme/Surfaces.h"
#include "Core/Theme/ZEAnimatedIcon.h"
#include "Core/Theme/ZEButton.h"
#include "Core/Theme/ZEIconButton.h"
#include "Core/Theme/ZESelector.h"
#include "Core/Theme/ZEStatusPill.h"
#include "Features/History/HistoryCard.h"
#include "Features/History/HistoryCardList.h"
#include "Features/History/HistoryFilterTransition.h"
#include "Features/History/HistoryStore.h"
#include "Features/History/HistoryViewModel.h"
#include "Features/Result/ResultPanelWindow.h"
#include "support/FakeDesktop.h"
#include "support/FakeResultPresenter.h"
#include "support/FakeSystemAppearance.h"
#include "support/TestEnvironment.h"
#include "support/ToastProbe.h"
#include "support/WidgetRendering.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(ZEIcon)

namespace {

constexpr int timeout = 5000;
const QChar ellipsis(0x2026);

struct Sample {
    const char* type;
    const char* source;
    std::optional<QString> result;
};

// A history like a real one, newest first, an hour apart.
const QList<Sample> samples = {
    {"capture-translation",
     "The quick brown fox jumps over the lazy dog while the children watch from the garden, "
     "and the afternoon light falls across the long table where the old maps are spread out.",
     QStringLiteral(
         "敏捷的棕色狐狸跳过了懒狗，孩子们在花园里看着；午后的阳光洒在铺着旧地图的长桌上。")},
    {"capture-ocr", "季度收入同比增长 18%，主要得益于云服务的强劲需求以及两款新硬件产品的发布。",
     std::nullopt},
    {"direct-ai", "什么是向量数据库？",
     QStringLiteral("向量数据库是一种专门存储和检索高维向量的数据库，常用于语义搜索和推荐。")},
    {"selection-replace", "Please confirm the meeting time.", QStringLiteral("请确认会议时间。")},
    {"clipboard-translation", "Bonjour tout le monde", QStringLiteral("大家好")},
    {"capture-ai",
     "def fibonacci(n):\n    return n if n < 2 else fibonacci(n - 1) + fibonacci(n - 2)",
     QStringLiteral("这是什么？\n这是一个递归计算斐波那契数列的 Python 函数。")},
    {"input-translation", "天気がいいですね", QStringLiteral("今天天气真好啊")},
    {"selection-translation", "Release notes: fixed a crash when the clipboard was empty.",
     QString()},
    {"capture-ocr", "Invoice #2025-0117  Total: 1,280.00 EUR  Due: 15 Feb 2025", std::nullopt},
    {"capture-translation", "Kein Anschluss unter dieser Nummer.",
     QStringLiteral("您拨打的号码是空号。")},
};

QByteArray historyFile(int count) {
    const QDateTime newest(QDate(2025, 3, 14), QTime(16, 45), Qt::UTC);
    QJsonArray array;
    for (int i = 0; i < count; ++i) {
        const Sample& sample = samples.at(i % samples.size());
        QJsonObject object;
        object.insert(QStringLiteral("id"),
                      QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        object.insert(QStringLiteral("createdAt"), newest.addSecs(-3600 * i).toString(
                                                       QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
        object.insert(QStringLiteral("sourceText"), QString::fromUtf8(sample.source));
        if (sample.result) {
            object.insert(QStringLiteral("resultText"), *sample.result);
        }
        object.insert(QStringLiteral("recordType"), QString::fromLatin1(sample.type));
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// A shown history window over a store of its own; reopening goes to a
// presenter of the test's own.
struct Window {
    TestEnvironment environment;
    std::unique_ptr<HistoryStore> store;
    std::unique_ptr<FakeResultPresenter> presenter;
    std::unique_ptr<HistoryView> view;

    explicit Window(const QByteArray& file = {}, QSize size = QSize(800, 550)) {
        environment.setVariable(QStringLiteral("XDG_STATE_HOME"),
                                environment.path(QStringLiteral("state")));
        const QString path = environment.path(QStringLiteral("history.json"));
        if (!file.isEmpty()) {
            QFile out(path);
            if (out.open(QIODevice::WriteOnly)) {
                out.write(file);
            }
        }
        store = std::make_unique<HistoryStore>(path);
        presenter = std::make_unique<FakeResultPresenter>(*store);
        view = std::make_unique<HistoryView>(*store, **presenter);
        view->setWindowTitle(QStringLiteral("历史记录"));
        zeWindowBackground(view.get());
        view->resize(size);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get())) {
            qWarning("the history window was not exposed");
        }
        settle();
    }
    ~Window() {
        view.reset();
        presenter.reset();
    }

    ResultWindowPresenter& results() const { return **presenter; }
    // The cards on show, within sight.
    QList<HistoryCard*> cards() const { return view->shownCards(); }
    // The records listed, in sight or not.
    QStringList shownSources() const {
        QStringList sources;
        for (const HistoryRecord& record : view->cardList()->records()) {
            sources.append(record.sourceText);
        }
        return sources;
    }
    void settle() const {
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        QCoreApplication::processEvents();
    }
    void chooseFilter(const QString& id) const {
        for (qsizetype i = 0; i < HistoryViewModel::filters().size(); ++i) {
            if (HistoryViewModel::filters().at(i).id == id) {
                QTest::mouseClick(view->filterBar()->button(int(i)), Qt::LeftButton);
            }
        }
    }
};

// The cards on show cover the sight and no more than one card beyond it,
// each as high as its content asks, 7 apart.
void checkSight(const Window& window) {
    HistoryCardList* list = window.view->cardList();
    QScrollArea* area = window.view->recordList();
    const QList<HistoryCard*> shown = window.cards();
    QVERIFY(!shown.isEmpty());
    QVERIFY(shown.size() < 20);
    const int top = area->verticalScrollBar()->value();
    const int bottom = top + area->viewport()->height();
    QVERIFY(shown.first()->geometry().top() <= top ||
            shown.first()->record() == list->records().first());
    QVERIFY(shown.last()->geometry().bottom() >= bottom ||
            shown.last()->record() == list->records().last());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        HistoryCard* card = shown.at(i);
        QVERIFY(card->isVisible());
        QCOMPARE(card->height(), card->heightForWidth(card->width()));
        QCOMPARE(card->width(), area->viewport()->width() - 28);
        if (i > 0) {
            QCOMPARE(card->geometry().top(), shown.at(i - 1)->geometry().bottom() + 1 + 7);
        }
    }
}

QPushButton* confirmationButton(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text) {
            return qobject_cast<QPushButton*>(button);
        }
    }
    return nullptr;
}

} // namespace

class TestHistoryView : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScopedFakeAppearance> m_appearance;

private slots:
    void init() {
        m_appearance = std::make_unique<ScopedFakeAppearance>();
        AppearanceManager::apply(AppAppearanceMode::light);
    }
    void cleanup() { m_appearance.reset(); }

    void cardShowsTheRecord_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<std::optional<QString>>("result");
        QTest::addColumn<QString>("label");
        QTest::addColumn<ZEIcon>("icon");
        QTest::addColumn<bool>("resultLine");
        QTest::newRow("OCR, no result")
            << "capture-ocr" << std::optional<QString>() << "OCR" << ZEIcon::scanText << false;
        QTest::newRow("replace, a result")
            << "selection-replace" << std::optional(QStringLiteral("译文")) << "替换"
            << ZEIcon::languages << true;
        QTest::newRow("AI, an empty result")
            << "direct-ai" << std::optional(QString()) << "AI" << ZEIcon::messageQuestion << false;
    }

    void cardShowsTheRecord() {
        QFETCH(QString, type);
        QFETCH(std::optional<QString>, result);
        QFETCH(QString, label);
        QFETCH(ZEIcon, icon);
        QFETCH(bool, resultLine);
        Window window;
        window.store->save(QStringLiteral("原文"), result, type);
        window.settle();
        QCOMPARE(window.cards().size(), 1);
        HistoryCard* card = window.cards().first();
        QCOMPARE(card->typePill()->text(), label);
        QCOMPARE(card->typePill()->kind(), ZEStatusPill::Kind::neutral);
        QCOMPARE(card->typeIcon()->icon(), icon);
        QCOMPARE(card->timeLabel()->text(),
                 HistoryViewModel::timestamp(window.store->records().first().createdAt));
        // Drawn in ink3, as its token says (not in the button text colour a
        // label inside a button would take).
        QLabel* time = card->timeLabel();
        VERIFY_COLOR(time->palette().color(time->foregroundRole()),
                     Theme::color(Theme::ColorToken::ink3, time));
        QCOMPARE(card->sourceText()->shownLines(), QStringList({"原文"}));
        QCOMPARE(card->resultText()->isVisible(), resultLine);
        if (resultLine) {
            QCOMPARE(card->resultText()->shownLines(), QStringList({*result}));
        }
        QCOMPARE(card->copyButton()->accessibleName(), QStringLiteral("复制"));
        QCOMPARE(card->deleteButton()->accessibleName(), QStringLiteral("删除"));
    }

    void textIsElidedToTheCardsWidth() {
        Window window;
        const QString longText = QString::fromUtf8(samples.first().source).repeated(4);
        window.store->save(longText, longText, QStringLiteral("capture-translation"));
        window.settle();
        HistoryCard* card = window.cards().first();
        const auto check = [](ClampedText* text) {
            const QStringList lines = text->shownLines();
            QCOMPARE(lines.size(), 2);
            QCOMPARE(lines.join(QString()).count(ellipsis), 1);
            QVERIFY(lines.last().endsWith(ellipsis));
            const QFontMetricsF metrics(text->font());
            for (const QString& line : lines) {
                QVERIFY(metrics.horizontalAdvance(line) <= text->width() + 0.5);
            }
            // Nearly the whole width is used: the text is cut where the
            // card ends, not at some fixed width.
            QVERIFY(metrics.horizontalAdvance(lines.first()) > text->width() * 0.8);
        };
        check(card->sourceText());
        check(card->resultText());
        const qsizetype narrow = card->sourceText()->shownLines().join(QString()).size();

        window.view->resize(1200, 550);
        window.settle();
        check(card->sourceText());
        QVERIFY(card->sourceText()->shownLines().join(QString()).size() > narrow);
    }

    void onlyCardsInSightAreShown() {
        Window window(historyFile(60));
        HistoryCardList* list = window.view->cardList();
        QScrollArea* area = window.view->recordList();
        QCOMPARE(list->records().size(), 60);
        checkSight(window);
        const QList<HistoryCard*> atTop = window.cards();
        QCOMPARE(atTop.first()->geometry().top(), 10);
        QCOMPARE(atTop.first()->record(), list->records().first());

        // Scrolled to the end: the last records get cards, the first ones
        // are hidden.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        checkSight(window);
        const QList<HistoryCard*> atEnd = window.cards();
        QCOMPARE(atEnd.last()->record(), list->records().last());
        QCOMPARE(atEnd.last()->geometry().bottom() + 1 + 10, list->height());
        QVERIFY(!atTop.first()->isVisible());

        // A filter shortens the list; the cards follow.
        window.chooseFilter(QStringLiteral("ocr"));
        QCOMPARE(list->records().size(), 12);
        checkSight(window);
        for (HistoryCard* card : window.cards()) {
            QCOMPARE(card->record().recordType, QStringLiteral("capture-ocr"));
        }
    }

    void wholeCardOpensTheRecord() {
        Window window;
        FakeDesktop desktop;
        window.store->save(QStringLiteral("原文"), QStringLiteral("译文"),
                           QStringLiteral("capture-translation"));
        window.settle();
        HistoryCard* card = window.cards().first();

        // The copy and delete buttons keep their clicks.
        QTest::mouseClick(card->copyButton(), Qt::LeftButton);
        QCOMPARE(desktop.pasteboard().text(), std::optional(QStringLiteral("译文")));
        QVERIFY(window.results().latestViewModel() == nullptr);

        // Anywhere else on the card opens it: the source text, the pill, the
        // padding.
        for (QWidget* target : QList<QWidget*>{card->sourceText(), card->typePill(), card}) {
            window.results().close();
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, 4));
            const auto shown = window.results().latestViewModel();
            QVERIFY(shown != nullptr);
            QCOMPARE(shown->originalText(), QStringLiteral("原文"));
            QCOMPARE(shown->translation(), QStringLiteral("译文"));
            QVERIFY(window.results().panel() != nullptr);
        }
        // The history window stays open, and nothing was asked of the model.
        QVERIFY(window.view->isVisible());
        QTest::qWait(50);
        QCOMPARE(window.presenter->requestCount(), 0);

        QTest::mouseClick(card->deleteButton(), Qt::LeftButton);
        QVERIFY(window.store->records().isEmpty());
        window.settle();
        QVERIFY(window.cards().isEmpty());
    }

    void filterChipsSwitchTheListWithATransition() {
        Window window(historyFile(10));
        HistoryFilterTransition* transition = window.view->filterTransition();
        ZESelector* bar = window.view->filterBar();
        QCOMPARE(bar->count(), 5);
        QCOMPARE(bar->button(0)->text(), QStringLiteral("全部"));
        QCOMPARE(bar->currentIndex(), 0);
        QCOMPARE(window.shownSources().size(), 10);
        QVERIFY(!transition->isRunning());

        window.chooseFilter(QStringLiteral("ai"));
        QCOMPARE(window.view->viewModel().selectedType(), QStringLiteral("ai"));
        QCOMPARE(bar->currentIndex(), 3);
        QVERIFY(bar->highlight().isGliding());
        QCOMPARE(window.shownSources(), QStringList({QString::fromUtf8(samples.at(2).source),
                                                     QString::fromUtf8(samples.at(5).source)}));
        QVERIFY(transition->isRunning());
        QVERIFY(transition->movesForward());
        // The new content comes from the right, the old one has not moved
        // yet.
        QVERIFY(transition->currentFrame().incomingOffset > 10);
        QVERIFY(transition->currentFrame().outgoingOpacity > 0.5);
        QTRY_VERIFY_WITH_TIMEOUT(!transition->isRunning(), timeout);

        window.chooseFilter(QStringLiteral("all"));
        QVERIFY(transition->isRunning());
        QVERIFY(!transition->movesForward());
        QVERIFY(transition->currentFrame().incomingOffset < -10);
        QTRY_VERIFY_WITH_TIMEOUT(!transition->isRunning(), timeout);
        QCOMPARE(window.shownSources().size(), 10);

        // The chip already selected: nothing moves.
        window.chooseFilter(QStringLiteral("all"));
        QVERIFY(!transition->isRunning());
        QVERIFY(!bar->highlight().isGliding());
    }

    void reducedMotionFades() {
        (*m_appearance)->setReduceMotion(true);
        Window window(historyFile(4));
        HistoryFilterTransition* transition = window.view->filterTransition();
        window.chooseFilter(QStringLiteral("ocr"));
        QVERIFY(transition->isRunning());
        QVERIFY(transition->reducesMotion());
        QCOMPARE(transition->currentFrame().incomingOffset, 0.0);
        QCOMPARE(transition->currentFrame().outgoingOffset, 0.0);
        QTRY_VERIFY_WITH_TIMEOUT(!transition->isRunning(), 1000);
    }

    void transitionFrames_data() {
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<bool>("reduce");
        QTest::addColumn<double>("inOffset");
        QTest::addColumn<double>("inOpacity");
        QTest::addColumn<double>("outOffset");
        QTest::addColumn<double>("outOpacity");
        QTest::newRow("forward, start") << 0.0 << true << false << 20.0 << 0.0 << 0.0 << 1.0;
        QTest::newRow("forward, end") << 1.0 << true << false << 0.0 << 1.0 << -14.0 << 0.0;
        QTest::newRow("back, start") << 0.0 << false << false << -20.0 << 0.0 << 0.0 << 1.0;
        QTest::newRow("back, end") << 1.0 << false << false << 0.0 << 1.0 << 14.0 << 0.0;
        QTest::newRow("forward, halfway") << 0.5 << true << false << 10.0 << 0.5 << -7.0 << 0.5;
        // The spring overshoots: the offset follows, the opacity stops.
        QTest::newRow("overshoot") << 1.1 << true << false << -2.0 << 1.0 << -15.4 << 0.0;
        QTest::newRow("reduced, halfway") << 0.5 << true << true << 0.0 << 0.5 << 0.0 << 0.5;
    }

    void transitionFrames() {
        QFETCH(double, progress);
        QFETCH(bool, forward);
        QFETCH(bool, reduce);
        QFETCH(double, inOffset);
        QFETCH(double, inOpacity);
        QFETCH(double, outOffset);
        QFETCH(double, outOpacity);
        const auto frame = HistoryFilterTransition::frame(progress, forward, reduce);
        QCOMPARE(frame.incomingOffset, inOffset);
        QCOMPARE(frame.incomingOpacity, inOpacity);
        QCOMPARE(frame.outgoingOffset, outOffset);
        QCOMPARE(frame.outgoingOpacity, outOpacity);
    }

    void clearAllAsksAndFollowsTheStore() {
        Window window;
        ZEButton* clearAll = window.view->clearAllButton();
        QCOMPARE(clearAll->text(), QStringLiteral("清除全部"));
        QCOMPARE(clearAll->buttonStyle(), (ZEButtonStyle{ZEButtonStyle::Kind::danger, true}));
        QVERIFY(!clearAll->isEnabled());
        QVERIFY(window.view->emptyStateTitle()->isVisible());
        QCOMPARE(window.view->emptyStateTitle()->text(), QStringLiteral("还没有历史记录"));

        window.store->save(QStringLiteral("fox"), std::nullopt, QStringLiteral("capture-ocr"));
        window.store->save(QStringLiteral("dog"), std::nullopt, QStringLiteral("capture-ocr"));
        window.settle();
        QVERIFY(clearAll->isEnabled());
        QVERIFY(!window.view->emptyStateTitle()->isVisible());
        // The filter hides every record; clearing still clears them all.
        window.chooseFilter(QStringLiteral("ai"));
        QVERIFY(window.view->emptyStateTitle()->isVisible());
        QCOMPARE(window.view->emptyStateTitle()->text(), QStringLiteral("没有匹配的记录"));
        QVERIFY(clearAll->isEnabled());

        QTest::mouseClick(clearAll, Qt::LeftButton);
        QMessageBox* box = window.view->confirmation();
        QVERIFY(box != nullptr && box->isVisible());
        QCOMPARE(box->text(), QStringLiteral("清除全部历史记录？"));
        QCOMPARE(box->informativeText(), QStringLiteral("此操作无法撤销。"));
        QPushButton* cancel = confirmationButton(box, QStringLiteral("取消"));
        QVERIFY(cancel != nullptr);
        QCOMPARE(box->buttonRole(cancel), QMessageBox::RejectRole);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.view->confirmation() == nullptr, timeout);
        QCOMPARE(window.store->records().size(), 2);
        QVERIFY(!window.view->viewModel().confirmsDeleteAll());

        QTest::mouseClick(clearAll, Qt::LeftButton);
        box = window.view->confirmation();
        QPushButton* clear = confirmationButton(box, QStringLiteral("清除"));
        QVERIFY(clear != nullptr);
        QCOMPARE(box->buttonRole(clear), QMessageBox::DestructiveRole);
        QTest::mouseClick(clear, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.view->confirmation() == nullptr, timeout);
        QVERIFY(window.store->records().isEmpty());
        QVERIFY(!clearAll->isEnabled());
        QCOMPARE(window.view->emptyStateTitle()->text(), QStringLiteral("还没有历史记录"));
    }

    void followsTheStoreWhileOpen() {
        Window window;
        HistoryStore& store = *window.store;
        store.save(QStringLiteral("red fox"), std::nullopt, QStringLiteral("capture-translation"));
        window.settle();
        QCOMPARE(window.shownSources(), QStringList({"red fox"}));
        HistoryCard* first = window.cards().first();
        QVERIFY(!first->resultText()->isVisible());

        // A result written later shows in the same card.
        store.updateResult(store.records().first().id, QStringLiteral("赤狐"));
        window.settle();
        QCOMPARE(window.cards().first(), first);
        QVERIFY(first->resultText()->isVisible());
        QCOMPARE(first->resultText()->shownLines(), QStringList({"赤狐"}));

        // Typing filters the same cards; new records follow the search.
        QTest::keyClicks(window.view->searchField(), QStringLiteral("fox"));
        QCOMPARE(window.view->viewModel().searchText(), QStringLiteral("fox"));
        store.save(QStringLiteral("grey wolf"), std::nullopt, QStringLiteral("capture-ocr"));
        store.save(QStringLiteral("arctic fox"), std::nullopt, QStringLiteral("capture-ocr"));
        window.settle();
        QCOMPARE(window.shownSources(), QStringList({"arctic fox", "red fox"}));
        QCOMPARE(window.cards().last(), first);
        QTest::keyClick(window.view->searchField(), Qt::Key_Backspace);
        QCOMPARE(window.shownSources(), QStringList({"arctic fox", "red fox"}));
        window.view->searchField()->clear();
        QTest::keyClicks(window.view->searchField(), QStringLiteral("zebra"));
        QVERIFY(window.cards().isEmpty());
        QCOMPARE(window.view->emptyStateTitle()->text(), QStringLiteral("没有匹配的记录"));
        window.view->searchField()->selectAll();
        QTest::keyClick(window.view->searchField(), Qt::Key_Backspace);
        QCOMPARE(window.shownSources(), QStringList({"arctic fox", "grey wolf", "red fox"}));

        // Removed anywhere: gone from the window.
        store.deleteRecord(store.records().at(1).id);
        window.settle();
        QCOMPARE(window.shownSources(), QStringList({"arctic fox", "red fox"}));
    }

    void unreadableFileIsExplained_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("shown");
        QTest::newRow("a broken file") << QByteArrayLiteral("[{\"id\": 3}]") << true;
        QTest::newRow("a sound file") << historyFile(2) << false;
    }

    void unreadableFileIsExplained() {
        QFETCH(QByteArray, file);
        QFETCH(bool, shown);
        Window window(file);
        QLabel* line = window.view->loadErrorLine();
        QCOMPARE(line->isVisible(), shown);
        if (shown) {
            QCOMPARE(line->text(), *window.store->loadError());
            QVERIFY(line->text().contains(QStringLiteral("history.json.corrupt")));
        }
    }

    void screenshots_data() {
        addScreenshotRows({"twenty-records", "no-records", "filter-matches-none",
                           "search-matches-none", "unreadable-file"});
    }

    // Pictures for a person to look at, under the test output folder.
    void screenshots() {
        QFETCH(QString, state);
        QFETCH(bool, dark);
        applyScreenshotAppearance(dark);
        QByteArray file;
        if (state == QStringLiteral("unreadable-file")) {
            file = historyFile(3).replace("Z\"", "\"");
        } else if (state != QStringLiteral("no-records")) {
            file = historyFile(state == QStringLiteral("twenty-records") ? 20 : 3);
        }
        Window window(file);
        if (state == QStringLiteral("filter-matches-none")) {
            window.store->clear();
            window.store->save(QStringLiteral("only OCR"), std::nullopt,
                               QStringLiteral("capture-ocr"));
            window.chooseFilter(QStringLiteral("replace"));
        } else if (state == QStringLiteral("search-matches-none")) {
            QTest::keyClicks(window.view->searchField(), QStringLiteral("zebra"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!window.view->filterTransition()->isRunning(), timeout);
        QTRY_VERIFY_WITH_TIMEOUT(!window.view->filterBar()->highlight().isGliding(), timeout);
        window.settle();
        QTest::qWait(300);

        const QImage shot = renderWidget(*window.view, Qt::transparent, 2.0);
        QVERIFY(!shot.isNull());
        const QString name =
            QStringLiteral("history-window-%1-%2.png")
                .arg(state, dark ? QStringLiteral("dark") : QStringLiteral("light"));
        const QString path = QDir(testOutputDirectory()).filePath(name);
        QVERIFY2(shot.save(path), qPrintable(path));
        const Theme::Appearance appearance =
            dark ? Theme::Appearance::dark : Theme::Appearance::light;
        // The backdrop below, the canvas strip of the header above.
        VERIFY_COLOR(shot.pixelColor(4, shot.height() - 4),
                     Theme::color(Theme::ColorToken::page, appearance), 6);
        VERIFY_COLOR(shot.pixelColor(shot.width() / 2, 4),
                     composedOver(Theme::color(Theme::ColorToken::canvas, appearance),
                                  Theme::color(Theme::ColorToken::page, appearance)),
                     6);
    }
};

QTEST_MAIN(TestHistoryView)
#include "tst_historyview.moc"
