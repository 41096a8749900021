#include "Features/AI/AIAction.h"
#include "Features/History/HistoryStore.h"
#include "Features/Result/ResultPanelViewModel.h"
#include "Features/Toast/ToastPanel.h"
#include "Platform/HTTP/URLSessionHTTPClient.h"
#include "Platform/Preferences/Preferences.h"
#include "Services/AppConfig.h"
#include "Services/DeepSeekError.h"
#include "Services/ModelClient.h"
#include "support/FakeDesktop.h"
#include "support/FakeModelClient.h"
#include "support/FakeModelServer.h"
#include "support/FakeSpeaker.h"
#include "support/OCRFixtures.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

using Message = DeepSeek::Message;
using Model = ResultPanelViewModel;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

constexpr int timeout = 10000;

const QString englishText = QStringLiteral(
    "The quick brown fox jumps over the lazy dog while the children watch from the garden.");
const QString chineseText =
    QStringLiteral("今天的天气非常好，我们一起去公园散步，看看湖边盛开的花朵和飞翔的小鸟。");

const QString contentHeading =
    QStringLiteral("OCR content (the default subject of this conversation):\n");

// Everything one model talks to, recorded.
struct Fixture {
    TestEnvironment environment;
    std::shared_ptr<FakeModelClient> translator = std::make_shared<FakeModelClient>();
    std::shared_ptr<FakeModelClient> assistant = std::make_shared<FakeModelClient>();
    std::shared_ptr<FakeSpeaker::Log> speech = std::make_shared<FakeSpeaker::Log>();
    std::unique_ptr<HistoryStore> history;
    static constexpr quint32 seed = 42;

    Fixture() { history = std::make_unique<HistoryStore>(environment.path("history.json")); }
    // Streams still held end without this fixture's store.
    ~Fixture() {
        for (const std::weak_ptr<Model>& weak : models) {
            if (const auto model = weak.lock()) {
                model->cancel();
            }
        }
        QCoreApplication::sendPostedEvents();
    }
    QList<std::weak_ptr<Model>> models;

    Model::Services services() {
        Model::Services services;
        services.translationService = TranslationService(translator);
        services.aiService = AIService(assistant);
        services.speaker = std::make_unique<FakeSpeaker>(speech);
        services.history = history.get();
        services.random = std::make_shared<QRandomGenerator>(seed);
        return services;
    }

    std::shared_ptr<Model> model(const QString& text, const QString& translation = QString(),
                                 std::optional<OCRResult> ocr = std::nullopt,
                                 std::optional<QImage> image = std::nullopt) {
        auto model = Model::create(text, translation, std::move(ocr), std::move(image), services());
        models.append(model);
        return model;
    }

    // A record for the text, as the workflows save one before the panel.
    void saveRecord(const QString& text) {
        history->save(text, std::nullopt, QStringLiteral("capture-translation"));
    }
    std::optional<QString> recordedResult() const {
        return history->records().isEmpty() ? std::nullopt : history->records().first().resultText;
    }

    // The system prompts of a conversation with this fixture's seed, in
    // the order the model asks for them.
    QRandomGenerator expectedRandom{seed};
    QString expectedPrompt(AIAction action, const QString& reply, const QString& question) {
        return AIActions::ocrConversationSystemPrompt(action, reply, question, expectedRandom);
    }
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

QString describeMessages(const QList<Message>& messages) {
    QStringList lines;
    for (const Message& message : messages) {
        lines.append(message.role + QStringLiteral(": ") + message.content.left(120));
    }
    return lines.join(QLatin1Char('\n'));
}

#define COMPARE_MESSAGES(actual, expected)                                                         \
    QVERIFY2((actual) == (expected),                                                               \
             qPrintable(QStringLiteral("got\n%1\nexpected\n%2")                                    \
                            .arg(describeMessages(actual), describeMessages(expected))))

} // namespace

class TestResultPanelViewModel : public QObject {
    Q_OBJECT

private slots:
    void languages_data();
    void languages();

    void translationStreamsIntoTheModel();
    void translationFailure_data();
    void translationFailure();
    void restartedTranslationLeavesNoTraceOfTheOldStream();
    void translateReplacesAGivenTranslation();
    void cancelKeepsThePartialTranslation();
    void followUpLeavesALaterTranslationRunning();
    void newerTranslationSilencesAnUnreferencedOne();
    void runningStreamKeepsTheModelAlive();

    void copyPrimaryText_data();
    void copyPrimaryText();
    void speakPrimaryText_data();
    void speakPrimaryText();
    void canShowOverlay_data();
    void canShowOverlay();

    void submitRouting_data();
    void submitRouting();
    void presetQuestions_data();
    void presetQuestions();
    void firstAnswerMessagesAndTranscript();
    void followUpMessagesAndTranscript();
    void firstAnswerFailure_data();
    void firstAnswerFailure();
    void answerWithoutText_data();
    void answerWithoutText();
    void wholeAnswerToAStream_data();
    void wholeAnswerToAStream();
    void closingDuringAFollowUp();
    void closingDuringALaterTranslation();
    void conversationStopsATranslation();
    void cancelledFirstAnswerKeepsItsTextAndWritesNothing();
    void staleFirstAnswerLeavesTheNewerFlag();
    void derivedValuesNotify();
};

// Languages

void TestResultPanelViewModel::languages_data() {
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("recognized");
    QTest::addColumn<std::optional<QString>>("source");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("target");

    const std::optional<QString> none;
    const auto tag = [](const char* value) {
        return std::optional<QString>(QString::fromLatin1(value));
    };

    QTest::newRow("stored zh-Hans, English text")
        << tag("zh-Hans") << QStringList() << englishText << none << tag("en") << "zh-Hans"
        << "zh-Hans";
    QTest::newRow("stored zh-Hans, Chinese text: switches to English")
        << tag("zh-Hans") << QStringList() << chineseText << none << tag("zh-Hans") << "zh-Hans"
        << "en";
    QTest::newRow("stored en, English text: switches to Chinese")
        << tag("en") << QStringList() << englishText << none << tag("en") << "en"
        << "zh-Hans";
    QTest::newRow("stored en-US compared normalised")
        << tag("en-US") << QStringList() << englishText << none << tag("en") << "en"
        << "zh-Hans";
    QTest::newRow("stored ja, no source language")
        << tag("ja") << QStringList() << "x" << none << none << "ja"
        << "ja";
    QTest::newRow("stored zh-Hant-TW normalised")
        << tag("zh-Hant-TW") << QStringList() << englishText << none << tag("en") << "zh-Hant"
        << "zh-Hant";
    QTest::newRow("nothing stored, nothing preferred")
        << none << QStringList() << "x" << none << none << "zh-Hans"
        << "zh-Hans";
    QTest::newRow("nothing stored: first preferred language")
        << none << QStringList{"fr-FR", "de-DE"} << "x" << none << none << "fr"
        << "fr";
    QTest::newRow("nothing stored, preferred English, English text")
        << none << QStringList{"en-US"} << englishText << none << tag("en") << "en"
        << "zh-Hans";
    QTest::newRow("stored empty: falls back to the preferred language")
        << tag("") << QStringList{"de-DE"} << englishText << none << tag("en") << "de"
        << "de";
    QTest::newRow("recognised language wins over detection")
        << tag("ja") << QStringList() << englishText << tag("ja") << tag("ja") << "ja"
        << "en";
    QTest::newRow("recognised language kept as given, compared normalised")
        << tag("ko") << QStringList() << englishText << tag("ko-KR") << tag("ko-KR") << "ko"
        << "en";
}

void TestResultPanelViewModel::languages() {
    QFETCH(std::optional<QString>, stored);
    QFETCH(QStringList, preferred);
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, recognized);
    QFETCH(std::optional<QString>, source);
    QFETCH(QString, reply);
    QFETCH(QString, target);

    Fixture fixture;
    fixture.environment.setPreferredLanguages(preferred);
    if (stored) {
        Preferences::setValue(PreferenceKeys::targetLanguage, *stored);
    }
    std::optional<OCRResult> ocr;
    if (recognized) {
        ocr = recognition({text}, recognized);
    }
    const auto model = fixture.model(text, QString(), ocr);
    QCOMPARE(model->sourceLanguage(), source);
    QCOMPARE(model->replyLanguage(), reply);
    QCOMPARE(model->targetLanguage(), target);
}

// Translation

void TestResultPanelViewModel::translationStreamsIntoTheModel() {
    Fixture fixture;
    Preferences::setValue(PreferenceKeys::targetLanguage, QStringLiteral("zh-Hans"));
    fixture.saveRecord(englishText);
    fixture.translator->enqueue(FakeModelClient::answer({"敏捷的", "棕色", "狐狸"}));
    const auto model = fixture.model(englishText);

    QStringList seen;
    connect(model.get(), &Model::translationChanged, this,
            [&]() { seen.append(model->translation()); });
    QSignalSpy translating(model.get(), &Model::isTranslatingChanged);

    model->translate();
    QVERIFY(model->isTranslating());
    QCOMPARE(model->translation(), QString());
    QCOMPARE(fixture.translator->calls().size(), 1);
    const FakeModelClient::Call call = fixture.translator->lastCall();
    QVERIFY(call.streamed);
    QCOMPARE(call.temperature, 0.2);
    COMPARE_MESSAGES(call.messages, TranslationService::messages(englishText, "zh-Hans"));

    QTRY_VERIFY_WITH_TIMEOUT(!model->isTranslating(), timeout);
    QCOMPARE(model->translation(), QStringLiteral("敏捷的棕色狐狸"));
    QCOMPARE(seen, (QStringList{"敏捷的", "敏捷的棕色", "敏捷的棕色狐狸"}));
    QCOMPARE(translating.size(), 2);
    QCOMPARE(model->errorMessage(), std::nullopt);
    QCOMPARE(fixture.recordedResult(), std::optional<QString>("敏捷的棕色狐狸"));
}

void TestResultPanelViewModel::translationFailure_data() {
    QTest::addColumn<QStringList>("before");
    QTest::newRow("before any fragment") << QStringList();
    QTest::newRow("after some fragments") << QStringList{"部分", "译文"};
}

void TestResultPanelViewModel::translationFailure() {
    QFETCH(QStringList, before);
    Fixture fixture;
    fixture.saveRecord(englishText);
    const DeepSeekError error = DeepSeekError::transport(QStringLiteral("连接被重置"));
    fixture.translator->enqueue(FakeModelClient::failure(error, before));
    const auto model = fixture.model(englishText);

    model->translate();
    QTRY_VERIFY_WITH_TIMEOUT(!model->isTranslating(), timeout);
    QCOMPARE(model->errorMessage(), std::optional<QString>(error.description()));
    QVERIFY(model->errorMessage()->startsWith(QStringLiteral("网络连接失败：")));
    QCOMPARE(model->translation(), before.join(QString()));
    QCOMPARE(fixture.recordedResult(), std::nullopt);

    // A new translation clears the error at once.
    fixture.translator->enqueue(FakeModelClient::held());
    model->translate();
    QCOMPARE(model->errorMessage(), std::nullopt);
    QCOMPARE(model->translation(), QString());
}

void TestResultPanelViewModel::restartedTranslationLeavesNoTraceOfTheOldStream() {
    Fixture fixture;
    fixture.saveRecord(englishText);
    fixture.translator->enqueue(FakeModelClient::held({"旧的"}));
    fixture.translator->enqueue(FakeModelClient::held());
    const auto model = fixture.model(englishText);

    model->translate();
    QTRY_COMPARE_WITH_TIMEOUT(model->translation(), QStringLiteral("旧的"), timeout);
    model->translate();
    QCOMPARE(model->translation(), QString());
    QVERIFY(model->isTranslating());
    QVERIFY(!fixture.translator->openStream(0).isOpen());

    // Whatever the old producer still sends is dropped.
    fixture.translator->openStream(0).send(QStringLiteral("旧的尾巴"));
    fixture.translator->openStream(0).finish();
    Async::StreamWriter<QString> fresh = fixture.translator->openStream(1);
    fresh.send(QStringLiteral("新的"));
    QTRY_COMPARE_WITH_TIMEOUT(model->translation(), QStringLiteral("新的"), timeout);
    fresh.finish();
    QTRY_VERIFY_WITH_TIMEOUT(!model->isTranslating(), timeout);
    QCOMPARE(model->translation(), QStringLiteral("新的"));
    QCOMPARE(fixture.recordedResult(), std::optional<QString>("新的"));
}

void TestResultPanelViewModel::translateReplacesAGivenTranslation() {
    Fixture fixture;
    fixture.history->save(englishText, QStringLiteral("旧译文"),
                          QStringLiteral("clipboard-translation"));
    fixture.translator->enqueue(FakeModelClient::answer({"新译文"}));
    const auto model = fixture.model(englishText, QStringLiteral("旧译文"));
    QCOMPARE(model->translation(), QStringLiteral("旧译文"));

    model->translate();
    QCOMPARE(model->translation(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!model->isTranslating(), timeout);
    QCOMPARE(model->translation(), QStringLiteral("新译文"));
    QCOMPARE(fixture.recordedResult(), std::optional<QString>("新译文"));
}

void TestResultPanelViewModel::cancelKeepsThePartialTranslation() {
    Fixture fixture;
    fixture.saveRecord(englishText);
    fixture.translator->enqueue(FakeModelClient::held({"一半"}));
    const auto model = fixture.model(englishText);

    model->translate();
    QTRY_COMPARE_WITH_TIMEOUT(model->translation(), QStringLiteral("一半"), timeout);
    model->cancel();
    QVERIFY(!model->isTranslating());
    QVERIFY(!fixture.translator->openStream(0).isOpen());
    QCOMPARE(fixture.translator->cancelledStreams(), 1);
    QTest::qWait(20);
    QCOMPARE(model->translation(), QStringLiteral("一半"));
    QCOMPARE(model->errorMessage(), std::nullopt);
    QCOMPARE(fixture.recordedResult(), std::nullopt);
}

// A translation started after the first answer is no longer referenced
// once a follow-up is asked: cancel() stops only the follow-up, and the
// translation runs on and records its result.
void TestResultPanelViewModel::followUpLeavesALaterTranslationRunning() {
    Fixture fixture;
    fixture.saveRecord(englishText);
    fixture.assistant->enqueue(FakeModelClient::answer({"答案"}));
    fixture.assistant->enqueue(FakeModelClient::held());
    fixture.translator->enqueue(FakeModelClient::held());
    const auto model = fixture.model(englishText);

    model->submit(QStringLiteral("问题"), AIAction::explain);
    QTRY_VERIFY_WITH_TIMEOUT(!model->isAIStreaming(), timeout);
    model->translate();
    model->askFollowUp(QStringLiteral("追问"));
    QVERIFY(model->isFollowUpStreaming());

    model->cancel();
    QVERIFY(!model->isTranslating());
    QVERIFY(!model->isFollowUpStreaming());
    QVERIFY(!fixture.assistant->openStream(0).isOpen());
    Async::StreamWriter<QString> translation = fixture.translator->openStream(0);
    QVERIFY(translation.isOpen());

    translation.send(QStringLiteral("译文"));
    QTRY_COMPARE_WITH_TIMEOUT(model->translation(), QStringLiteral("译文"), timeout);
    translation.finish();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.recordedResult(), std::optional<QString>("译文"), timeout);
    QVERIFY(!model->isTranslating());
}

// Mended race: the unreferenced translation must not write into, or clear
// the flag of, a translation started after it.
void TestResultPanelViewModel::newerTranslationSilencesAnUnreferencedOne() {
    Fixture fixture;
    fixture.saveRecord(englishText);
    fixture.assistant->enqueue(FakeModelClient::answer({"答案"}));
    fixture.assistant->enqueue(FakeModelClient::held());
    fixture.translator->enqueue(FakeModelClient::held());
    fixture.translator->enqueue(FakeModelClient::held());
    const auto model = fixture.model(englishText);

    model->submit(QStringLiteral("问题"), AIAction::explain);
    QTRY_VERIFY_WITH_TIMEOUT(!model->isAIStreaming(), timeout);
    model->translate();
    model->askFollowUp(QStringLiteral("追问"));
    model->translate(); // cancels the follow-up, not the older translation
    QVERIFY(!fixture.assistant->openStream(0).isOpen());

    Async::StreamWriter<QString> older = fixture.translator->openStream(0);
    Async::StreamWriter<QString> newer = fixture.translator->openStream(1);
    older.send(QStringLiteral("旧"));
    newer.send(QStringLiteral("新"));
    QTRY_COMPARE_WITH_TIMEOUT(model->translation(), QStringLiteral("新"), timeout);
    QTRY_VERIFY_WITH_TIMEOUT(!older.isOpen(), timeout); // it let go of its stream
    older.finish();
    QTest::qWait(20);
    QVERIFY(model->isTranslating());
    QCOMPARE(fixture.recordedResult(), std::optional<QString>("问题\n答案"));

    newer.send(QStringLiteral("译文"));
    newer.finish();
    QTRY_VERIFY_WITH_TIMEOUT(!model->isTranslating(), timeout);
    QCOMPARE(model->translation(), QStringLiteral("新译文"));
    QCOMPARE(fixture.recordedResult(), std::optional<QString>("新译文"));
}

void TestResultPanelViewModel::runningStreamKeepsTheModelAlive() {
    Fixture fixture;
    fixture.saveRecord(englishText);
    fixture.translator->enqueue(FakeModelClient::held());
    std::weak_ptr<Model> weak;
    {
        const auto model = fixture.model(englishText);
        weak = model;
        model->translate();
    }
    QVERIFY(!weak.expired());
    Async::StreamWriter<QString> writer = fixture.translator->openStream(0);
    writer.send(QStringLiteral("译文"));
    writer.finish();
    QTRY_COMPARE_WITH_TIMEOUT(fixture.recordedResult(), std::optional<QString>("译文"), timeout);
    QTRY_VERIFY_WITH_TIMEOUT(weak.expired(), timeout);
}

// Copy, read aloud, overlay

void TestResultPanelViewModel::copyPrimaryText_data() {
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("copied");
    QTest::newRow("the translation") << "原文"
                                     << "translation"
                                     << "translation";
    QTest::newRow("no translation: the original") << "原文"
                                                  << ""
                                                  << "原文";
    QTest::newRow("both empty: an empty text, confirmed all the same") << ""
                                                                       << ""
                                                                       << "";
}

void TestResultPanelViewModel::copyPrimaryText() {
    QFETCH(QString, original);
    QFETCH(QString, translation);
    QFETCH(QString, copied);
    Fixture fixture;
    FakeDesktop desktop;
    desktop.pasteboard().setForeignContents(
        {{QStringLiteral("text/html"), QByteArrayLiteral("<b>before</b>")}});
    const auto model = fixture.model(original, translation);

    model->copyPrimaryText();
    QCOMPARE(desktop.pasteboard().text(), std::optional<QString>(copied));
    // The text alone: nothing of what the clipboard held before is left.
    QCOMPARE(desktop.pasteboard().formats(), QStringList{QStringLiteral("text/plain")});
    QVERIFY(desktop.pasteboard().heldByThisProcess());
    QCOMPARE(visibleToastMessage(), QStringLiteral("内容已复制"));
}

void TestResultPanelViewModel::speakPrimaryText_data() {
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<bool>("speaks");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QString>>("language");

    QTest::newRow("both empty: nothing") << ""
                                         << "" << false << "" << std::optional<QString>();
    QTest::newRow("translation: the target's voice, also without a source language")
        << "x"
        << "Hallo Welt" << true << "Hallo Welt" << std::optional<QString>("de");
    QTest::newRow("no translation: the source's voice")
        << englishText << "" << true << englishText << std::optional<QString>("en");
    QTest::newRow("no translation, no source language: the default voice")
        << "x"
        << "" << true << "x" << std::optional<QString>();
}

void TestResultPanelViewModel::speakPrimaryText() {
    QFETCH(QString, original);
    QFETCH(QString, translation);
    QFETCH(bool, speaks);
    QFETCH(QString, text);
    QFETCH(std::optional<QString>, language);
    Fixture fixture;
    Preferences::setValue(PreferenceKeys::targetLanguage, QStringLiteral("de"));
    const auto model = fixture.model(original, translation);

    model->speakPrimaryText();
    if (!speaks) {
        QVERIFY(fixture.speech->isEmpty());
        return;
    }
    // Whatever was being read stops first.
    QCOMPARE(fixture.speech->size(), 2);
    QCOMPARE(fixture.speech->at(0).kind, FakeSpeaker::Event::Kind::stop);
    const FakeSpeaker::Event spoken = fixture.speech->at(1);
    QCOMPARE(spoken.kind, FakeSpeaker::Event::Kind::speak);
    QCOMPARE(spoken.text, text);
    QCOMPARE(spoken.language, language);
    QVERIFY(spoken.rate < 0 && spoken.rate > -0.1);
}

void TestResultPanelViewModel::canShowOverlay_data() {
    QTest::addColumn<bool>("image");
    QTest::addColumn<bool>("ocr");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<bool>("expected");
    QTest::newRow("capture with a translation") << true << true << "译文" << true;
    QTest::newRow("capture, translation still empty") << true << true << "" << false;
    QTest::newRow("blank translation counts") << true << true << " " << true;
    QTest::newRow("plain text") << false << false << "译文" << false;
    QTest::newRow("no image") << false << true << "译文" << false;
}

void TestResultPanelViewModel::canShowOverlay() {
    QFETCH(bool, image);
    QFETCH(bool, ocr);
    QFETCH(QString, translation);
    QFETCH(bool, expected);
    Fixture fixture;
    std::optional<QImage> sourceImage;
    if (image) {
        sourceImage = QImage(40, 20, QImage::Format_ARGB32);
    }
    std::optional<OCRResult> result;
    if (ocr) {
        result = recognition({"line"});
    }
    const auto model = fixture.model(QStringLiteral("line"), translation, result, sourceImage);
    QCOMPARE(model->canShowOverlay(), expected);
    QVERIFY(!model->showsImageOverlay());
}

// Conversation

void TestResultPanelViewModel::submitRouting_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("question");
    // "start", "followUp" or "ignored"
    QTest::addColumn<QString>("route");

    QTest::newRow("no conversation: starts one") << "none"
                                                 << "  问题 \n"
                                                 << "start";
    QTest::newRow("blank question") << "none"
                                    << " \n\t "
                                    << "ignored";
    QTest::newRow("answered: follows up") << "answered"
                                          << "追问"
                                          << "followUp";
    QTest::newRow("first answer failed before any text: starts anew") << "failedEmpty"
                                                                      << "再问"
                                                                      << "start";
    QTest::newRow("first answer failed after some text: follows up") << "failedPartial"
                                                                     << "再问"
                                                                     << "followUp";
    QTest::newRow("first answer streaming") << "streaming"
                                            << "再问"
                                            << "ignored";
    QTest::newRow("follow-up streaming") << "followUpStreaming"
                                         << "再问"
                                         << "ignored";
}

void TestResultPanelViewModel::submitRouting() {
    QFETCH(QString, state);
    QFETCH(QString, question);
    QFETCH(QString, route);
    Fixture fixture;
    const auto model = fixture.model(englishText);

    if (state == QLatin1String("answered")) {
        fixture.assistant->enqueue(FakeModelClient::answer({"答案"}));
    } else if (state == QLatin1String("failedEmpty")) {
        fixture.assistant->enqueue(FakeModelClient::failure(DeepSeekError::emptyResponse()));
    } else if (state == QLatin1String("failedPartial")) {
        fixture.assistant->enqueue(
            FakeModelClient::failure(DeepSeekError::emptyResponse(), {"半个"}));
    } else if (state == QLatin1String("streaming")) {
        fixture.assistant->enqueue(FakeModelClient::held());
    } else if (state == QLatin1String("followUpStreaming")) {
        fixture.assistant->enqueue(FakeModelClient::answer({"答案"}));
        fixture.assistant->enqueue(FakeModelClient::held());
    }
    if (state != QLatin1String("none")) {
        model->submit(QStringLiteral("第一个问题"), AIAction::summarize);
        if (state != QLatin1String("streaming")) {
            QTRY_VERIFY_WITH_TIMEOUT(!model->isAIStreaming(), timeout);
        }
        if (state == QLatin1String("followUpStreaming")) {
            model->askFollowUp(QStringLiteral("第一个追问"));
        }
    }
    const qsizetype callsBefore = fixture.assistant->calls().size();
    const qsizetype followUpsBefore = model->followUps().size();
    fixture.assistant->enqueue(FakeModelClient::held());
    model->setFollowUpPrompt(question);

    model->submit(question, AIAction::whatIsThis);

    const QString trimmed = question.trimmed();
    if (route == QLatin1String("ignored")) {
        QCOMPARE(fixture.assistant->calls().size(), callsBefore);
        QCOMPARE(model->followUps().size(), followUpsBefore);
        QCOMPARE(model->followUpPrompt(), question);
    } else if (route == QLatin1String("start")) {
        QCOMPARE(fixture.assistant->calls().size(), callsBefore + 1);
        QCOMPARE(model->selectedAIAction(), std::optional<AIAction>(AIAction::whatIsThis));
        QCOMPARE(model->initialQuestion(), trimmed);
        QCOMPARE(model->aiOutput(), QString());
        QCOMPARE(model->errorMessage(), std::nullopt);
        QVERIFY(model->followUps().isEmpty());
        QVERIFY(model->isAIStreaming());
        QCOMPARE(model->followUpPrompt(), QString());
        QCOMPARE(fixture.assistant->lastCall().messages.size(), 2);
    } else {
        QCOMPARE(fixture.assistant->calls().size(), callsBefore + 1);
        QCOMPARE(model->selectedAIAction(), std::optional<AIAction>(AIAction::summarize));
        QCOMPARE(model->initialQuestion(), QStringLiteral("第一个问题"));
        QCOMPARE(model->followUps().size(), followUpsBefore + 1);
        QCOMPARE(model->followUps().last().question, trimmed);
        QVERIFY(model->followUps().last().isStreaming);
        QCOMPARE(model->followUpPrompt(), QString());
        QVERIFY(!model->isAIStreaming());
    }
}

void TestResultPanelViewModel::presetQuestions_data() {
    QTest::addColumn<AIAction>("action");
    QTest::addColumn<QString>("question");
    QTest::newRow("explain") << AIAction::explain << "请解释一下这段内容";
    QTest::newRow("whatIsThis") << AIAction::whatIsThis << "这是什么？";
    QTest::newRow("summarize") << AIAction::summarize << "请概括这段内容";
    QTest::newRow("translateBetter") << AIAction::translateBetter << "请给出更自然、准确的翻译";
}

void TestResultPanelViewModel::presetQuestions() {
    QFETCH(AIAction, action);
    QFETCH(QString, question);
    Fixture fixture;
    fixture.assistant->enqueue(FakeModelClient::held());
    const auto model = fixture.model(englishText);

    model->startConversation(action);
    QCOMPARE(model->selectedAIAction(), std::optional<AIAction>(action));
    QCOMPARE(model->initialQuestion(), question);
    const QList<Message> messages = fixture.assistant->lastCall().messages;
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0).content,
             fixture.expectedPrompt(action, model->replyLanguage(), question));
    QVERIFY(messages.at(1).content.endsWith(
        QStringLiteral("\n\nQuestion about the OCR content:\n") + question));
}

void TestResultPanelViewModel::firstAnswerMessagesAndTranscript() {
    Fixture fixture;
    Preferences::setValue(PreferenceKeys::targetLanguage, QStringLiteral("ja"));
    fixture.saveRecord(englishText);
    fixture.assistant->enqueue(FakeModelClient::answer({"これは", "狐の話です。"}));
    const auto model = fixture.model(englishText);
    QSignalSpy streaming(model.get(), &Model::isAIStreamingChanged);

    model->submit(QStringLiteral("\n 这是什么？ "), AIAction::whatIsThis);
    QVERIFY(model->isAIStreaming());
    const FakeModelClient::Call call = fixture.assistant->lastCall();
    QVERIFY(call.streamed);
    QCOMPARE(call.temperature, 0.2);
    const QList<Message> expected{
        {"system", fixture.expectedPrompt(AIAction::whatIsThis, "ja", "这是什么？")},
        {"user", contentHeading + englishText + "\n\nQuestion about the OCR content:\n这是什么？"},
    };
    COMPARE_MESSAGES(call.messages, expected);
    QVERIFY(fixture.translator->calls().isEmpty());

    QTRY_VERIFY_WITH_TIMEOUT(!model->isAIStreaming(), timeout);
    QCOMPARE(streaming.size(), 2);
    QCOMPARE(model->aiOutput(), QStringLiteral("これは狐の話です。"));
    QCOMPARE(model->errorMessage(), std::nullopt);
    QCOMPARE(fixture.recordedResult(), std::optional<QString>("这是什么？\nこれは狐の話です。"));
}

// One conversation through every kind of follow-up: the first answer
// failed after some text, a follow-up whose stream ended without text, one
// stopped before any text, one answered, and the messages of the next.
void TestResultPanelViewModel::followUpMessagesAndTranscript() {
    Fixture fixture;
    Preferences::setValue(PreferenceKeys::targetLanguage, QStringLiteral("zh-Hans"));
    fixture.saveRecord(englishText);
    const DeepSeekError failure = DeepSeekError::transport(QStringLiteral("断开"));
    fixture.assistant->enqueue(FakeModelClient::failure(failure, {"A0 的一半"}));
    fixture.assistant->enqueue(FakeModelClient::answer({}));
    fixture.assistant->enqueue(FakeModelClient::held());
    fixture.assistant->enqueue(FakeModelClient::answer({"A3"}));
    fixture.assistant->enqueue(FakeModelClient::held());
    const auto model = fixture.model(englishText);

    model->submit(QStringLiteral("Q0"), AIAction::explain);
    const QString firstPrompt = fixture.expectedPrompt(AIAction::explain, "zh-Hans", "Q0");
    QCOMPARE(fixture.assistant->lastCall().messages.first().content, firstPrompt);
    QTRY_VERIFY_WITH_TIMEOUT(!model->isAIStreaming(), timeout);
    QCOMPARE(model->errorMessage(), std::optional<QString>(failure.description()));
    QCOMPARE(fixture.recordedResult(), std::nullopt);

    const auto ask = [&](const QString& question) {
        model->setFollowUpPrompt(question);
        model->askFollowUp();
        QCOMPARE(model->followUpPrompt(), QString());
        QVERIFY(model->isFollowUpStreaming());
    };
    ask(QStringLiteral(" Q1 "));
    QTRY_VERIFY_WITH_TIMEOUT(!model->isFollowUpStreaming(), timeout);
    // An answer that ended without text is the service's empty answer: a
    // failure, which writes nothing and leaves the error line alone.
    const QString emptyAnswer = DeepSeekError::emptyResponse().description();
    QCOMPARE(model->followUps().at(0).answer, emptyAnswer);
    QCOMPARE(fixture.recordedResult(), std::nullopt);
    QCOMPARE(model->errorMessage(), std::optional<QString>(failure.description()));

    ask(QStringLiteral("Q2"));
    model->cancel();
    QVERIFY(!model->isFollowUpStreaming());
    QCOMPARE(model->followUps().at(1).answer, QString());
    QCOMPARE(fixture.recordedResult(), std::nullopt);

    ask(QStringLiteral("Q3"));
    QTRY_VERIFY_WITH_TIMEOUT(!model->isFollowUpStreaming(), timeout);
    const QString transcript =
        QStringLiteral("Q0\nA0 的一半\n\nQ1\n") + emptyAnswer + QStringLiteral("\n\nQ2\n\nQ3\nA3");
    QCOMPARE(model->conversationTranscript(), transcript);
    QCOMPARE(fixture.recordedResult(), std::optional<QString>(transcript));

    // The system prompt of each follow-up is built for its own question.
    QCOMPARE(fixture.assistant->calls().at(1).messages.first().content,
             fixture.expectedPrompt(AIAction::explain, "zh-Hans", "Q1"));
    QCOMPARE(fixture.assistant->calls().at(2).messages.first().content,
             fixture.expectedPrompt(AIAction::explain, "zh-Hans", "Q2"));
    QCOMPARE(fixture.assistant->calls().at(3).messages.first().content,
             fixture.expectedPrompt(AIAction::explain, "zh-Hans", "Q3"));

    // Earlier follow-ups with an empty answer send neither message; the
    // partial first answer and a failure's text are sent as answers.
    model->askFollowUp(QStringLiteral("\tQ4\n"));
    const QList<Message> expected{
        {"system", fixture.expectedPrompt(AIAction::explain, "zh-Hans", "Q4")},
        {"user", contentHeading + englishText + "\n\nInitial question about the OCR content:\nQ0"},
        {"assistant", "A0 的一半"},
        {"user", "Q1"},
        {"assistant", emptyAnswer},
        {"user", "Q3"},
        {"assistant", "A3"},
        {"user", "Follow-up question about the OCR content unless explicitly stated "
                 "otherwise:\nQ4"},
    };
    COMPARE_MESSAGES(fixture.assistant->lastCall().messages, expected);
    QCOMPARE(fixture.assistant->lastCall().temperature, 0.2);
    QCOMPARE(model->followUps().last().question, QStringLiteral("Q4"));
    // A follow-up still waiting for its answer contributes its question.
    QCOMPARE(model->conversationTranscript(), transcript + QStringLiteral("\n\nQ4"));
}

void TestResultPanelViewModel::firstAnswerFailure_data() {
    QTest::addColumn<QStringList>("before");
    QTest::newRow("before any text") << QStringList();
    QTest::newRow("after some text") << QStringList{"部分"};
}

void TestResultPanelViewModel::firstAnswerFailure() {
    QFETCH(QStringList, before);
    Fixture fixture;
    fixture.saveRecord(englishText);
    const DeepSeekError error = DeepSeekError::missingAPIKey();
    fixture.assistant->enqueue(FakeModelClient::failure(error, before));
    const auto model = fixture.model(englishText);

    model->startConversation(AIAction::explain);
    QTRY_VERIFY_WITH_TIMEOUT(!model->isAIStreaming(), timeout);
    QCOMPARE(model->errorMessage(), std::optional<QString>(error.description()));
    QCOMPARE(model->aiOutput(), before.join(QString()));
    QVERIFY(model->hasConversation());
    QCOMPARE(fixture.recordedResult(), std::nullopt);
}

void TestResultPanelViewModel::answerWithoutText_data() {
    QTest::addColumn<bool>("conversation");
    QTest::addColumn<QStringList>("fragments");
    QTest::newRow("translation, no fragment") << false << QStringList();
    QTest::newRow("translation, only blanks") << false << QStringList{" ", "\n", "\t"};
    QTest::newRow("first answer, no fragment") << true << QStringList();
    QTest::newRow("first answer, only blanks") << true << QStringList{" \n"};
}

// A stream that ends without text fails as the card and the input window
// fail: the service's empty answer on show, nothing recorded.
void TestResultPanelViewModel::answerWithoutText() {
    QFETCH(bool, conversation);
    QFETCH(QStringList, fragments);
    Fixture fixture;
    fixture.saveRecord(englishText);
    const auto model = fixture.model(englishText);
    if (conversation) {
        fixture.assistant->enqueue(FakeModelClient::answer(fragments));
        model->startConversation(AIAction::summarize);
        QTRY_VERIFY_WITH_TIMEOUT(!model->isAIStreaming(), timeout);
    } else {
        fixture.translator->enqueue(FakeModelClient::answer(fragments));
        model->translate();
        QTRY_VERIFY_WITH_TIMEOUT(!model->isTranslating(), timeout);
    }
    QCOMPARE(model->errorMessage(),
             std::optional<QString>(DeepSeekError::emptyResponse().description()));
    fixture.history->flush();
    QCOMPARE(fixture.recordedResult(), std::nullopt);
    QCOMPARE(fixture.history->records().size(), 1);
}

void TestResultPanelViewModel::wholeAnswerToAStream_data() {
    QTest::addColumn<int>("standard");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("OpenAI-compatible") << int(ModelAPIStandard::openAICompatible)
                                       << QByteArray(R"({"id":"c1","object":"chat.completion",)"
                                                     R"("choices":[{"index":0,"message":)"
                                                     R"({"role":"assistant","content":"你好"},)"
                                                     R"("finish_reason":"stop"}]})");
    QTest::newRow("Anthropic") << int(ModelAPIStandard::anthropic)
                               << QByteArray(R"({"id":"m1","type":"message","role":"assistant",)"
                                             R"("content":[{"type":"text","text":"你好"}],)"
                                             R"("stop_reason":"end_turn"})");
}

// A service that ignores "stream" and answers with one whole JSON body: the
// stream ends without a fragment, which is no translation.
void TestResultPanelViewModel::wholeAnswerToAStream() {
    QFETCH(int, standard);
    QFETCH(QByteArray, body);
    FakeModelServer server;
    server.enqueue(FakeModelServer::json(200, body));
    ModelAPIConfiguration configuration;
    configuration.standard = ModelAPIStandard(standard);
    configuration.connectionURL = server.baseUrl();
    configuration.apiKey = QStringLiteral("sk-test");
    configuration.model = QStringLiteral("test-model");
    configuration.maxOutputTokens = 256;
    const auto client = std::make_shared<ModelClient>(std::make_shared<URLSessionHTTPClient>(),
                                                      [configuration] { return configuration; });
    Fixture fixture;
    fixture.saveRecord(englishText);
    Model::Services services = fixture.services();
    services.translationService = TranslationService(client);
    const auto model =
        Model::create(englishText, QString(), std::nullopt, std::nullopt, std::move(services));

    model->translate();
    QTRY_VERIFY_WITH_TIMEOUT(!model->isTranslating(), timeout);
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(model->errorMessage(),
             std::optional<QString>(DeepSeekError::emptyResponse().description()));
    QCOMPARE(model->translation(), QString());
    fixture.history->flush();
    QCOMPARE(fixture.recordedResult(), std::nullopt);
    // Nor in the file.
    QVERIFY(!fixture.history->records().isEmpty());
    HistoryStore reloaded(fixture.history->filePath());
    QCOMPARE(reloaded.records().first().resultText, std::nullopt);
}

void TestResultPanelViewModel::closingDuringAFollowUp() {
    Fixture fixture;
    fixture.saveRecord(englishText);
    fixture.assistant->enqueue(FakeModelClient::answer({"A0"}));
    fixture.assistant->enqueue(FakeModelClient::held({"A1 的开头"}));
    const auto model = fixture.model(englishText);

    model->submit(QStringLiteral("Q0"), AIAction::explain);
    QTRY_VERIFY_WITH_TIMEOUT(!model->isAIStreaming(), timeout);
    QCOMPARE(fixture.recordedResult(), std::optional<QString>("Q0\nA0"));
    model->submit(QStringLiteral("Q1"), AIAction::explain);
    QTRY_COMPARE_WITH_TIMEOUT(model->followUps().value(0).answer, QStringLiteral("A1 的开头"),
                              timeout);

    QSignalSpy conversation(model.get(), &Model::hasConversationChanged);
    model->closeAIConversation();
    QVERIFY(!model->hasConversation());
    QCOMPARE(conversation.size(), 1);
    QCOMPARE(model->selectedAIAction(), std::nullopt);
    QCOMPARE(model->initialQuestion(), QString());
    QCOMPARE(model->aiOutput(), QString());
    QVERIFY(model->followUps().isEmpty());
    QVERIFY(!fixture.assistant->openStream(0).isOpen());

    fixture.assistant->openStream(0).send(QStringLiteral("迟到的"));
    fixture.assistant->openStream(0).finish();
    QTest::qWait(20);
    QVERIFY(model->followUps().isEmpty());
    QCOMPARE(fixture.recordedResult(), std::optional<QString>("Q0\nA0"));
}

void TestResultPanelViewModel::closingDuringALaterTranslation() {
    Fixture fixture;
    fixture.assistant->enqueue(FakeModelClient::answer({"A0"}));
    fixture.translator->enqueue(FakeModelClient::held({"部分"}));
    const auto model = fixture.model(englishText);

    model->submit(QStringLiteral("Q0"), AIAction::explain);
    QTRY_VERIFY_WITH_TIMEOUT(!model->isAIStreaming(), timeout);
    model->translate();
    QTRY_COMPARE_WITH_TIMEOUT(model->translation(), QStringLiteral("部分"), timeout);

    model->closeAIConversation();
    QVERIFY(!model->isTranslating());
    QVERIFY(!fixture.translator->openStream(0).isOpen());
    QCOMPARE(model->translation(), QStringLiteral("部分"));
}

void TestResultPanelViewModel::conversationStopsATranslation() {
    Fixture fixture;
    fixture.saveRecord(englishText);
    fixture.translator->enqueue(FakeModelClient::held({"部分"}));
    fixture.assistant->enqueue(FakeModelClient::held());
    const auto model = fixture.model(englishText);

    model->translate();
    QTRY_COMPARE_WITH_TIMEOUT(model->translation(), QStringLiteral("部分"), timeout);
    model->submit(QStringLiteral("Q0"), AIAction::explain);
    QVERIFY(!model->isTranslating());
    QVERIFY(model->isAIStreaming());
    QVERIFY(!fixture.translator->openStream(0).isOpen());
    fixture.translator->openStream(0).finish();
    QTest::qWait(20);
    QCOMPARE(model->translation(), QStringLiteral("部分"));
    QCOMPARE(fixture.recordedResult(), std::nullopt);
}

void TestResultPanelViewModel::cancelledFirstAnswerKeepsItsTextAndWritesNothing() {
    Fixture fixture;
    fixture.saveRecord(englishText);
    fixture.assistant->enqueue(FakeModelClient::held({"一半"}));
    const auto model = fixture.model(englishText);

    model->startConversation(AIAction::explain);
    QTRY_COMPARE_WITH_TIMEOUT(model->aiOutput(), QStringLiteral("一半"), timeout);
    model->cancel(); // the panel closed
    QVERIFY(!model->isAIStreaming());
    QTest::qWait(20);
    QCOMPARE(model->aiOutput(), QStringLiteral("一半"));
    QCOMPARE(model->errorMessage(), std::nullopt);
    QCOMPARE(fixture.recordedResult(), std::nullopt);
}

// Mended race: a cancelled first answer that only notices its cancellation
// after a new conversation started must not clear the new answer's flag.
void TestResultPanelViewModel::staleFirstAnswerLeavesTheNewerFlag() {
    Fixture fixture;
    fixture.assistant->enqueue(FakeModelClient::held());
    fixture.assistant->enqueue(FakeModelClient::held());
    const auto model = fixture.model(englishText);

    model->submit(QStringLiteral("Q0"), AIAction::explain);
    model->cancel();
    model->submit(QStringLiteral("Q1"), AIAction::summarize);
    QVERIFY(model->isAIStreaming());

    // The old answer wakes before this fragment is delivered.
    fixture.assistant->openStream(1).send(QStringLiteral("A1"));
    QTRY_COMPARE_WITH_TIMEOUT(model->aiOutput(), QStringLiteral("A1"), timeout);
    QVERIFY(model->isAIStreaming());
    QVERIFY(!model->canSubmitPrompt());

    fixture.assistant->openStream(1).finish();
    QTRY_VERIFY_WITH_TIMEOUT(!model->isAIStreaming(), timeout);
}

void TestResultPanelViewModel::derivedValuesNotify() {
    Fixture fixture;
    fixture.assistant->enqueue(FakeModelClient::held());
    const auto model = fixture.model(englishText);
    QSignalSpy canSubmit(model.get(), &Model::canSubmitPromptChanged);
    QSignalSpy conversation(model.get(), &Model::hasConversationChanged);

    model->setFollowUpPrompt(QStringLiteral(" \n"));
    QVERIFY(!model->canSubmitPrompt());
    QCOMPARE(canSubmit.size(), 0);
    model->setFollowUpPrompt(QStringLiteral("问题"));
    QVERIFY(model->canSubmitPrompt());
    QCOMPARE(canSubmit.size(), 1);

    model->submit(model->followUpPrompt(), AIAction::explain);
    QVERIFY(model->hasConversation());
    QCOMPARE(conversation.size(), 1);
    model->setFollowUpPrompt(QStringLiteral("下一个"));
    QVERIFY(!model->canSubmitPrompt()); // the first answer streams
    model->closeAIConversation();
    QVERIFY(!model->hasConversation());
    QCOMPARE(conversation.size(), 2);
}

QTEST_MAIN(TestResultPanelViewModel)
#include "tst_resultpanelviewmodel.moc"
