#include "Core/Theme/FormControls.h"
#include "Core/Theme/SelectableText.h"
#include "Core/Theme/ZEIconButton.h"
#include "Core/Theme/ZEPixelLoader.h"
#include "Features/History/HistoryStore.h"
#include "Features/Result/ImageOverlayView.h"
#include "Features/Result/ResultPanelMotion.h"
#include "Features/Result/ResultPanelParts.h"
#include "Features/Result/ResultPanelView.h"
#include "Features/Result/ResultPanelViewModel.h"
#include "Platform/HTTP/URLSessionHTTPClient.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"
#include "Services/DeepSeekError.h"
#include "Services/ModelClient.h"
#include "support/FakeDesktop.h"
#include "support/FakeModelClient.h"
#include "support/FakeModelServer.h"
#include "support/FakeSpeaker.h"
#include "support/FakeSystemAppearance.h"
#include "support/FrameCounter.h"
#include "support/OCRFixtures.h"
#include "support/TestEnvironment.h"
#include "support/WidgetRendering.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <optional>

using Model = ResultPanelViewModel;

Q_DECLARE_METATYPE(ResultPanelRules::Timing)

namespace {

constexpr int timeout = 10000;

const QString englishText = QStringLiteral(
    "The quick brown fox jumps over the lazy dog while the children watch from the garden.");

OCRResult recognition(const QStringList& lines, std::optional<QString> language) {
    return recognisedLines(lines, std::move(language), QSizeF(0.6, 0.12));
}

QImage capture() {
    QImage image(480, 240, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(240, 240, 236));
    return image;
}

// One model over fake services and the view of it in a window of its own.
struct Fixture {
    TestEnvironment environment;
    FakeDesktop desktop;
    std::shared_ptr<FakeModelClient> translator = std::make_shared<FakeModelClient>();
    std::shared_ptr<FakeModelClient> assistant = std::make_shared<FakeModelClient>();
    std::shared_ptr<FakeSpeaker::Log> speech = std::make_shared<FakeSpeaker::Log>();
    std::unique_ptr<HistoryStore> history;
    std::shared_ptr<Model> model;
    std::unique_ptr<ResultPanelView> view;
    int closes = 0;

    Fixture() {
        history = std::make_unique<HistoryStore>(environment.path("history.json"));
        Preferences::setValue(PreferenceKeys::targetLanguage, QStringLiteral("zh-Hans"));
    }
    ~Fixture() {
        view.reset();
        if (model) {
            model->cancel();
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    Model::Services services() {
        Model::Services services;
        services.translationService = TranslationService(translator);
        services.aiService = AIService(assistant);
        services.speaker = std::make_unique<FakeSpeaker>(speech);
        services.history = history.get();
        services.random = std::make_shared<QRandomGenerator>(7);
        return services;
    }

    ResultPanelView& show(const QString& text, const QString& translation = QString(),
                          std::optional<OCRResult> ocr = std::nullopt,
                          std::optional<QImage> image = std::nullopt,
                          QSize size = QSize(460, 460)) {
        model = Model::create(text, translation, std::move(ocr), std::move(image), services());
        return showView(size);
    }

    ResultPanelView& showView(QSize size = QSize(460, 460)) {
        view = std::make_unique<ResultPanelView>(model, [this] { ++closes; });
        view->resize(size);
        view->show();
        view->activateWindow();
        if (!QTest::qWaitForWindowActive(view.get())) {
            qWarning("the view's window did not become active");
        }
        return *view;
    }

    void type(const QString& text) {
        QLineEdit* field = view->promptField();
        field->setFocus();
        // Key events that carry the text (QTest::keyClicks takes Latin-1 only).
        for (const QChar character : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
            QApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier,
                              QString(character));
            QApplication::sendEvent(field, &release);
        }
    }
};

// The real model client, over the network, to a scripted service.
std::shared_ptr<ModelClient> clientFor(const FakeModelServer& server, const QString& key = {},
                                       const HeaderMap& headers = {}) {
    ModelAPIConfiguration configuration;
    configuration.connectionURL = server.baseUrl();
    configuration.apiKey = key.isEmpty() ? QStringLiteral("sk-test") : key;
    configuration.model = QStringLiteral("gpt-test");
    configuration.customHeaders = headers;
    return std::make_shared<ModelClient>(std::make_shared<URLSessionHTTPClient>(),
                                         [configuration] { return configuration; });
}

QByteArray chunk(const QString& content) {
    return QJsonDocument(
               QJsonObject{{"choices",
                            QJsonArray{QJsonObject{{"delta", QJsonObject{{"content", content}}}}}}})
        .toJson(QJsonDocument::Compact);
}

QString describe(const QList<FakeModelClient::Call>& calls) {
    QStringList parts;
    for (const auto& call : calls) {
        parts.append(call.messages.isEmpty() ? QString() : call.messages.last().content.left(60));
    }
    return parts.join(QStringLiteral(" | "));
}

} // namespace

class TestResultPanelView : public QObject {
    Q_OBJECT

private slots:
    void askingStartsAConversation_data();
    void askingStartsAConversation();
    void aQuestionAfterTheFirstAnswerFollowsUp();
    void blankQuestionIsNotSent();
    void streamingAnswerHoldsTheComposer();
    void escapeCloses_data();
    void escapeCloses();
    void translateButtonFollowsTheModel();
    void emptyTextCannotBeTranslated();
    void failedTranslationShowsTheErrorLine();
    void proxyPageOfMegabytesStaysOneErrorLine();
    void echoedSecretsAreNotShownKeptOrSentAgain();
    void overlayToggle();
    void textResultNeverShowsTheOverlay();
    void copyAndReadAloudAreAlwaysThere();
    void originalFoldsOut_data();
    void originalFoldsOut();
    void turnWaitsForTheFirstFragment();
    void questionFieldTakesTheFocusWhenAConversationStarts();
    void readingFlowFollowsAnAnswerNotATranslation();
    void finishedAnswerEndsInView_data();
    void finishedAnswerEndsInView();
    void burstReachesTheViewOncePerFrame_data();
    void burstReachesTheViewOncePerFrame();
    void longBacklogEndsInView_data();
    void longBacklogEndsInView();
    void tallFadingPieceDrawsWhereItShows();
    void hoveringAChipHighlightsIt();
    void hidingTheViewKeepsItsStreams();
    void skeletonStaysStillUnderReduceMotion_data();
    void skeletonStaysStillUnderReduceMotion();
    void streamedTextFadesInUnlessReduceMotion_data();
    void streamedTextFadesInUnlessReduceMotion();
    void leavingPieceStaysUntilItsTransitionEnds_data();
    void leavingPieceStaysUntilItsTransitionEnds();
    void interruptedTransitionGoesOnFromWhereItWas();
    void reduceMotionShortensTheTransitions_data();
    void reduceMotionShortensTheTransitions();
};

void TestResultPanelView::askingStartsAConversation_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("question");
    QTest::addColumn<AIAction>("action");
    QTest::newRow("typed, Return") << "这段话在讲什么"
                                   << "return"
                                   << "这段话在讲什么" << AIAction::explain;
    QTest::newRow("typed, send button") << "  为什么？ "
                                        << "send"
                                        << "为什么？" << AIAction::explain;
    QTest::newRow("chip 问问 AI") << ""
                                  << "问问 AI"
                                  << "这是什么？" << AIAction::whatIsThis;
    QTest::newRow("chip 提炼重点")
        << ""
        << "提炼重点"
        << "请提炼这里最重要的信息，并告诉我为什么值得关注。" << AIAction::summarize;
    QTest::newRow("chip 属于哪个行业")
        << ""
        << "属于哪个行业"
        << "这段内容或对象更可能属于哪个行业？请简要说明判断依据。" << AIAction::explain;
}

void TestResultPanelView::askingStartsAConversation() {
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(QString, question);
    QFETCH(AIAction, action);
    Fixture fixture;
    fixture.assistant->enqueue(FakeModelClient::held());
    ResultPanelView& view = fixture.show(englishText);
    QVERIFY(view.suggestionRow()->isVisible());
    QCOMPARE(view.promptField()->placeholderText(), QStringLiteral("追问识别结果"));

    if (!typed.isEmpty()) {
        fixture.type(typed);
        QCOMPARE(fixture.model->followUpPrompt(), typed);
        QVERIFY(view.promptBar()->sendButton()->isEnabled());
    }
    if (how == QStringLiteral("return")) {
        QTest::keyClick(view.promptField(), Qt::Key_Return);
    } else if (how == QStringLiteral("send")) {
        QTest::mouseClick(view.promptBar()->sendButton(), Qt::LeftButton);
    } else {
        SuggestionChip* chip = nullptr;
        for (SuggestionChip* candidate : view.suggestionChips()) {
            if (candidate->title() == how) {
                chip = candidate;
            }
        }
        QVERIFY(chip);
        QTest::mouseClick(chip, Qt::LeftButton);
    }

    QCOMPARE(fixture.model->initialQuestion(), question);
    QCOMPARE(fixture.model->selectedAIAction(), std::optional<AIAction>(action));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.assistant->calls().size(), 1, timeout);
    QVERIFY(fixture.model->followUpPrompt().isEmpty());
    QVERIFY(view.promptField()->text().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!view.suggestionRow()->isVisible(), timeout);
    QCOMPARE(view.promptField()->placeholderText(), QStringLiteral("继续追问"));
    QVERIFY(view.promptBar()->clearButton()->isVisible());
    QCOMPARE(view.turns().size(), 1);
    QCOMPARE(view.turns().first()->question()->text(), question);
}

void TestResultPanelView::aQuestionAfterTheFirstAnswerFollowsUp() {
    Fixture fixture;
    fixture.assistant->enqueue(FakeModelClient::answer({"这是", "一只狐狸。"}));
    fixture.assistant->enqueue(FakeModelClient::answer({"因为它跳过了狗。"}));
    ResultPanelView& view = fixture.show(englishText);
    fixture.model->startConversation(AIAction::whatIsThis);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.model->isAIStreaming(), timeout);
    QCOMPARE(view.turns().first()->answer()->text(), QStringLiteral("这是一只狐狸。"));

    fixture.type(QStringLiteral("为什么？"));
    QTest::keyClick(view.promptField(), Qt::Key_Return);
    QCOMPARE(fixture.model->followUps().size(), 1);
    QCOMPARE(fixture.model->followUps().first().question, QStringLiteral("为什么？"));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.model->followUps().first().answer,
                              QStringLiteral("因为它跳过了狗。"), timeout);
    QCOMPARE(fixture.assistant->calls().size(), 2);
    QCOMPARE(view.turns().size(), 2);
    QCOMPARE(view.turns().at(1)->question()->text(), QStringLiteral("为什么？"));
    // The view takes what streamed in on its next frame.
    QTRY_COMPARE_WITH_TIMEOUT(view.turns().at(1)->answer()->text(),
                              QStringLiteral("因为它跳过了狗。"), timeout);
    // The first question is still the conversation's.
    QCOMPARE(fixture.model->initialQuestion(), QStringLiteral("这是什么？"));
}

void TestResultPanelView::blankQuestionIsNotSent() {
    Fixture fixture;
    ResultPanelView& view = fixture.show(englishText);
    fixture.type(QStringLiteral("  \t "));
    AskSendButton* send = view.promptBar()->sendButton();
    QVERIFY(!send->isEnabled());
    QCOMPARE(send->backgroundOpacity(), AskSendButton::disabledOpacity);
    QTest::keyClick(view.promptField(), Qt::Key_Return);
    QTest::mouseClick(send, Qt::LeftButton);
    QTest::qWait(50);
    QVERIFY(fixture.assistant->calls().isEmpty());
    QVERIFY(!fixture.model->hasConversation());

    fixture.type(QStringLiteral("x"));
    QVERIFY(send->isEnabled());
    QCOMPARE(send->backgroundOpacity(), AskSendButton::enabledOpacity);
}

void TestResultPanelView::streamingAnswerHoldsTheComposer() {
    Fixture fixture;
    fixture.assistant->enqueue(FakeModelClient::held({"部分"}));
    ResultPanelView& view = fixture.show(englishText);
    QTest::mouseClick(view.suggestionChips().first(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.model->aiOutput(), QStringLiteral("部分"), timeout);

    AskSendButton* send = view.promptBar()->sendButton();
    QVERIFY(send->isLoading());
    QVERIFY(!send->isEnabled());
    fixture.type(QStringLiteral("下一个问题"));
    QVERIFY(!send->isEnabled());
    QTest::keyClick(view.promptField(), Qt::Key_Return);
    QCOMPARE(fixture.assistant->calls().size(), 1);
    QCOMPARE(fixture.model->followUpPrompt(), QStringLiteral("下一个问题"));

    fixture.assistant->openStream(0).finish();
    QTRY_VERIFY_WITH_TIMEOUT(!send->isLoading(), timeout);
    QVERIFY(send->isEnabled());

    // Clearing during a stream ends it and brings the chips back.
    fixture.assistant->enqueue(FakeModelClient::held());
    QTest::keyClick(view.promptField(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(send->isLoading(), timeout);
    QTest::mouseClick(view.promptBar()->clearButton(), Qt::LeftButton);
    QVERIFY(!fixture.model->hasConversation());
    QVERIFY(!send->isLoading());
    QVERIFY(view.suggestionRow()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!view.promptBar()->clearButton()->isVisible(), timeout);
    QCOMPARE(view.promptField()->placeholderText(), QStringLiteral("追问识别结果"));
    QVERIFY(view.turns().isEmpty());
}

void TestResultPanelView::escapeCloses_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("question field") << "field";
    QTest::newRow("result text") << "text";
    QTest::newRow("the view") << "view";
}

void TestResultPanelView::escapeCloses() {
    QFETCH(QString, target);
    Fixture fixture;
    ResultPanelView& view = fixture.show(englishText);
    QWidget* receiver = &view;
    if (target == QStringLiteral("field")) {
        receiver = view.promptField();
    } else if (target == QStringLiteral("text")) {
        receiver = view.resultContent()->primaryText();
    }
    receiver->setFocus();
    QTest::keyClick(receiver, Qt::Key_A);
    QCOMPARE(fixture.closes, 0);
    QTest::keyClick(receiver, Qt::Key_Escape);
    QCOMPARE(fixture.closes, 1);
}

void TestResultPanelView::translateButtonFollowsTheModel() {
    Fixture fixture;
    fixture.translator->enqueue(FakeModelClient::held());
    ResultPanelView& view = fixture.show(englishText);
    ZEIconButton* translate = view.translateButton();
    ResultContentView* content = view.resultContent();
    QVERIFY(translate->isEnabled());
    QCOMPARE(translate->toolTip(), QStringLiteral("翻译"));
    QVERIFY(translate->isGlyphVisible());
    QVERIFY(!view.translateLoader()->isVisible());
    QCOMPARE(view.languageLine()->text(), QStringLiteral("English"));
    QCOMPARE(content->header()->text(), QStringLiteral("识别结果"));
    QCOMPARE(content->primaryText()->text(), englishText);

    QTest::mouseClick(translate, Qt::LeftButton);
    QVERIFY(fixture.model->isTranslating());
    QTRY_COMPARE_WITH_TIMEOUT(fixture.translator->calls().size(), 1, timeout);
    QVERIFY(!translate->isEnabled());
    QCOMPARE(translate->toolTip(), QStringLiteral("正在翻译"));
    QCOMPARE(translate->accessibleName(), QStringLiteral("正在翻译"));
    QVERIFY(!translate->isGlyphVisible());
    QVERIFY(view.translateLoader()->isVisible());
    QCOMPARE(view.languageLine()->text(), QStringLiteral("English  →  简体中文"));
    QCOMPARE(content->header()->text(), QStringLiteral("翻译"));
    QVERIFY(content->generatingNote()->isVisible());
    QVERIFY(content->skeleton()->isVisible());
    QVERIFY(!content->primaryText()->isVisible());

    const Async::StreamWriter<QString> writer = fixture.translator->openStream(0);
    writer.send(QStringLiteral("敏捷的"));
    QTRY_VERIFY_WITH_TIMEOUT(content->primaryText()->isVisible(), timeout);
    QVERIFY(!content->skeleton()->isVisible());
    QCOMPARE(content->primaryText()->text(), QStringLiteral("敏捷的"));
    writer.send(QStringLiteral("棕色狐狸"));
    QTRY_COMPARE_WITH_TIMEOUT(content->primaryText()->text(), QStringLiteral("敏捷的棕色狐狸"),
                              timeout);
    writer.finish();
    QTRY_VERIFY_WITH_TIMEOUT(translate->isEnabled(), timeout);
    QCOMPARE(translate->toolTip(), QStringLiteral("翻译"));
    QVERIFY(translate->isGlyphVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!view.translateLoader()->isVisible(), timeout);
    QTRY_VERIFY_WITH_TIMEOUT(!content->generatingNote()->isVisible(), timeout);
    QCOMPARE(content->header()->text(), QStringLiteral("翻译"));
    QCOMPARE(view.languageLine()->text(), QStringLiteral("English  →  简体中文"));
}

void TestResultPanelView::emptyTextCannotBeTranslated() {
    Fixture fixture;
    ResultPanelView& view = fixture.show(QString());
    QVERIFY(!view.translateButton()->isEnabled());
    QCOMPARE(view.translateButton()->toolTip(), QStringLiteral("翻译"));
    QTest::mouseClick(view.translateButton(), Qt::LeftButton);
    QVERIFY(fixture.translator->calls().isEmpty());
    QCOMPARE(view.languageLine()->text(), QStringLiteral("自动识别"));
    QCOMPARE(view.resultContent()->header()->text(), QStringLiteral("识别结果"));
    QCOMPARE(view.resultContent()->primaryText()->text(), QStringLiteral("暂无内容"));
    QCOMPARE(view.resultContent()->primaryText()->colorToken(), Theme::ColorToken::ink2);
}

void TestResultPanelView::failedTranslationShowsTheErrorLine() {
    Fixture fixture;
    fixture.translator->enqueue(FakeModelClient::failure(DeepSeekError::emptyResponse()));
    ResultPanelView& view = fixture.show(englishText);
    QVERIFY(!view.errorLine()->isVisible());
    QTest::mouseClick(view.translateButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(view.errorLine()->isVisible(), timeout);
    QCOMPARE(view.errorLine()->text(), QStringLiteral("服务没有返回内容，请稍后重试。"));
    // Nothing arrived: the block is back to the recognised text.
    QCOMPARE(view.resultContent()->header()->text(), QStringLiteral("识别结果"));
    QVERIFY(!view.resultContent()->skeleton()->isVisible());
    QCOMPARE(view.resultContent()->primaryText()->text(), englishText);
    QVERIFY(view.translateButton()->isEnabled());
}

// A proxy answers the translation with a 502 page of megabytes: the panel
// shows its text, cut to an error line, and the event loop answers all the
// while.
void TestResultPanelView::proxyPageOfMegabytesStaysOneErrorLine() {
    Fixture fixture;
    FakeModelServer server;
    FakeModelServer::Response page;
    page.status = 502;
    page.contentType = "text/html";
    page.chunked = true;
    page.compressed = false;
    page.pieces.append("<html><head><title>502</title></head><body><h1>502 Bad Gateway</h1>");
    for (int i = 0; i < 128; ++i) {
        page.pieces.append(QByteArray(16 * 1024, 'w').replace(0, 3, "<p>") + "</p>");
    }
    page.delayBetweenPieces = std::chrono::milliseconds(5);
    server.enqueue(page);
    Model::Services services = fixture.services();
    services.translationService = TranslationService(clientFor(server));
    fixture.model =
        Model::create(englishText, QString(), std::nullopt, std::nullopt, std::move(services));
    ResultPanelView& view = fixture.showView();

    int ticksWhileServed = 0;
    QTimer ticks;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, &ticks,
                     [&] { ticksWhileServed += server.isServingBody() ? 1 : 0; });
    ticks.start();
    fixture.model->translate();
    QTRY_VERIFY_WITH_TIMEOUT(view.errorLine()->isVisible(), timeout);
    const QString line = view.errorLine()->text();
    QVERIFY2(line.startsWith(QStringLiteral("请求失败（HTTP 502）：502 Bad Gateway\nwww")),
             qPrintable(line.left(100)));
    QVERIFY(!line.contains(QLatin1Char('<')));
    QVERIFY2(line.size() <= DeepSeekError::shownTextLimit + 20,
             qPrintable(QString::number(line.size())));
    QVERIFY(ticksWhileServed > 0);
    // The rest of the page was never fetched.
    QVERIFY(server.waitForAbandonedStreams(1, std::chrono::seconds(10)));
}

// A service whose 401 echoes the Bearer token and an extra header: the
// failed follow-up's answer hides them on the screen, in the history the
// next answer writes, and in the context the next question sends.
void TestResultPanelView::echoedSecretsAreNotShownKeptOrSentAgain() {
    Fixture fixture;
    const QString key = QStringLiteral("sk-live-9f8e7d6c5b4a");
    const QString orgToken = QStringLiteral("org-31337-private");
    FakeModelServer server;
    server.enqueue(FakeModelServer::dataEvents({chunk(QStringLiteral("A fox.")), "[DONE]"}));
    server.setHandler([](const FakeModelServer::Request& request) {
        const QString message = QStringLiteral("Invalid credentials: %1 (org %2)")
                                    .arg(request.header(QStringLiteral("Authorization")),
                                         request.header(QStringLiteral("X-Org-Token")));
        return FakeModelServer::json(
            401, QJsonDocument(QJsonObject{{"error", QJsonObject{{"message", message}}}})
                     .toJson(QJsonDocument::Compact));
    });
    Model::Services services = fixture.services();
    services.aiService =
        AIService(clientFor(server, key, {{QStringLiteral("X-Org-Token"), orgToken}}));
    fixture.history->save(englishText, std::nullopt, QStringLiteral("capture-translation"));
    fixture.model =
        Model::create(englishText, QString(), std::nullopt, std::nullopt, std::move(services));
    ResultPanelView& view = fixture.showView();

    fixture.model->startConversation(AIAction::explain);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.model->aiOutput(), QStringLiteral("A fox."), timeout);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.model->isAIStreaming(), timeout);
    fixture.model->askFollowUp(QStringLiteral("Why?"));
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.model->isFollowUpStreaming(), timeout);
    const QString failed = fixture.model->followUps().first().answer;
    QVERIFY2(failed.startsWith(QStringLiteral("Invalid credentials: ••••")), qPrintable(failed));
    QTRY_COMPARE_WITH_TIMEOUT(view.turns().at(1)->answer()->text(), failed, timeout);
    for (const QString& secret : {key, orgToken}) {
        QVERIFY2(!failed.contains(secret), qPrintable(failed));
    }

    // The next question carries the failed answer as context, hidden, and
    // its answer writes the transcript to the history.
    server.enqueue(FakeModelServer::dataEvents({chunk(QStringLiteral("Because.")), "[DONE]"}));
    fixture.model->askFollowUp(QStringLiteral("And then?"));
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 3, timeout);
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.model->isFollowUpStreaming(), timeout);
    const QByteArray sent = server.requests().last().body;
    QVERIFY(sent.contains("Invalid credentials: \xe2\x80\xa2\xe2\x80\xa2"));
    QFile file(fixture.environment.path("history.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray history = file.readAll();
    QVERIFY(history.contains("Because."));
    for (const QString& secret : {key, orgToken}) {
        QVERIFY2(!sent.contains(secret.toUtf8()), sent.constData());
        QVERIFY2(!history.contains(secret.toUtf8()), history.constData());
    }
}

void TestResultPanelView::overlayToggle() {
    Fixture fixture;
    fixture.translator->enqueue(FakeModelClient::held());
    ResultPanelView& view = fixture.show(
        QStringLiteral("Hello\nWorld"), QString(),
        recognition({QStringLiteral("Hello"), QStringLiteral("World")}, QStringLiteral("en")),
        capture());
    QVERIFY(!view.overlayToggle());
    fixture.model->translate();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.translator->calls().size(), 1, timeout);
    QVERIFY(!view.overlayToggle());

    const Async::StreamWriter<QString> writer = fixture.translator->openStream(0);
    writer.send(QStringLiteral("你好\n"));
    QTRY_VERIFY_WITH_TIMEOUT(view.overlayToggle(), timeout);
    QCOMPARE(view.overlayToggle()->icon(), ZEIcon::image);
    QCOMPARE(view.overlayToggle()->toolTip(), QStringLiteral("原图翻译"));
    QVERIFY(!view.showsImageOverlay());

    QTest::mouseClick(view.overlayToggle(), Qt::LeftButton);
    QVERIFY(fixture.model->showsImageOverlay());
    QVERIFY(view.showsImageOverlay());
    QVERIFY(view.imageOverlay() && view.imageOverlay()->isVisible());
    QVERIFY(!view.readingFlow()->isVisible());
    QCOMPARE(view.overlayToggle()->icon(), ZEIcon::alignLeft);
    QCOMPARE(view.overlayToggle()->toolTip(), QStringLiteral("返回文本"));
    writer.send(QStringLiteral("世界"));
    QTRY_COMPARE_WITH_TIMEOUT(view.imageOverlay()->translatedText(), QStringLiteral("你好\n世界"),
                              timeout);

    QTest::mouseClick(view.overlayToggle(), Qt::LeftButton);
    QVERIFY(!fixture.model->showsImageOverlay());
    QVERIFY(!view.showsImageOverlay());
    QVERIFY(view.readingFlow()->isVisible());
    QCOMPARE(view.overlayToggle()->icon(), ZEIcon::image);
    writer.finish();
}

void TestResultPanelView::textResultNeverShowsTheOverlay() {
    Fixture fixture;
    ResultPanelView& view = fixture.show(englishText, QStringLiteral("译文"));
    QVERIFY(!view.overlayToggle());
    fixture.model->setShowsImageOverlay(true);
    QVERIFY(!view.showsImageOverlay());
    QVERIFY(!view.imageOverlay());
    QVERIFY(view.readingFlow()->isVisible());
}

void TestResultPanelView::copyAndReadAloudAreAlwaysThere() {
    Fixture fixture;
    ResultPanelView& view = fixture.show(englishText, QStringLiteral("敏捷的棕色狐狸"));
    QVERIFY(view.copyButton()->isEnabled());
    QCOMPARE(view.copyButton()->toolTip(), QStringLiteral("复制"));
    QCOMPARE(view.speakButton()->toolTip(), QStringLiteral("朗读"));
    QTest::mouseClick(view.copyButton(), Qt::LeftButton);
    QCOMPARE(fixture.desktop.pasteboard().text(),
             std::optional<QString>(QStringLiteral("敏捷的棕色狐狸")));
    QTest::mouseClick(view.speakButton(), Qt::LeftButton);
    QVERIFY(!fixture.speech->isEmpty());
    QCOMPARE(fixture.speech->last().kind, FakeSpeaker::Event::Kind::speak);
    QCOMPARE(fixture.speech->last().text, QStringLiteral("敏捷的棕色狐狸"));

    // Nothing to act on: still enabled.
    Fixture empty;
    ResultPanelView& blank = empty.show(QString());
    QVERIFY(blank.copyButton()->isEnabled());
    QVERIFY(blank.speakButton()->isEnabled());
}

void TestResultPanelView::originalFoldsOut_data() {
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<Theme::ColorToken>("token");
    QTest::newRow("recognised text") << englishText << englishText << Theme::ColorToken::ink2;
    QTest::newRow("nothing recognised") << ""
                                        << "暂无内容" << Theme::ColorToken::ink2;
}

void TestResultPanelView::originalFoldsOut() {
    QFETCH(QString, original);
    QFETCH(QString, shown);
    QFETCH(Theme::ColorToken, token);
    Fixture fixture;
    ResultPanelView& view = fixture.show(original, QStringLiteral("译文"));
    ResultContentView* content = view.resultContent();
    QCOMPARE(content->header()->text(), QStringLiteral("翻译"));
    QCOMPARE(content->primaryText()->text(), QStringLiteral("译文"));
    QVERIFY(content->originalToggle()->isVisible());
    QVERIFY(!content->originalText()->isVisible());
    QCOMPARE(content->originalToggle()->chevronRotation(), 0.0);

    QTest::mouseClick(content->originalToggle(), Qt::LeftButton);
    QVERIFY(view.showsOriginal());
    QVERIFY(content->originalText()->isVisible());
    QCOMPARE(content->originalText()->text(), shown);
    QCOMPARE(content->originalText()->colorToken(), token);
    QTRY_COMPARE_WITH_TIMEOUT(content->originalToggle()->chevronRotation(), 180.0, timeout);

    QTest::mouseClick(content->originalToggle(), Qt::LeftButton);
    QVERIFY(!view.showsOriginal());
    QTRY_VERIFY_WITH_TIMEOUT(!content->originalText()->isVisible(), timeout);
    QTRY_COMPARE_WITH_TIMEOUT(content->originalToggle()->chevronRotation(), 0.0, timeout);
}

void TestResultPanelView::turnWaitsForTheFirstFragment() {
    Fixture fixture;
    fixture.assistant->enqueue(FakeModelClient::held());
    ResultPanelView& view = fixture.show(englishText);
    fixture.model->startConversation(AIAction::explain);
    QCOMPARE(view.turns().size(), 1);
    ConversationTurnView* turn = view.turns().first();
    QVERIFY(turn->showsWaitingRow());
    QVERIFY(!turn->answer()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(fixture.assistant->heldStreamCount(), 1, timeout);
    fixture.assistant->openStream(0).send(QStringLiteral("答"));
    QTRY_VERIFY_WITH_TIMEOUT(!turn->showsWaitingRow(), timeout);
    QVERIFY(turn->answer()->isVisible());
    QCOMPARE(turn->answer()->text(), QStringLiteral("答"));
    fixture.assistant->openStream(0).finish();
}

void TestResultPanelView::questionFieldTakesTheFocusWhenAConversationStarts() {
    Fixture fixture;
    fixture.assistant->enqueue(FakeModelClient::answer({"一"}));
    fixture.assistant->enqueue(FakeModelClient::answer({"二"}));
    fixture.assistant->enqueue(FakeModelClient::answer({"三"}));
    ResultPanelView& view = fixture.show(englishText);
    view.translateButton()->setFocus();
    QVERIFY(!view.promptField()->hasFocus());

    QElapsedTimer clock;
    clock.start();
    fixture.model->startConversation(AIAction::explain);
    QTRY_VERIFY_WITH_TIMEOUT(view.promptField()->hasFocus(), timeout);
    QVERIFY2(clock.elapsed() >= ResultPanelRules::promptFocusDelayMilliseconds - 5,
             qPrintable(QStringLiteral("focused after %1 ms").arg(clock.elapsed())));
    QVERIFY(view.isPromptFocused());
    QTRY_COMPARE_WITH_TIMEOUT(view.promptBar()->focusAmount(), 1.0, timeout);

    // Closing and starting another conversation focuses it again.
    fixture.model->closeAIConversation();
    view.translateButton()->setFocus();
    fixture.model->startConversation(AIAction::summarize);
    QTRY_VERIFY_WITH_TIMEOUT(view.promptField()->hasFocus(), timeout);

    // A view built while a conversation exists leaves the focus alone.
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.model->isAIStreaming(), timeout);
    fixture.view.reset();
    ResultPanelView& again = fixture.showView();
    again.translateButton()->setFocus();
    QTest::qWait(ResultPanelRules::promptFocusDelayMilliseconds + 150);
    QVERIFY(!again.promptField()->hasFocus());
    QVERIFY(again.translateButton()->hasFocus());
}

void TestResultPanelView::readingFlowFollowsAnAnswerNotATranslation() {
    Fixture fixture;
    fixture.translator->enqueue(FakeModelClient::held());
    fixture.assistant->enqueue(FakeModelClient::held());
    ResultPanelView& view =
        fixture.show(englishText, QString(), std::nullopt, std::nullopt, QSize(420, 400));
    QScrollBar* bar = view.readingFlow()->verticalScrollBar();

    // A long translation grows the column but leaves it where it is.
    fixture.model->translate();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.translator->heldStreamCount(), 1, timeout);
    const Async::StreamWriter<QString> translation = fixture.translator->openStream(0);
    for (int i = 0; i < 40; ++i) {
        translation.send(QStringLiteral("这是一段很长的译文，用来撑开阅读区域。"));
    }
    translation.finish();
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.model->isTranslating(), timeout);
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0, timeout);
    QTest::qWait(100);
    QCOMPARE(bar->value(), 0);

    // A streamed answer brings its end into view.
    fixture.model->startConversation(AIAction::explain);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.assistant->heldStreamCount(), 1, timeout);
    const Async::StreamWriter<QString> answer = fixture.assistant->openStream(0);
    // 16 characters a fragment: the last one reaches 320, a step of 80.
    for (int i = 0; i < 20; ++i) {
        answer.send(QStringLiteral("回答的一部分，继续增长，内容很长"));
        QTest::qWait(5);
    }
    answer.finish();
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.model->isAIStreaming(), timeout);
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0, timeout);
    // The end anchor sits at the bottom of the visible area.
    QWidget* anchor =
        view.readingFlow()->widget()->findChild<QWidget*>(QStringLiteral("conversation-bottom"));
    QVERIFY(anchor);
    QTRY_COMPARE_WITH_TIMEOUT(anchor->geometry().bottom() + 1 - bar->value(),
                              view.readingFlow()->viewport()->height(), timeout);
    QVERIFY2(bar->value() <= bar->maximum(), qPrintable(describe(fixture.assistant->calls())));
}

void TestResultPanelView::finishedAnswerEndsInView_data() {
    QTest::addColumn<bool>("followUp");
    QTest::addColumn<QStringList>("fragments");
    QTest::addColumn<bool>("reduceMotion");
    // Two lines in all, far below a growth step: only the first fragment
    // scrolls by the growth rule.
    const QStringList twoLines{QStringLiteral("先说结论：它更像一份会议通知。"),
                               QStringLiteral("\n再补一句：时间改到了周五下午。")};
    QTest::newRow("follow-up, a second line later") << true << twoLines << false;
    QTest::newRow("follow-up, a second line later, reduce motion") << true << twoLines << true;
    QTest::newRow("follow-up, both lines at once")
        << true << QStringList{twoLines.join(QString())} << false;
    QTest::newRow("first answer, a second line later") << false << twoLines << false;
}

void TestResultPanelView::finishedAnswerEndsInView() {
    QFETCH(bool, followUp);
    QFETCH(QStringList, fragments);
    QFETCH(bool, reduceMotion);
    ScopedFakeAppearance appearance;
    appearance->setReduceMotion(reduceMotion);
    Fixture fixture;
    fixture.assistant->enqueue(FakeModelClient::held());
    fixture.assistant->enqueue(FakeModelClient::held());
    // A long recognised text, so the column scrolls.
    QString longText;
    for (int i = 0; i < 12; ++i) {
        longText += englishText + QLatin1Char('\n');
    }
    ResultPanelView& view =
        fixture.show(longText, QString(), std::nullopt, std::nullopt, QSize(420, 400));
    QScrollBar* bar = view.readingFlow()->verticalScrollBar();

    const auto stream = [&](int index, const QStringList& pieces) {
        QTRY_COMPARE_WITH_TIMEOUT(fixture.assistant->heldStreamCount(), index + 1, timeout);
        const Async::StreamWriter<QString> writer = fixture.assistant->openStream(index);
        for (const QString& piece : pieces) {
            writer.send(piece);
            // Each piece comes after the last one has settled, as a slow
            // service writes them.
            QTest::qWait(50);
            QTRY_VERIFY_WITH_TIMEOUT(ResultPanelMotion::isSettled(&view), timeout);
        }
        writer.finish();
    };
    fixture.model->startConversation(AIAction::explain);
    if (followUp) {
        stream(0, {QStringLiteral("第一个回答很长，一段接着一段地写下去。").repeated(12)});
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.model->isAIStreaming(), timeout);
        QTRY_VERIFY_WITH_TIMEOUT(ResultPanelMotion::isSettled(&view), timeout);
        fixture.model->askFollowUp(QStringLiteral("为什么？"));
        stream(1, fragments);
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.model->isFollowUpStreaming(), timeout);
    } else {
        stream(0, fragments);
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.model->isAIStreaming(), timeout);
    }
    QTRY_VERIFY_WITH_TIMEOUT(ResultPanelMotion::isSettled(&view), timeout);
    QVERIFY(bar->maximum() > 0);

    // The answer's last line is above the composer, and the end anchor sits
    // at the bottom of the visible area.
    SelectableText* answer = view.turns().last()->answer();
    QCOMPARE(answer->toPlainText(), fragments.join(QString()));
    QWidget* column = view.readingFlow()->widget();
    const int viewport = view.readingFlow()->viewport()->height();
    QWidget* anchor = column->findChild<QWidget*>(QStringLiteral("conversation-bottom"));
    QTRY_COMPARE_WITH_TIMEOUT(anchor->geometry().bottom() + 1 - bar->value(), viewport, timeout);
    const int answerBottom = answer->mapTo(column, QPoint(0, answer->height())).y();
    QVERIFY2(answerBottom - bar->value() <= viewport,
             qPrintable(QStringLiteral("the answer ends at %1 of %2")
                            .arg(answerBottom - bar->value())
                            .arg(viewport)));
}

void TestResultPanelView::burstReachesTheViewOncePerFrame_data() {
    QTest::addColumn<QString>("stream");
    QTest::newRow("translation") << "translation";
    QTest::newRow("first answer") << "first answer";
    QTest::newRow("follow-up") << "follow-up";
}

void TestResultPanelView::burstReachesTheViewOncePerFrame() {
    QFETCH(QString, stream);
    Fixture fixture;
    fixture.history->save(englishText, std::nullopt, HistoryRecordType::captureTranslation);
    fixture.translator->enqueue(FakeModelClient::held());
    if (stream == QStringLiteral("follow-up")) {
        fixture.assistant->enqueue(FakeModelClient::answer({QStringLiteral("第一个回答。")}));
    }
    fixture.assistant->enqueue(FakeModelClient::held());
    ResultPanelView& view =
        fixture.show(englishText, QString(), std::nullopt, std::nullopt, QSize(420, 400));
    FakeModelClient* client = fixture.assistant.get();
    if (stream == QStringLiteral("translation")) {
        fixture.model->translate();
        client = fixture.translator.get();
    } else {
        fixture.model->startConversation(AIAction::explain);
        if (stream == QStringLiteral("follow-up")) {
            QTRY_VERIFY_WITH_TIMEOUT(!fixture.model->isAIStreaming(), timeout);
            fixture.model->askFollowUp(QStringLiteral("然后呢？"));
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(client->heldStreamCount(), 1, timeout);
    const Async::StreamWriter<QString> writer = client->openStream(0);
    // The turn or the block is there, waiting for its first fragment.
    QTRY_VERIFY_WITH_TIMEOUT(ResultPanelMotion::isSettled(&view), timeout);
    SelectableText* text = stream == QStringLiteral("translation")
                               ? view.resultContent()->primaryText()
                               : view.turns().last()->answer();
    UpdatesPerFrame counted(text->document());
    const QString whole = sendBurst(writer, 1000);
    writer.finish();
    const auto finished = [&] {
        return stream == QStringLiteral("translation")    ? !fixture.model->isTranslating()
               : stream == QStringLiteral("first answer") ? !fixture.model->isAIStreaming()
                                                          : !fixture.model->isFollowUpStreaming();
    };
    QTRY_VERIFY_WITH_TIMEOUT(finished(), timeout);
    QTRY_VERIFY_WITH_TIMEOUT(ResultPanelMotion::isSettled(&view), timeout);
    counted.stop();

    QCOMPARE(text->toPlainText(), whole);
    QVERIFY2(counted.atMostOncePerFrame(), qPrintable(counted.summary()));
    // The record holds the whole text.
    QCOMPARE(fixture.history->records().first().resultText.value_or(QString()),
             stream == QStringLiteral("translation") ? whole
                                                     : fixture.model->conversationTranscript());
    QVERIFY(fixture.history->records().first().resultText->contains(whole));

    // An answer's end is in view; a translation leaves the column where it
    // was.
    QScrollBar* bar = view.readingFlow()->verticalScrollBar();
    if (stream == QStringLiteral("translation")) {
        QCOMPARE(bar->value(), 0);
    } else {
        QWidget* anchor = view.readingFlow()->widget()->findChild<QWidget*>(
            QStringLiteral("conversation-bottom"));
        QVERIFY(bar->maximum() > 0);
        QTRY_COMPARE_WITH_TIMEOUT(anchor->geometry().bottom() + 1 - bar->value(),
                                  view.readingFlow()->viewport()->height(), timeout);
    }
}

void TestResultPanelView::longBacklogEndsInView_data() {
    QTest::addColumn<bool>("followUp");
    QTest::newRow("first answer") << false;
    QTest::newRow("follow-up") << true;
}

void TestResultPanelView::longBacklogEndsInView() {
    // Far more than a frame lays out, all at once: the reading flow follows the
    // answer while the rest is laid out, to its end.
    QFETCH(bool, followUp);
    Fixture fixture;
    if (followUp) {
        fixture.assistant->enqueue(FakeModelClient::answer({QStringLiteral("第一个回答。")}));
    }
    fixture.assistant->enqueue(FakeModelClient::held());
    ResultPanelView& view =
        fixture.show(englishText, QString(), std::nullopt, std::nullopt, QSize(420, 400));
    fixture.model->startConversation(AIAction::explain);
    if (followUp) {
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.model->isAIStreaming(), timeout);
        fixture.model->askFollowUp(QStringLiteral("然后呢？"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(fixture.assistant->heldStreamCount(), 1, timeout);
    QTRY_VERIFY_WITH_TIMEOUT(ResultPanelMotion::isSettled(&view), timeout);
    const Async::StreamWriter<QString> writer = fixture.assistant->openStream(0);
    // One fragment, so the model has it all at once.
    QString whole;
    for (int i = 0; i < 20000; ++i) {
        whole += QStringLiteral("很长的回答里的一个片段，第%1个。").arg(i) +
                 (i % 20 == 19 ? QStringLiteral("\n") : QString());
    }
    writer.send(whole);
    writer.finish();
    QTRY_VERIFY_WITH_TIMEOUT(
        !fixture.model->isAIStreaming() && !fixture.model->isFollowUpStreaming(), timeout);
    QTRY_VERIFY_WITH_TIMEOUT(ResultPanelMotion::isSettled(&view), timeout);
    QCOMPARE(view.turns().last()->answer()->toPlainText(), whole);
    QScrollBar* bar = view.readingFlow()->verticalScrollBar();
    QWidget* anchor =
        view.readingFlow()->widget()->findChild<QWidget*>(QStringLiteral("conversation-bottom"));
    QTRY_COMPARE_WITH_TIMEOUT(anchor->geometry().bottom() + 1 - bar->value(),
                              view.readingFlow()->viewport()->height(), timeout);
}

void TestResultPanelView::tallFadingPieceDrawsWhereItShows() {
    // A text much taller than the scroll view it sits in, coming in while
    // the view shows its end: mid-fade it draws the lines that show there,
    // fainter than once it has come in; and so when it leaves.
    QWidget window;
    window.resize(300, 200);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(&window);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll);
    auto* column = new QWidget;
    auto* columnLayout = new QVBoxLayout(column);
    auto* text = new SelectableText(QFont(), Theme::ColorToken::ink, 0, column);
    QStringList lines;
    for (int i = 0; i < 200; ++i) {
        lines.append(QStringLiteral("line %1 WWWW").arg(i));
    }
    text->setText(lines.join(QLatin1Char('\n')));
    columnLayout->addWidget(text);
    scroll->setWidget(column);
    text->hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    ResultPanelMotion::present(text, true, ResultPanelRules::Piece::resultText, false);
    const ResultPanelMotion::Presence* presence = ResultPanelMotion::presenceOf(text);
    QVERIFY(presence && presence->isRunning());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QVERIFY(scroll->verticalScrollBar()->value() > 1000);
    while (presence->progress() < 0.3 && presence->isRunning()) {
        QTest::qWait(2);
    }
    const QImage fading = renderWidget(*scroll->viewport(), Qt::white);
    QTRY_VERIFY_WITH_TIMEOUT(!presence->isRunning(), timeout);
    const QImage settled = renderWidget(*scroll->viewport(), Qt::white);

    // The same rows carry ink, the fading ones lighter.
    int rowsWithInk = 0;
    int matchingRows = 0;
    qint64 fadingInk = 0;
    qint64 settledInk = 0;
    for (int y = 0; y < settled.height(); ++y) {
        int fadingRow = 0;
        int settledRow = 0;
        for (int x = 0; x < settled.width(); ++x) {
            fadingRow += 255 - fading.pixelColor(x, y).lightness();
            settledRow += 255 - settled.pixelColor(x, y).lightness();
        }
        fadingInk += fadingRow;
        settledInk += settledRow;
        if (settledRow > 0) {
            ++rowsWithInk;
            matchingRows += fadingRow > 0 ? 1 : 0;
        }
    }
    QVERIFY(rowsWithInk > 20);
    QVERIFY2(matchingRows >= rowsWithInk * 9 / 10,
             qPrintable(QStringLiteral("%1 of %2 rows").arg(matchingRows).arg(rowsWithInk)));
    QVERIFY2(fadingInk > 0 && fadingInk < settledInk,
             qPrintable(QStringLiteral("%1 vs %2").arg(fadingInk).arg(settledInk)));

    // Leaving, it fades out where it showed, from a picture of what showed
    // there, not of all its lines.
    ResultPanelMotion::present(text, false, ResultPanelRules::Piece::resultText, false);
    QWidget* ghost = column->findChild<QWidget*>(QStringLiteral("transition-ghost"));
    QVERIFY(ghost);
    QVERIFY2(ghost->height() <= scroll->viewport()->height(),
             qPrintable(QStringLiteral("%1 high").arg(ghost->height())));
    const QImage leaving = renderWidget(*scroll->viewport(), Qt::white);
    int leavingRows = 0;
    for (int y = 0; y < leaving.height(); ++y) {
        bool inked = false;
        bool settledInked = false;
        for (int x = 0; x < leaving.width(); ++x) {
            inked = inked || leaving.pixelColor(x, y).lightness() < 250;
            settledInked = settledInked || settled.pixelColor(x, y).lightness() < 250;
        }
        leavingRows += inked && settledInked ? 1 : 0;
    }
    QVERIFY2(leavingRows >= rowsWithInk * 9 / 10,
             qPrintable(QStringLiteral("%1 of %2 rows").arg(leavingRows).arg(rowsWithInk)));
    QTRY_VERIFY_WITH_TIMEOUT(!ResultPanelMotion::isMoving(column), timeout);
}

void TestResultPanelView::hoveringAChipHighlightsIt() {
    Fixture fixture;
    ResultPanelView& view = fixture.show(englishText);
    const QList<SuggestionChip*> chips = view.suggestionChips();
    QCOMPARE(chips.size(), 3);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QEvent leave(QEvent::Leave);

    QApplication::sendEvent(chips.at(0), &enter);
    QCOMPARE(view.hoveredSuggestion(), std::optional<QString>(QStringLiteral("问问 AI")));
    QVERIFY(chips.at(0)->isHighlighted());
    // Onto the next chip, the exit reported first: the second stays.
    QApplication::sendEvent(chips.at(0), &leave);
    QApplication::sendEvent(chips.at(1), &enter);
    QCOMPARE(view.hoveredSuggestion(), std::optional<QString>(QStringLiteral("提炼重点")));
    QVERIFY(!chips.at(0)->isHighlighted());
    QVERIFY(chips.at(1)->isHighlighted());
    // The entry reported first: no chip stays.
    QApplication::sendEvent(chips.at(2), &enter);
    QApplication::sendEvent(chips.at(1), &leave);
    QCOMPARE(view.hoveredSuggestion(), std::nullopt);
    for (SuggestionChip* chip : chips) {
        QVERIFY(!chip->isHighlighted());
    }
}

void TestResultPanelView::hidingTheViewKeepsItsStreams() {
    Fixture fixture;
    fixture.translator->enqueue(FakeModelClient::held({"部分"}));
    ResultPanelView& view = fixture.show(englishText);
    fixture.model->translate();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.model->translation(), QStringLiteral("部分"), timeout);
    // A workspace switch hides the panel; the translation streams on.
    view.hide();
    const Async::StreamWriter<QString> writer = fixture.translator->openStream(0);
    QVERIFY(writer.isOpen());
    writer.send(QStringLiteral("译文"));
    writer.finish();
    QTRY_VERIFY_WITH_TIMEOUT(!fixture.model->isTranslating(), timeout);
    QCOMPARE(fixture.model->translation(), QStringLiteral("部分译文"));
    view.show();
    QCOMPARE(view.resultContent()->primaryText()->text(), QStringLiteral("部分译文"));
    QCOMPARE(fixture.closes, 0);
}

void TestResultPanelView::skeletonStaysStillUnderReduceMotion_data() {
    QTest::addColumn<bool>("reduceMotion");
    QTest::newRow("motion") << false;
    QTest::newRow("reduce motion") << true;
}

void TestResultPanelView::skeletonStaysStillUnderReduceMotion() {
    QFETCH(bool, reduceMotion);
    ScopedFakeAppearance appearance;
    appearance->setReduceMotion(reduceMotion);
    Fixture fixture;
    fixture.translator->enqueue(FakeModelClient::held());
    ResultPanelView& view = fixture.show(englishText);
    fixture.model->translate();
    TranslationSkeleton* skeleton = view.resultContent()->skeleton();
    QTRY_VERIFY_WITH_TIMEOUT(skeleton->isVisible(), timeout);
    QCOMPARE(skeleton->isPulsing(), !reduceMotion);
    if (reduceMotion) {
        QCOMPARE(TranslationSkeleton::barOpacity(0, 0.0, true), 0.13);
        QCOMPARE(TranslationSkeleton::barOpacity(1, 1.0, true), 0.10);
    } else {
        // Between the two phases the bars fade from one opacity to the other.
        QCOMPARE(TranslationSkeleton::barOpacity(0, 0.0, false), 0.17);
        QCOMPARE(TranslationSkeleton::barOpacity(0, 1.0, false), 0.10);
        QCOMPARE(TranslationSkeleton::barOpacity(1, 0.0, false), 0.13);
        QCOMPARE(TranslationSkeleton::barOpacity(1, 1.0, false), 0.07);
    }
    fixture.translator->openStream(0).send(QStringLiteral("译"));
    QTRY_VERIFY_WITH_TIMEOUT(!skeleton->isVisible(), timeout);
    QVERIFY(!skeleton->isPulsing());
    fixture.translator->openStream(0).finish();
}

void TestResultPanelView::streamedTextFadesInUnlessReduceMotion_data() {
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("reduceMotion");
    QTest::newRow("translation") << false << false;
    QTest::newRow("translation, reduce motion") << false << true;
    QTest::newRow("answer") << true << false;
    QTest::newRow("answer, reduce motion") << true << true;
}

void TestResultPanelView::streamedTextFadesInUnlessReduceMotion() {
    QFETCH(bool, answer);
    QFETCH(bool, reduceMotion);
    ScopedFakeAppearance appearance;
    appearance->setReduceMotion(reduceMotion);
    Fixture fixture;
    fixture.translator->enqueue(FakeModelClient::held({QStringLiteral("第一段。")}));
    fixture.assistant->enqueue(FakeModelClient::held({QStringLiteral("第一段。")}));
    ResultPanelView& view = fixture.show(englishText);
    FakeModelClient* client = answer ? fixture.assistant.get() : fixture.translator.get();
    if (answer) {
        fixture.model->startConversation(AIAction::explain);
    } else {
        fixture.model->translate();
    }
    QTRY_COMPARE_WITH_TIMEOUT(client->heldStreamCount(), 1, timeout);
    QTRY_VERIFY_WITH_TIMEOUT(ResultPanelMotion::isSettled(&view), timeout);
    SelectableText* text =
        answer ? view.turns().first()->answer() : view.resultContent()->primaryText();
    QCOMPARE(text->toPlainText(), QStringLiteral("第一段。"));

    // The next fragment is appended and comes in softly, or at once.
    client->openStream(0).send(QStringLiteral("第二段。"));
    QTRY_COMPARE_WITH_TIMEOUT(text->toPlainText(), QStringLiteral("第一段。第二段。"), timeout);
    QCOMPARE(text->isFading(), !reduceMotion);
    QCOMPARE(text->fadingRangeCount(), reduceMotion ? 0 : 1);
    client->openStream(0).finish();
}

void TestResultPanelView::leavingPieceStaysUntilItsTransitionEnds_data() {
    QTest::addColumn<QString>("piece");
    QTest::newRow("chip row, a conversation starts") << "chips";
    QTest::newRow("first turn, the conversation closes") << "first turn";
    QTest::newRow("follow-up turn, the conversation closes") << "follow-up";
    QTest::newRow("error line, a new translation starts") << "error";
    QTest::newRow("original text, folded again") << "original";
}

void TestResultPanelView::leavingPieceStaysUntilItsTransitionEnds() {
    QFETCH(QString, piece);
    Fixture fixture;
    fixture.assistant->enqueue(FakeModelClient::answer({"第一个回答"}));
    fixture.assistant->enqueue(FakeModelClient::answer({"第二个回答"}));
    fixture.translator->enqueue(FakeModelClient::failure(DeepSeekError::emptyResponse()));
    fixture.translator->enqueue(FakeModelClient::held());
    ResultPanelView& view = fixture.show(englishText, QStringLiteral("译文"));
    QWidget* leaving = nullptr;
    QString shownText;
    std::function<QString()> text;
    if (piece == QStringLiteral("chips")) {
        leaving = view.suggestionRow();
        fixture.model->startConversation(AIAction::explain);
    } else if (piece == QStringLiteral("first turn") || piece == QStringLiteral("follow-up")) {
        fixture.model->startConversation(AIAction::whatIsThis);
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.model->isAIStreaming(), timeout);
        if (piece == QStringLiteral("follow-up")) {
            fixture.model->submit(QStringLiteral("然后呢？"), AIAction::explain);
            QTRY_VERIFY_WITH_TIMEOUT(!fixture.model->isFollowUpStreaming(), timeout);
        }
        QTRY_VERIFY_WITH_TIMEOUT(ResultPanelMotion::isSettled(&view), timeout);
        ConversationTurnView* turn = view.turns().last();
        leaving = turn;
        shownText = turn->question()->text();
        text = [turn] {
            return turn->question()->text();
        };
        fixture.model->closeAIConversation();
    } else if (piece == QStringLiteral("error")) {
        fixture.model->translate();
        QTRY_VERIFY_WITH_TIMEOUT(fixture.model->errorMessage().has_value(), timeout);
        QTRY_VERIFY_WITH_TIMEOUT(ResultPanelMotion::isSettled(&view), timeout);
        leaving = view.errorLine();
        shownText = view.errorLine()->text();
        text = [&view] {
            return view.errorLine()->text();
        };
        fixture.model->translate();
        QVERIFY(!fixture.model->errorMessage().has_value());
    } else {
        QTest::mouseClick(view.resultContent()->originalToggle(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(ResultPanelMotion::isSettled(&view), timeout);
        leaving = view.resultContent()->originalText()->parentWidget();
        QTest::mouseClick(view.resultContent()->originalToggle(), Qt::LeftButton);
    }
    QPointer<QWidget> watched = leaving;
    const ResultPanelMotion::Presence* presence = ResultPanelMotion::presenceOf(leaving);
    QVERIFY(presence);
    QVERIFY(!presence->isPresent());

    // On its way out it is still drawn, with what it showed, and gives up
    // its room little by little.
    QTest::qWait(60);
    QVERIFY(watched && watched->isVisible());
    QVERIFY(presence->isLeaving());
    QVERIFY2(presence->progress() > 0.0 && presence->progress() < 1.0,
             qPrintable(QString::number(presence->progress())));
    const auto* slot = dynamic_cast<const TransitionSlot*>(leaving->parentWidget());
    QVERIFY(slot);
    QVERIFY(slot->isVisible());
    QVERIFY2(slot->extent() < 1.0, qPrintable(QString::number(slot->extent())));
    QVERIFY(slot->height() < leaving->height());
    if (text) {
        QCOMPARE(text(), shownText);
    }

    // Then it is gone (a follow-up turn for good).
    QTRY_VERIFY_WITH_TIMEOUT(!watched || !watched->isVisible(), timeout);
    QVERIFY(!watched || !presence->isRunning());
    if (piece == QStringLiteral("follow-up")) {
        QTRY_VERIFY_WITH_TIMEOUT(watched.isNull(), timeout);
    } else {
        QVERIFY(watched);
    }
    QVERIFY(ResultPanelMotion::isSettled(&view));
}

void TestResultPanelView::interruptedTransitionGoesOnFromWhereItWas() {
    Fixture fixture;
    fixture.assistant->enqueue(FakeModelClient::held());
    ResultPanelView& view = fixture.show(englishText);
    QWidget* chips = view.suggestionRow();
    fixture.model->startConversation(AIAction::explain);
    const ResultPanelMotion::Presence* presence = ResultPanelMotion::presenceOf(chips);
    QVERIFY(presence);
    QTRY_VERIFY_WITH_TIMEOUT(presence->progress() < 0.7, timeout);
    QVERIFY(presence->isLeaving());

    // Closing the conversation halfway brings the row back from where it is.
    const double reached = presence->progress();
    fixture.model->closeAIConversation();
    QVERIFY(presence->isPresent());
    QVERIFY(chips->isVisible());
    QVERIFY(presence->isRunning());
    QVERIFY2(std::abs(presence->progress() - reached) < 1e-9,
             qPrintable(QStringLiteral("%1 -> %2").arg(reached).arg(presence->progress())));
    double lowest = presence->progress();
    QElapsedTimer clock;
    clock.start();
    while (presence->isRunning() && clock.elapsed() < timeout) {
        QTest::qWait(5);
        QVERIFY(chips->isVisible());
        lowest = std::min(lowest, presence->progress());
    }
    QVERIFY(!presence->isRunning());
    QCOMPARE(presence->progress(), 1.0);
    // It turned back at once: it never went on towards nothing.
    QVERIFY2(lowest >= reached - 0.05, qPrintable(QString::number(lowest)));
}

void TestResultPanelView::reduceMotionShortensTheTransitions_data() {
    QTest::addColumn<bool>("reduceMotion");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<ResultPanelRules::Timing>("timing");
    QTest::addColumn<bool>("moves");
    QTest::addColumn<bool>("scales");
    using ResultPanelRules::Timing;
    QTest::newRow("turn") << false << "turn" << Timing::contentSpring << true << true;
    QTest::newRow("turn, reduced") << true << "turn" << Timing::shortEaseOut << false << false;
    QTest::newRow("chip row") << false << "chips" << Timing::contentSpring << true << true;
    QTest::newRow("chip row, reduced") << true << "chips" << Timing::shortEaseOut << false << false;
    QTest::newRow("error line") << false << "error" << Timing::contentSpring << true << false;
    QTest::newRow("error line, reduced")
        << true << "error" << Timing::shortEaseOut << true << false;
    QTest::newRow("overlay toggle") << false << "toggle" << Timing::contentSpring << false << true;
    QTest::newRow("overlay toggle, reduced")
        << true << "toggle" << Timing::contentSpring << false << true;
}

void TestResultPanelView::reduceMotionShortensTheTransitions() {
    QFETCH(bool, reduceMotion);
    QFETCH(QString, piece);
    QFETCH(ResultPanelRules::Timing, timing);
    QFETCH(bool, moves);
    QFETCH(bool, scales);
    ScopedFakeAppearance appearance;
    appearance->setReduceMotion(reduceMotion);
    Fixture fixture;
    fixture.assistant->enqueue(FakeModelClient::held());
    fixture.translator->enqueue(piece == QStringLiteral("error")
                                    ? FakeModelClient::failure(DeepSeekError::emptyResponse())
                                    : FakeModelClient::held({"你好"}));
    ResultPanelView& view =
        fixture.show(QStringLiteral("Hello"), QString(),
                     recognition({QStringLiteral("Hello")}, QStringLiteral("en")), capture());
    QWidget* moving = nullptr;
    if (piece == QStringLiteral("turn") || piece == QStringLiteral("chips")) {
        fixture.model->startConversation(AIAction::explain);
        moving = piece == QStringLiteral("turn") ? static_cast<QWidget*>(view.turns().first())
                                                 : view.suggestionRow();
    } else if (piece == QStringLiteral("error")) {
        fixture.model->translate();
        QTRY_VERIFY_WITH_TIMEOUT(fixture.model->errorMessage().has_value(), timeout);
        moving = view.errorLine();
    } else {
        fixture.model->translate();
        QTRY_VERIFY_WITH_TIMEOUT(view.overlayToggle(), timeout);
        moving = view.overlayToggle()->parentWidget();
    }
    const ResultPanelMotion::Presence* presence = ResultPanelMotion::presenceOf(moving);
    QVERIFY(presence);
    QCOMPARE(presence->animation().timing, timing);
    QVERIFY(presence->isRunning());

    // Halfway, the piece has moved and shrunk, or only faded.
    auto* effect = dynamic_cast<ResultPanelMotion::TransitionEffect*>(moving->graphicsEffect());
    QVERIFY(effect);
    const auto* slot = dynamic_cast<const TransitionSlot*>(moving->parentWidget());
    QVERIFY(slot);
    const double start = presence->progress();
    while (std::abs(presence->progress() - start) < 0.1 && presence->isRunning()) {
        QTest::qWait(2);
    }
    QVERIFY2(presence->progress() > 0.05 && presence->progress() < 0.95,
             qPrintable(QString::number(presence->progress())));
    QVERIFY2(effect->opacity() < 1.0, qPrintable(QString::number(effect->opacity())));
    QCOMPARE(slot->offset() != 0.0, moves);
    QCOMPARE(effect->scale() < 1.0, scales);
    if (timing == ResultPanelRules::Timing::shortEaseOut) {
        QCOMPARE(presence->animation().milliseconds, ResultPanelRules::reducedContentMilliseconds);
    }

    QTRY_VERIFY_WITH_TIMEOUT(!presence->isRunning(), timeout);
    QVERIFY(!moving->graphicsEffect());
    QCOMPARE(slot->offset(), 0.0);
    QCOMPARE(slot->extent(), 1.0);
}

QTEST_MAIN(TestResultPanelView)
#include "tst_resultpanelview.moc"
