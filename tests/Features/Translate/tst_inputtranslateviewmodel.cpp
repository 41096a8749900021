#include "Features/Translate/InputTranslateViewModel.h"

#include "Features/History/HistoryStore.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"
#include "Services/DeepSeekError.h"
#include "support/FakeModelClient.h"
#include "support/TestEnvironment.h"

#include <QTest>

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

struct Record {
    QString source;
    QString result;
    QString type;
    bool streamingWhenRecorded = false;
    bool operator==(const Record& other) const = default;
};

// The window's view model over a fake model client and a history of its
// own; each record notes whether the window still streamed when it came.
struct Window {
    std::shared_ptr<FakeModelClient> client = std::make_shared<FakeModelClient>();
    std::unique_ptr<HistoryStore> history;
    std::shared_ptr<InputTranslateViewModel> model;
    std::shared_ptr<QList<Record>> records = std::make_shared<QList<Record>>();

    explicit Window(TestEnvironment& environment, const QString& initialText = QString()) {
        // The store's default folder goes into the test's folder too.
        environment.setVariable(QStringLiteral("XDG_STATE_HOME"),
                                environment.path(QStringLiteral("state")));
        history = std::make_unique<HistoryStore>(environment.path(QStringLiteral("history.json")));
        model = std::make_shared<InputTranslateViewModel>(initialText, TranslationService(client),
                                                          history.get());
        QObject::connect(history.get(), &HistoryStore::recordsChanged, history.get(), [this] {
            const HistoryRecord& record = history->records().first();
            records->append(Record{record.sourceText,
                                   record.resultText.value_or(QStringLiteral("<none>")),
                                   record.recordType, model->isStreaming()});
        });
    }

    // A translation still running ends without this window's store.
    ~Window() {
        if (model) {
            model->cancel();
        }
    }

    void translate(const QString& text) {
        model->setInputText(text);
        model->translate();
    }

    // Translates with a stream that stays open after its first fragment,
    // and waits until that fragment is shown.
    void translateAndHold(const QString& text, const QString& firstFragment) {
        client->enqueue(FakeModelClient::held({firstFragment}));
        translate(text);
        QTRY_COMPARE_WITH_TIMEOUT(model->outputText(), firstFragment, 10000);
    }
};

} // namespace

class TestInputTranslateViewModel : public QObject {
    Q_OBJECT

private slots:
    void targetLanguage_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("expected");

        QTest::newRow("stored, exactly as stored")
            << QVariant(QStringLiteral("zh-CN")) << QStringList({"ja"}) << "zh-CN";
        QTest::newRow("first preferred language, normalised")
            << QVariant() << QStringList({"ja-JP", "en"}) << "ja";
        QTest::newRow("nothing to go by") << QVariant() << QStringList() << "zh-Hans";
    }

    void targetLanguage() {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, preferred);
        QFETCH(QString, expected);
        TestEnvironment environment;
        environment.setPreferredLanguages(preferred);
        if (stored.isValid()) {
            Preferences::setValue(PreferenceKeys::targetLanguage, stored);
        }
        Window window(environment);
        QCOMPARE(window.model->targetLanguage(), expected);
    }

    void blankInputChangesNothing() {
        TestEnvironment environment;
        Window window(environment);
        window.translate(QStringLiteral(" \n\t "));
        QVERIFY(!window.model->canTranslate());
        QVERIFY(!window.model->isStreaming());
        QVERIFY(window.client->calls().isEmpty());
    }

    void translatesTheTrimmedInputAndRecordsIt() {
        TestEnvironment environment;
        Window window(environment);
        window.model->setTargetLanguage(QStringLiteral("fr"));
        window.client->enqueue(FakeModelClient::answer({"Bonjour", " le monde"}));
        window.translate(QStringLiteral("  Hello world \n"));
        QVERIFY(window.model->isStreaming());
        QVERIFY(!window.model->canTranslate());
        QCOMPARE(window.client->lastCall().messages.last().content, QStringLiteral("Hello world"));
        QCOMPARE(window.client->lastCall().messages.first().content,
                 TranslationService::systemPrompt(QStringLiteral("fr")));

        QTRY_VERIFY_WITH_TIMEOUT(!window.model->isStreaming(), 10000);
        QCOMPARE(window.model->outputText(), QStringLiteral("Bonjour le monde"));
        QCOMPARE(*window.records,
                 QList<Record>({{QStringLiteral("Hello world"), QStringLiteral("Bonjour le monde"),
                                 QStringLiteral("input-translation"), false}}));
        QCOMPARE(window.model->inputText(), QStringLiteral("  Hello world \n"));
    }

    // An answer without any text fails with the empty-answer error and
    // leaves no record.
    void emptyAnswerFails_data() {
        QTest::addColumn<QStringList>("fragments");
        QTest::newRow("no fragment") << QStringList();
        QTest::newRow("blanks only") << QStringList({" ", "\n"});
    }

    void emptyAnswerFails() {
        QFETCH(QStringList, fragments);
        TestEnvironment environment;
        Window window(environment);
        window.client->enqueue(FakeModelClient::answer(fragments));
        window.translate(QStringLiteral("Hello"));
        QTRY_VERIFY_WITH_TIMEOUT(!window.model->isStreaming(), 10000);
        QCOMPARE(window.model->errorMessage(),
                 std::optional(DeepSeekError::emptyResponse().description()));
        QVERIFY(window.records->isEmpty());
        // The input stays, ready for another try.
        QCOMPARE(window.model->inputText(), QStringLiteral("Hello"));
        QVERIFY(window.model->canTranslate());
    }

    // The language of the trimmed input, told when the translation starts.
    void detectedLanguage_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<std::optional<QString>>("detected");
        const std::optional<QString> none;
        QTest::newRow("Japanese") << QStringLiteral(
                                         "今日はとても良い天気なので、公園を散歩しました。")
                                  << std::optional(QStringLiteral("ja"));
        QTest::newRow("English, with blanks around")
            << QStringLiteral("\n  Please restart the application after the update.  ")
            << std::optional(QStringLiteral("en"));
        QTest::newRow("one character") << QStringLiteral(" 好 ") << none;
    }

    void detectedLanguage() {
        QFETCH(QString, input);
        QFETCH(std::optional<QString>, detected);
        TestEnvironment environment;
        Window window(environment);
        QCOMPARE(window.model->detectedLanguage(), std::nullopt);
        window.client->enqueue(FakeModelClient::held());
        window.translate(input);
        QCOMPARE(window.model->detectedLanguage(), detected);
        // A one-character input is still translated.
        QCOMPARE(window.client->calls().size(), 1);
    }

    // Swapping turns the translation into the input and the detected
    // language into the target, then translates the new input.
    void swapLanguages_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expectedTarget");
        QTest::addColumn<std::optional<QString>>("detectedAfter");
        QTest::newRow("Japanese into Simplified Chinese")
            << QStringLiteral("今日はとても良い天気なので、公園を散歩しました。") << "zh-Hans"
            << "ja" << std::optional(QStringLiteral("zh-Hans"));
        QTest::newRow("nothing detected: the target stays")
            << QStringLiteral("好") << "en"
            << "en" << std::optional(QStringLiteral("zh-Hans"));
        QTest::newRow("a tag outside the picker, exactly as detected")
            << QStringLiteral("Eu gosto muito de viajar pelo mundo com a minha família.")
            << "zh-Hans"
            << "pt" << std::optional(QStringLiteral("zh-Hans"));
    }

    void swapLanguages() {
        QFETCH(QString, input);
        QFETCH(QString, target);
        QFETCH(QString, expectedTarget);
        QFETCH(std::optional<QString>, detectedAfter);
        TestEnvironment environment;
        Window window(environment);
        window.model->setTargetLanguage(target);
        const QString translation = QStringLiteral("今天天气很好，所以我在公园里散步了。");
        window.client->enqueue(FakeModelClient::answer({translation}));
        window.translate(input);
        QTRY_VERIFY_WITH_TIMEOUT(!window.model->isStreaming(), 10000);

        window.client->enqueue(FakeModelClient::held());
        window.model->swapLanguages();
        QCOMPARE(window.model->inputText(), translation);
        QCOMPARE(window.model->outputText(), QString());
        QCOMPARE(window.model->targetLanguage(), expectedTarget);
        QCOMPARE(window.model->detectedLanguage(), detectedAfter);
        QVERIFY(window.model->isStreaming());
        QCOMPARE(window.client->calls().size(), 2);
        QCOMPARE(window.client->lastCall().messages.last().content, translation);
        QCOMPARE(window.client->lastCall().messages.first().content,
                 TranslationService::systemPrompt(expectedTarget));
    }

    void swapWithoutTranslationDoesNothing() {
        TestEnvironment environment;
        Window window(environment);
        window.model->setInputText(QStringLiteral("Hello"));
        window.model->swapLanguages();
        QCOMPARE(window.model->inputText(), QStringLiteral("Hello"));
        QVERIFY(window.client->calls().isEmpty());

        // Nor while a translation has not sent anything yet.
        window.client->enqueue(FakeModelClient::held());
        window.model->translate();
        const QString target = window.model->targetLanguage();
        window.model->swapLanguages();
        QCOMPARE(window.model->inputText(), QStringLiteral("Hello"));
        QCOMPARE(window.model->targetLanguage(), target);
        QCOMPARE(window.client->calls().size(), 1);
        QCOMPARE(window.client->cancelledStreams(), 0);
    }

    // While streaming, the partial translation becomes the input and the
    // running stream stops without a word.
    void swapWhileStreaming() {
        TestEnvironment environment;
        Window window(environment);
        window.client->enqueue(FakeModelClient::held({"早上"}));
        window.translate(QStringLiteral("Good morning to all of you, my dear friends."));
        QTRY_COMPARE_WITH_TIMEOUT(window.model->outputText(), QStringLiteral("早上"), 10000);

        window.client->enqueue(FakeModelClient::held());
        window.model->swapLanguages();
        QCOMPARE(window.model->inputText(), QStringLiteral("早上"));
        QCOMPARE(window.model->targetLanguage(), QStringLiteral("en"));
        QTRY_COMPARE_WITH_TIMEOUT(window.client->cancelledStreams(), 1, 10000);
        QVERIFY(!window.client->openStream(0).send(QStringLiteral("好")));
        QTest::qWait(30);
        QCOMPARE(window.model->outputText(), QString());
        QVERIFY(window.model->isStreaming());
        QVERIFY(!window.model->errorMessage().has_value());
        QVERIFY(window.records->isEmpty());
    }

    void clearWhileStreamingWritesNothing() {
        TestEnvironment environment;
        Window window(environment);
        window.client->enqueue(FakeModelClient::held({"部分"}));
        window.translate(QStringLiteral("Please restart the application after the update."));
        QTRY_COMPARE_WITH_TIMEOUT(window.model->outputText(), QStringLiteral("部分"), 10000);
        QVERIFY(window.model->detectedLanguage().has_value());

        window.model->clear();
        QCOMPARE(window.model->inputText(), QString());
        QCOMPARE(window.model->outputText(), QString());
        QCOMPARE(window.model->detectedLanguage(), std::nullopt);
        QVERIFY(!window.model->isStreaming());
        QVERIFY(!window.model->canTranslate());
        QTRY_COMPARE_WITH_TIMEOUT(window.client->cancelledStreams(), 1, 10000);
        // The stopped stream's end reaches nothing.
        window.client->openStream(0).finish();
        QTest::qWait(30);
        QVERIFY(window.records->isEmpty());
        QVERIFY(!window.model->errorMessage().has_value());
    }

    void clearDropsTheError() {
        TestEnvironment environment;
        Window window(environment);
        window.client->enqueue(FakeModelClient::failure(DeepSeekError::missingModel()));
        window.translate(QStringLiteral("Hello"));
        QTRY_VERIFY_WITH_TIMEOUT(window.model->errorMessage().has_value(), 10000);
        window.model->clear();
        QVERIFY(!window.model->errorMessage().has_value());
        QCOMPARE(window.model->inputText(), QString());
    }

    void pickingALanguageDoesNotTranslate() {
        TestEnvironment environment;
        Window window(environment, QStringLiteral("Hello"));
        window.model->setTargetLanguage(QStringLiteral("de"));
        QVERIFY(window.client->calls().isEmpty());
        window.client->enqueue(FakeModelClient::answer({"Hallo"}));
        window.model->translate();
        QCOMPARE(window.client->lastCall().messages.first().content,
                 TranslationService::systemPrompt(QStringLiteral("de")));
    }

    // The newer translation owns the panes: the older one's fragments never
    // reach them and it records nothing.
    void newTranslationReplacesTheRunningOne() {
        TestEnvironment environment;
        Window window(environment);
        window.client->enqueue(FakeModelClient::held({"旧"}));
        window.client->enqueue(FakeModelClient::held());
        window.translate(QStringLiteral("first text"));
        QTRY_COMPARE_WITH_TIMEOUT(window.model->outputText(), QStringLiteral("旧"), 10000);

        window.translate(QStringLiteral("second text"));
        QCOMPARE(window.model->outputText(), QString());
        QVERIFY(window.model->isStreaming());
        QVERIFY(!window.client->openStream(0).send(QStringLiteral("更旧")));
        window.client->openStream(1).send(QStringLiteral("新"));
        window.client->openStream(1).finish();
        QTRY_VERIFY_WITH_TIMEOUT(!window.model->isStreaming(), 10000);
        QCOMPARE(window.model->outputText(), QStringLiteral("新"));
        QCOMPARE(window.records->size(), 1);
        QCOMPARE(window.records->first().source, QStringLiteral("second text"));
    }

    void failureKeepsThePartialTranslation() {
        TestEnvironment environment;
        Window window(environment);
        window.client->enqueue(
            FakeModelClient::failure(DeepSeekError::httpStatus(502, std::nullopt), {"部分"}));
        window.translate(QStringLiteral("Hello"));
        QTRY_VERIFY_WITH_TIMEOUT(window.model->errorMessage().has_value(), 10000);
        QCOMPARE(*window.model->errorMessage(),
                 DeepSeekError::httpStatus(502, std::nullopt).description());
        QCOMPARE(window.model->outputText(), QStringLiteral("部分"));
        QVERIFY(!window.model->isStreaming());
        QVERIFY(window.records->isEmpty());
        QVERIFY(window.model->canTranslate());

        // The next translation clears the error.
        window.client->enqueue(FakeModelClient::held());
        window.model->translate();
        QVERIFY(!window.model->errorMessage().has_value());
    }

    // The window's owner letting go stops the translation there and then.
    void droppingTheModelStopsItsTranslation() {
        TestEnvironment environment;
        Window window(environment);
        window.translateAndHold(QStringLiteral("Half"), QStringLiteral("一半"));
        const std::weak_ptr<InputTranslateViewModel> dropped = window.model;
        window.model.reset();
        QVERIFY(dropped.expired());
        QCOMPARE(window.client->cancelledStreams(), 1);
        QVERIFY(!window.client->openStream().send(QStringLiteral("更多")));
        QTest::qWait(30);
        QVERIFY(window.records->isEmpty());
    }

    void cancelIsSilent() {
        TestEnvironment environment;
        Window window(environment);
        window.translateAndHold(QStringLiteral("Hello"), QStringLiteral("一半"));
        window.model->cancel();
        QVERIFY(!window.model->isStreaming());
        QTRY_COMPARE_WITH_TIMEOUT(window.client->cancelledStreams(), 1, 10000);
        QTest::qWait(30);
        QCOMPARE(window.model->outputText(), QStringLiteral("一半"));
        QCOMPARE(window.model->inputText(), QStringLiteral("Hello"));
        QVERIFY(!window.model->errorMessage().has_value());
        QVERIFY(window.records->isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestInputTranslateViewModel)
#include "tst_inputtranslateviewmodel.moc"
