#include "Core/Theme/SelectableText.h"
#include "Features/History/HistoryStore.h"
#include "Features/Result/ResultPanelParts.h"
#include "Features/Result/ResultPanelView.h"
#include "Features/Result/ResultPanelWindow.h"
#include "Features/Result/ResultWindowPresenter.h"
#include "Features/Toast/ToastPanel.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"
#include "support/FakeModelClient.h"
#include "support/FakeSpeaker.h"
#include "support/OCRFixtures.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <memory>

using Model = ResultPanelViewModel;

namespace {

constexpr int timeout = 10000;

const QString englishText = QStringLiteral(
    "The quick brown fox jumps over the lazy dog while the children watch from the garden.");

// Forwards to a fake and notes, at every request, whether a condition held.
class ObservingClient : public ModelClientProtocol {
public:
    ObservingClient(std::shared_ptr<FakeModelClient> inner, std::function<bool()> condition)
        : m_inner(std::move(inner))
        , m_condition(std::move(condition)) {}

    QCoro::Task<QString> complete(QList<DeepSeek::Message> messages, double temperature,
                                  TaskHandle task) const override {
        observed.append(m_condition());
        return m_inner->complete(std::move(messages), temperature, task);
    }
    FragmentStream stream(QList<DeepSeek::Message> messages, double temperature) const override {
        observed.append(m_condition());
        return m_inner->stream(std::move(messages), temperature);
    }

    mutable QList<bool> observed;

private:
    std::shared_ptr<FakeModelClient> m_inner;
    std::function<bool()> m_condition;
};

// A presenter of the test's own over fake services, with a content factory
// that records what it was asked to build.
struct Fixture {
    TestEnvironment environment;
    std::shared_ptr<FakeModelClient> translator = std::make_shared<FakeModelClient>();
    std::shared_ptr<FakeModelClient> assistant = std::make_shared<FakeModelClient>();
    std::unique_ptr<HistoryStore> history;
    std::unique_ptr<ResultWindowPresenter> presenter;
    QList<QPointer<QWidget>> contents;
    QList<std::shared_ptr<Model>> contentModels;
    std::function<void()> lastOnClose;
    // Whether the panel was on screen when each conversation request left.
    std::shared_ptr<ObservingClient> observedAssistant;

    Fixture() {
        history = std::make_unique<HistoryStore>(environment.path("history.json"));
        presenter = std::make_unique<ResultWindowPresenter>();
        observedAssistant = std::make_shared<ObservingClient>(assistant, [this]() {
            return presenter->panel() != nullptr && presenter->panel()->isVisible();
        });
        presenter->setServicesFactory([this]() {
            Model::Services services;
            services.translationService = TranslationService(translator);
            services.aiService = AIService(observedAssistant);
            services.speaker = std::make_unique<FakeSpeaker>(std::make_shared<FakeSpeaker::Log>());
            services.history = history.get();
            return services;
        });
        presenter->setContentFactory(
            [this](const std::shared_ptr<Model>& model, std::function<void()> onClose) {
                auto* content = new QWidget();
                contents.append(content);
                contentModels.append(model);
                lastOnClose = std::move(onClose);
                return content;
            });
    }
    // Streams still held end with the test.
    ~Fixture() {
        if (presenter) {
            presenter->close();
        }
        presenter.reset();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ResultPanelWindow* panel() const { return presenter->panel(); }
};

OCRResult recognition(const QStringList& lines, std::optional<QString> language = std::nullopt) {
    return recognisedLines(lines, std::move(language));
}

QString visibleToastMessage() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* toast = qobject_cast<ToastPanel*>(window); toast && toast->isVisible()) {
            return toast->messageLabel()->text();
        }
    }
    return QString();
}

} // namespace

class TestResultWindowPresenter : public QObject {
    Q_OBJECT

private slots:
    void firstShowingCreatesACentredPanel();
    void showTextBuildsAPlainModel();
    void showRecognitionBuildsACaptureModel_data();
    void showRecognitionBuildsACaptureModel();
    void newResultCancelsThePreviousModel();
    void reshowingKeepsTheModelStreaming();
    void reshowingWhileVisibleFadesIn();
    void escapeDropsThePanel();
    void closeButtonOnlyHidesThePanel();
    void contentCloseActionClosesWhilePresenterLives();
    void closingMidStreamLeavesNoDanglingWork();
    void presenterGoingAwayStopsTheLatestModel();
    void hasTranslationResult_data();
    void hasTranslationResult();
    void showLatestWithNothingHeldShowsItsToast();
    void refreshWindowLevel();
    void defaultContentIsThePanelViewOfTheModel();
};

void TestResultWindowPresenter::firstShowingCreatesACentredPanel() {
    Fixture fixture;
    QVERIFY(!fixture.panel());
    fixture.presenter->show(QStringLiteral("text"), QString());

    ResultPanelWindow* panel = fixture.panel();
    QVERIFY(panel);
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->windowTitle(), QStringLiteral("Zelto"));
    QCOMPARE(panel->size(), ResultWindowPresenter::initialSize);
    QCOMPARE(panel->minimumSize(), ResultWindowPresenter::minimumSize);
    QVERIFY(!panel->isFloating());
    QVERIFY(panel->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!panel->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QCOMPARE(panel->windowOpacity(), 1.0);
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY2((panel->frameGeometry().center() - centre).manhattanLength() <= 6,
             qPrintable(QStringLiteral("panel at %1,%2 geometry %3,%4 %5x%6 centre %7,%8")
                            .arg(panel->x())
                            .arg(panel->y())
                            .arg(panel->geometry().x())
                            .arg(panel->geometry().y())
                            .arg(panel->width())
                            .arg(panel->height())
                            .arg(centre.x())
                            .arg(centre.y())));
    QCOMPARE(panel->content(), fixture.contents.last().data());
    QCOMPARE(fixture.contentModels.last(), fixture.presenter->latestViewModel());
}

void TestResultWindowPresenter::showTextBuildsAPlainModel() {
    Fixture fixture;
    fixture.presenter->show(englishText, QStringLiteral("已有译文"));
    const auto model = fixture.presenter->latestViewModel();
    QVERIFY(model);
    QCOMPARE(model->originalText(), englishText);
    QCOMPARE(model->translation(), QStringLiteral("已有译文"));
    QVERIFY(!model->ocrResult());
    QVERIFY(!model->sourceImage());
    // Showing translates nothing; the caller asks for it.
    QVERIFY(fixture.translator->calls().isEmpty());
    QVERIFY(!model->isTranslating());
}

void TestResultWindowPresenter::showRecognitionBuildsACaptureModel_data() {
    QTest::addColumn<bool>("translate");
    QTest::addColumn<std::optional<AIAction>>("action");
    QTest::newRow("recognition only") << false << std::optional<AIAction>();
    QTest::newRow("translate at once") << true << std::optional<AIAction>();
    QTest::newRow("what is this") << false << std::optional<AIAction>(AIAction::whatIsThis);
}

void TestResultWindowPresenter::showRecognitionBuildsACaptureModel() {
    QFETCH(bool, translate);
    QFETCH(std::optional<AIAction>, action);
    Fixture fixture;
    fixture.translator->enqueue(FakeModelClient::held());
    fixture.assistant->enqueue(FakeModelClient::held());
    const OCRResult result = recognition({"first line", "second line"}, "en");
    // A capture at twice the screen's density.
    QImage image(300, 120, QImage::Format_ARGB32);
    image.fill(Qt::white);
    image.setDevicePixelRatio(2.0);

    fixture.presenter->show(result, image, translate, action);

    const auto model = fixture.presenter->latestViewModel();
    QCOMPARE(model->originalText(), QStringLiteral("first line\nsecond line"));
    QCOMPARE(model->translation(), QString());
    QCOMPARE(model->ocrResult(), std::optional<OCRResult>(result));
    QCOMPARE(model->sourceLanguage(), std::optional<QString>("en"));
    QVERIFY(model->sourceImage());
    QCOMPARE(model->sourceImage()->devicePixelRatio(), 1.0);
    QCOMPARE(model->sourceImage()->deviceIndependentSize(), QSizeF(300, 120));
    QVERIFY(fixture.panel()->isVisible());

    QCOMPARE(fixture.translator->calls().size(), translate ? 1 : 0);
    QCOMPARE(model->isTranslating(), translate);
    QCOMPARE(fixture.assistant->calls().size(), action ? 1 : 0);
    if (action) {
        // The panel is on screen before the first request leaves.
        QCOMPARE(fixture.observedAssistant->observed, QList<bool>{true});
        QCOMPARE(model->initialQuestion(), QStringLiteral("这是什么？"));
        QCOMPARE(model->selectedAIAction(), action);
        QVERIFY(model->isAIStreaming());
    }
}

void TestResultWindowPresenter::newResultCancelsThePreviousModel() {
    Fixture fixture;
    fixture.translator->enqueue(FakeModelClient::held({"部分"}));
    fixture.presenter->show(englishText, QString());
    const auto first = fixture.presenter->latestViewModel();
    first->translate();
    QTRY_COMPARE_WITH_TIMEOUT(first->translation(), QStringLiteral("部分"), timeout);
    ResultPanelWindow* panel = fixture.panel();
    const QPoint position(120, 90);
    panel->move(position);

    fixture.presenter->show(QStringLiteral("another text"), QString());
    QVERIFY(fixture.presenter->latestViewModel() != first);
    QVERIFY(!first->isTranslating());
    QVERIFY(!fixture.translator->openStream(0).isOpen());
    QCOMPARE(first->translation(), QStringLiteral("部分"));
    // The same panel, in place, with new content.
    QCOMPARE(fixture.panel(), panel);
    QCOMPARE(panel->pos(), position);
    QCOMPARE(fixture.contents.size(), 2);
    QCOMPARE(panel->content(), fixture.contents.at(1).data());
    QTRY_VERIFY_WITH_TIMEOUT(fixture.contents.at(0).isNull(), timeout);
}

// Decided here: a model shown again while it streams keeps streaming.
void TestResultWindowPresenter::reshowingKeepsTheModelStreaming() {
    Fixture fixture;
    fixture.translator->enqueue(FakeModelClient::held({"一"}));
    fixture.presenter->show(englishText, QString());
    const auto model = fixture.presenter->latestViewModel();
    model->translate();
    QTRY_COMPARE_WITH_TIMEOUT(model->translation(), QStringLiteral("一"), timeout);

    fixture.presenter->showLatest();
    QCOMPARE(fixture.presenter->latestViewModel(), model);
    QCOMPARE(fixture.contents.size(), 2);
    QCOMPARE(fixture.contentModels.at(1), model);
    QVERIFY(model->isTranslating());
    Async::StreamWriter<QString> writer = fixture.translator->openStream(0);
    QVERIFY(writer.isOpen());
    writer.send(QStringLiteral("二"));
    writer.finish();
    QTRY_VERIFY_WITH_TIMEOUT(!model->isTranslating(), timeout);
    QCOMPARE(model->translation(), QStringLiteral("一二"));
}

void TestResultWindowPresenter::reshowingWhileVisibleFadesIn() {
    Fixture fixture;
    fixture.presenter->show(QStringLiteral("one"), QString());
    ResultPanelWindow* panel = fixture.panel();
    QVERIFY(panel->isVisible());

    fixture.presenter->show(QStringLiteral("two"), QString());
    QCOMPARE(panel->windowOpacity(), 0.0);
    QVERIFY(panel->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(panel->windowOpacity(), 1.0, timeout);
}

void TestResultWindowPresenter::escapeDropsThePanel() {
    Fixture fixture;
    fixture.assistant->enqueue(FakeModelClient::held({"半个回答"}));
    fixture.presenter->show(englishText, QString());
    const auto model = fixture.presenter->latestViewModel();
    model->startConversation(AIAction::explain);
    QTRY_COMPARE_WITH_TIMEOUT(model->aiOutput(), QStringLiteral("半个回答"), timeout);
    QPointer<ResultPanelWindow> panel = fixture.panel();
    panel->resize(600, 500);

    QTest::keyClick(panel, Qt::Key_Escape);
    QVERIFY(!fixture.panel());
    QVERIFY(!panel->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(panel.isNull(), timeout);
    QCOMPARE(fixture.presenter->latestViewModel(), model);
    QVERIFY(!model->isAIStreaming());
    QVERIFY(!fixture.assistant->openStream(0).isOpen());
    QCOMPARE(model->aiOutput(), QStringLiteral("半个回答"));

    // The next showing builds a new panel of the initial size, centred.
    fixture.presenter->showLatest();
    QVERIFY(fixture.panel());
    QVERIFY(fixture.panel()->isVisible());
    QCOMPARE(fixture.panel()->size(), ResultWindowPresenter::initialSize);
    QCOMPARE(fixture.panel()->windowOpacity(), 1.0);
}

void TestResultWindowPresenter::closeButtonOnlyHidesThePanel() {
    Fixture fixture;
    fixture.translator->enqueue(FakeModelClient::held({"部分"}));
    fixture.presenter->show(englishText, QString());
    const auto model = fixture.presenter->latestViewModel();
    model->translate();
    QTRY_COMPARE_WITH_TIMEOUT(model->translation(), QStringLiteral("部分"), timeout);
    ResultPanelWindow* panel = fixture.panel();
    panel->setGeometry(QRect(150, 100, 520, 480));

    QVERIFY(panel->close());
    QCOMPARE(fixture.panel(), panel);
    QVERIFY(!panel->isVisible());
    // Leaving the panel stops its streams.
    QVERIFY(!model->isTranslating());
    QVERIFY(!fixture.translator->openStream(0).isOpen());

    fixture.presenter->showLatest();
    QCOMPARE(fixture.panel(), panel);
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->geometry(), QRect(150, 100, 520, 480));
    QCOMPARE(panel->windowOpacity(), 1.0); // it was not on screen: no fade
    QCOMPARE(model->translation(), QStringLiteral("部分"));
}

void TestResultWindowPresenter::contentCloseActionClosesWhilePresenterLives() {
    Fixture fixture;
    fixture.presenter->show(QStringLiteral("text"), QString());
    const std::function<void()> onClose = fixture.lastOnClose;
    onClose();
    QVERIFY(!fixture.panel());
    QVERIFY(fixture.presenter->latestViewModel());

    fixture.presenter.reset();
    onClose(); // does nothing once the presenter is gone
}

void TestResultWindowPresenter::closingMidStreamLeavesNoDanglingWork() {
    Fixture fixture;
    fixture.history->save(englishText, std::nullopt, QStringLiteral("clipboard-translation"));
    fixture.translator->enqueue(FakeModelClient::held({"部分"}));
    fixture.presenter->setContentFactory(&ResultPanelView::create);
    fixture.presenter->show(englishText, QString());
    std::weak_ptr<Model> weak = fixture.presenter->latestViewModel();
    weak.lock()->translate();
    QTRY_COMPARE_WITH_TIMEOUT(weak.lock()->translation(), QStringLiteral("部分"), timeout);

    fixture.presenter->close();
    fixture.presenter.reset(); // the last owner of the model
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Async::StreamWriter<QString> writer = fixture.translator->openStream(0);
    writer.send(QStringLiteral("迟到"));
    writer.finish();
    QTRY_VERIFY_WITH_TIMEOUT(weak.expired(), timeout);
    QCOMPARE(fixture.history->records().first().resultText, std::nullopt);
}

// The shared presenter goes at exit: the model it held can no longer be
// shown, and a stream that runs on would hold it for good.
void TestResultWindowPresenter::presenterGoingAwayStopsTheLatestModel() {
    Fixture fixture;
    fixture.translator->enqueue(FakeModelClient::held({"部分"}));
    fixture.presenter->show(englishText, QString());
    const std::shared_ptr<Model> model = fixture.presenter->latestViewModel();
    model->translate();
    QTRY_COMPARE_WITH_TIMEOUT(model->translation(), QStringLiteral("部分"), timeout);

    fixture.presenter.reset();
    QVERIFY(!model->isTranslating());
    QCOMPARE(fixture.translator->cancelledStreams(), 1);
    QVERIFY(!fixture.translator->openStream(0).isOpen());
}

void TestResultWindowPresenter::hasTranslationResult_data() {
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<bool>("expected");
    QTest::newRow("nothing shown") << false << "" << false;
    QTest::newRow("empty translation") << true << "" << false;
    QTest::newRow("blanks and line breaks") << true << " \n\t \n" << false;
    QTest::newRow("a translation") << true << "\n译文 " << true;
}

void TestResultWindowPresenter::hasTranslationResult() {
    QFETCH(bool, shown);
    QFETCH(QString, translation);
    QFETCH(bool, expected);
    Fixture fixture;
    if (shown) {
        fixture.presenter->show(QStringLiteral("text"), translation);
    }
    QCOMPARE(fixture.presenter->hasTranslationResult(), expected);
}

void TestResultWindowPresenter::showLatestWithNothingHeldShowsItsToast() {
    Fixture fixture;
    fixture.presenter->showLatest();
    QVERIFY(!fixture.panel());
    QVERIFY(!fixture.presenter->latestViewModel());
    QVERIFY(fixture.contents.isEmpty());
    QCOMPARE(visibleToastMessage(), QStringLiteral("还没有识别或翻译结果"));
}

void TestResultWindowPresenter::refreshWindowLevel() {
    Fixture fixture;
    // Nothing held: nothing to do; the next panel reads the setting.
    Preferences::setValue(PreferenceKeys::resultWindowAlwaysOnTop, true);
    fixture.presenter->refreshWindowLevel();
    fixture.presenter->show(QStringLiteral("text"), QString());
    ResultPanelWindow* panel = fixture.panel();
    QVERIFY(panel->isFloating());

    Preferences::setValue(PreferenceKeys::resultWindowAlwaysOnTop, false);
    QVERIFY(panel->isFloating());
    fixture.presenter->refreshWindowLevel();
    QVERIFY(!panel->isFloating());
    QVERIFY(!panel->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(panel->isVisible());

    Preferences::setValue(PreferenceKeys::resultWindowAlwaysOnTop, true);
    fixture.presenter->refreshWindowLevel();
    QVERIFY(panel->isFloating());
    QVERIFY(panel->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(panel->isVisible());
    QCOMPARE(fixture.panel(), panel);

    // Every showing reads the setting again.
    Preferences::setValue(PreferenceKeys::resultWindowAlwaysOnTop, false);
    fixture.presenter->showLatest();
    QVERIFY(!panel->isFloating());
}

void TestResultWindowPresenter::defaultContentIsThePanelViewOfTheModel() {
    Fixture fixture;
    fixture.translator->enqueue(FakeModelClient::answer({"译", "文"}));
    // A presenter of its own keeps the factory it was built with.
    ResultWindowPresenter presenter;
    presenter.setServicesFactory([&fixture]() {
        Model::Services services;
        services.translationService = TranslationService(fixture.translator);
        services.aiService = AIService(fixture.assistant);
        services.speaker = std::make_unique<FakeSpeaker>(std::make_shared<FakeSpeaker::Log>());
        services.history = fixture.history.get();
        return services;
    });
    presenter.show(QStringLiteral("原文"), QString());
    auto* view = qobject_cast<ResultPanelView*>(presenter.panel()->content());
    QVERIFY(view);
    QCOMPARE(&view->viewModel(), presenter.latestViewModel().get());
    presenter.latestViewModel()->translate();
    QTRY_COMPARE_WITH_TIMEOUT(view->resultContent()->primaryText()->text(), QStringLiteral("译文"),
                              timeout);
    presenter.close();
}

QTEST_MAIN(TestResultWindowPresenter)
#include "tst_resultwindowpresenter.moc"
