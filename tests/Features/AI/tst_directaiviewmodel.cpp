#include "Features/AI/DirectAIViewModel.h"

#include "Features/AI/AIAction.h"
#include "Features/History/HistoryStore.h"
#include "Services/DeepSeekError.h"
#include "support/FakeModelClient.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>

namespace {

using Message = DeepSeek::Message;

struct Record {
    QString source;
    QString result;
    QString type;
    bool operator==(const Record& other) const = default;
};

// One chat over a fake model client, recording into a history of its own.
struct Chat {
    std::shared_ptr<FakeModelClient> client = std::make_shared<FakeModelClient>();
    std::unique_ptr<HistoryStore> history;
    std::shared_ptr<DirectAIViewModel> model;

    explicit Chat(TestEnvironment& environment,
                  const QString& replyLanguage = QStringLiteral("en")) {
        // The store's default folder goes into the test's folder too.
        environment.setVariable(QStringLiteral("XDG_STATE_HOME"),
                                environment.path(QStringLiteral("state")));
        history = std::make_unique<HistoryStore>(environment.path(QStringLiteral("history.json")));
        model =
            std::make_shared<DirectAIViewModel>(AIService(client), replyLanguage, history.get());
    }

    // An answer still running ends without this chat's store.
    ~Chat() {
        if (model) {
            model->newConversation();
        }
    }

    // Oldest first.
    QList<Record> records() const {
        QList<Record> result;
        for (const HistoryRecord& record : history->records()) {
            result.prepend(Record{record.sourceText,
                                  record.resultText.value_or(QStringLiteral("<none>")),
                                  record.recordType});
        }
        return result;
    }

    void ask(const QString& question) {
        model->setDraft(question);
        model->send();
    }

    // Asks and waits until the answer has ended.
    void askToEnd(const QString& question) {
        ask(question);
        QTRY_VERIFY_WITH_TIMEOUT(!model->isStreaming(), 10000);
    }

    // Asks with an answer that stays open after its first fragment, and
    // waits until that fragment is shown.
    void askAndHold(const QString& question, const QString& firstFragment) {
        client->enqueue(FakeModelClient::held({firstFragment}));
        ask(question);
        QTRY_COMPARE_WITH_TIMEOUT(model->turns().first().answer, firstFragment, 10000);
    }

    QList<Message> lastMessages() const { return client->lastCall().messages; }
};

Message system(const QString& question) {
    return Message{QStringLiteral("system"),
                   AIActions::directConversationSystemPrompt(QStringLiteral("en"), question)};
}

Message user(const QString& text) {
    return Message{QStringLiteral("user"), text};
}

Message assistant(const QString& text) {
    return Message{QStringLiteral("assistant"), text};
}

} // namespace

class TestDirectAIViewModel : public QObject {
    Q_OBJECT

private slots:
    void replyLanguage_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("expected");

        QTest::newRow("normalised") << "EN-us" << QStringList() << "en";
        QTest::newRow("script kept") << "zh-hant-TW" << QStringList() << "zh-Hant";
        QTest::newRow("empty: first preferred language")
            << "" << QStringList({"ja-JP", "en"}) << "ja";
        QTest::newRow("empty, no preferred language") << "" << QStringList() << "zh-Hans";
    }

    void replyLanguage() {
        QFETCH(QString, given);
        QFETCH(QStringList, preferred);
        QFETCH(QString, expected);
        TestEnvironment environment;
        environment.setPreferredLanguages(preferred);
        Chat chat(environment, given);
        QCOMPARE(chat.model->replyLanguage(), expected);
    }

    void blankDraftSendsNothing_data() {
        QTest::addColumn<QString>("draft");
        QTest::newRow("empty") << "";
        QTest::newRow("spaces and line breaks") << " \n\t \r\n ";
        QTest::newRow("ideographic space") << QStringLiteral("\u3000");
    }

    void blankDraftSendsNothing() {
        QFETCH(QString, draft);
        TestEnvironment environment;
        Chat chat(environment);
        chat.model->setDraft(draft);
        QVERIFY(!chat.model->canSend());
        chat.model->send();
        QCOMPARE(chat.model->draft(), draft);
        QVERIFY(chat.model->turns().isEmpty());
        QVERIFY(!chat.model->isStreaming());
        QVERIFY(chat.client->calls().isEmpty());
    }

    void firstQuestionSendsPromptAndQuestion() {
        TestEnvironment environment;
        Chat chat(environment);
        chat.client->enqueue(FakeModelClient::answer({" Par", "is. \n"}));
        QSignalSpy canSend(chat.model.get(), &DirectAIViewModel::canSendChanged);
        chat.ask(QStringLiteral("  What is the capital of France?\n"));

        // At once: the draft is empty, the turn streams, sending is refused.
        QCOMPARE(chat.model->draft(), QString());
        QVERIFY(chat.model->isStreaming());
        QVERIFY(!chat.model->canSend());
        QCOMPARE(chat.model->turns().size(), 1);
        const auto turn = chat.model->turns().first();
        QCOMPARE(turn.question, QStringLiteral("What is the capital of France?"));
        QVERIFY(turn.isStreaming);
        QCOMPARE(chat.client->lastCall().temperature, 0.2);
        QVERIFY(chat.client->lastCall().streamed);
        const QString question = QStringLiteral("What is the capital of France?");
        QCOMPARE(chat.lastMessages(), QList<Message>({system(question), user(question)}));

        QTRY_VERIFY_WITH_TIMEOUT(!chat.model->isStreaming(), 10000);
        QCOMPARE(chat.model->turns().first().answer, QStringLiteral(" Paris. \n"));
        QVERIFY(!chat.model->turns().first().isStreaming);
        QVERIFY(!chat.model->errorMessage().has_value());
        // Recorded with the trimmed question and the answer as received.
        QCOMPARE(chat.records(), QList<Record>({{question, QStringLiteral(" Paris. \n"),
                                                 QStringLiteral("direct-ai")}}));
        QVERIFY(canSend.count() >= 1);
    }

    // Earlier turns go out as context only when they have an answer.
    void earlierTurnsAsContext_data() {
        QTest::addColumn<QStringList>("secondFragments");
        QTest::addColumn<bool>("secondSent");

        QTest::newRow("second failed before its first fragment") << QStringList() << false;
        QTest::newRow("second failed after a fragment") << QStringList({"half"}) << true;
    }

    void earlierTurnsAsContext() {
        QFETCH(QStringList, secondFragments);
        QFETCH(bool, secondSent);
        TestEnvironment environment;
        Chat chat(environment);
        chat.client->enqueue(FakeModelClient::answer({"A1"}));
        chat.client->enqueue(FakeModelClient::failure(
            DeepSeekError::transport(QStringLiteral("断开")), secondFragments));
        chat.client->enqueue(FakeModelClient::answer({"A3"}));

        chat.askToEnd(QStringLiteral("Q1"));
        chat.askToEnd(QStringLiteral("Q2"));
        QCOMPARE(chat.model->errorMessage(), std::optional(QStringLiteral("网络连接失败：断开")));
        chat.askToEnd(QStringLiteral("Q3"));

        QList<Message> expected = {system(QStringLiteral("Q3")), user(QStringLiteral("Q1")),
                                   assistant(QStringLiteral("A1"))};
        if (secondSent) {
            expected.append({user(QStringLiteral("Q2")), assistant(QStringLiteral("half"))});
        }
        expected.append(user(QStringLiteral("Q3")));
        QCOMPARE(chat.lastMessages(), expected);
        // The failed turn was never recorded; the send cleared the error.
        QCOMPARE(chat.records().size(), 2);
        QCOMPARE(chat.records().at(1).source, QStringLiteral("Q3"));
        QVERIFY(!chat.model->errorMessage().has_value());
    }

    void emptyAnswerRecordsNothing() {
        TestEnvironment environment;
        Chat chat(environment);
        chat.client->enqueue(FakeModelClient::answer({}));
        chat.askToEnd(QStringLiteral("Hello?"));
        QCOMPARE(chat.model->turns().first().answer, QString());
        QVERIFY(chat.records().isEmpty());
        QVERIFY(!chat.model->errorMessage().has_value());
    }

    void sendWhileStreamingIsRefused() {
        TestEnvironment environment;
        Chat chat(environment);
        chat.client->enqueue(FakeModelClient::held());
        chat.ask(QStringLiteral("first"));
        chat.model->setDraft(QStringLiteral("second"));
        QVERIFY(!chat.model->canSend());
        chat.model->send();
        QCOMPARE(chat.model->draft(), QStringLiteral("second"));
        QCOMPARE(chat.model->turns().size(), 1);
        QCOMPARE(chat.client->calls().size(), 1);

        chat.client->openStream().finish();
        QTRY_VERIFY_WITH_TIMEOUT(chat.model->canSend(), 10000);
    }

    void failureKeepsTheConversation() {
        TestEnvironment environment;
        Chat chat(environment);
        chat.askAndHold(QStringLiteral("Q"), QStringLiteral("partial"));
        chat.model->setDraft(QStringLiteral("typed meanwhile"));
        chat.client->openStream().fail(DeepSeekError::emptyResponse());

        QTRY_VERIFY_WITH_TIMEOUT(!chat.model->isStreaming(), 10000);
        QCOMPARE(chat.model->errorMessage(),
                 std::optional(DeepSeekError::emptyResponse().description()));
        QCOMPARE(chat.model->turns().first().answer, QStringLiteral("partial"));
        QCOMPARE(chat.model->draft(), QStringLiteral("typed meanwhile"));
        QVERIFY(chat.records().isEmpty());
        QVERIFY(chat.model->canSend());

        // cancel() leaves the error; a new conversation clears it.
        chat.model->cancel();
        QVERIFY(chat.model->errorMessage().has_value());
        chat.model->newConversation();
        QVERIFY(!chat.model->errorMessage().has_value());
        QVERIFY(chat.model->turns().isEmpty());
        QCOMPARE(chat.model->draft(), QString());
    }

    // Stopped while the stream waits: the text so far is the answer, and it
    // is recorded once the stream reports its end.
    void cancelKeepsAndRecordsThePartialAnswer() {
        TestEnvironment environment;
        Chat chat(environment);
        chat.askAndHold(QStringLiteral("Q"), QStringLiteral("part"));
        // Let the reader wait for the next fragment.
        QTest::qWait(20);

        chat.model->cancel();
        QVERIFY(!chat.model->isStreaming());
        QVERIFY(!chat.model->turns().first().isStreaming);
        const Async::StreamWriter<QString> writer = chat.client->openStream();
        QVERIFY(!writer.send(QStringLiteral(" more")));
        QTRY_COMPARE_WITH_TIMEOUT(chat.records().size(), 1, 10000);
        QCOMPARE(chat.records().first(), (Record{QStringLiteral("Q"), QStringLiteral("part"),
                                                 QStringLiteral("direct-ai")}));
        QCOMPARE(chat.model->turns().first().answer, QStringLiteral("part"));
        QVERIFY(!chat.model->errorMessage().has_value());
        QCOMPARE(chat.client->cancelledStreams(), 1);
    }

    // Stopped while a fragment had arrived but was not yet read: the answer
    // stops at it and nothing is recorded.
    void cancelWithAFragmentWaitingRecordsNothing() {
        TestEnvironment environment;
        Chat chat(environment);
        chat.askAndHold(QStringLiteral("Q"), QStringLiteral("part"));
        QTest::qWait(20);

        chat.client->openStream().send(QStringLiteral(" waiting"));
        chat.model->cancel();
        QTest::qWait(50);
        QVERIFY(chat.records().isEmpty());
        QCOMPARE(chat.model->turns().first().answer, QStringLiteral("part"));
        QVERIFY(!chat.model->isStreaming());
    }

    // The chat's owner letting go stops the answer there and then; nothing
    // is recorded for a chat that is gone.
    void droppingTheChatStopsItsAnswer() {
        TestEnvironment environment;
        Chat chat(environment);
        chat.askAndHold(QStringLiteral("Q"), QStringLiteral("part"));
        const std::weak_ptr<DirectAIViewModel> dropped = chat.model;
        chat.model.reset();
        QVERIFY(dropped.expired());
        QCOMPARE(chat.client->cancelledStreams(), 1);
        QVERIFY(!chat.client->openStream().send(QStringLiteral(" more")));
        QTest::qWait(30);
        QVERIFY(chat.records().isEmpty());
    }

    void newConversationWhileStreamingDropsTheAnswer() {
        TestEnvironment environment;
        Chat chat(environment);
        chat.askAndHold(QStringLiteral("Q"), QStringLiteral("old"));

        chat.model->newConversation();
        QVERIFY(chat.model->turns().isEmpty());
        QVERIFY(!chat.model->isStreaming());
        QCOMPARE(chat.model->streamedCharacterCount(), 0);
        chat.client->openStream().send(QStringLiteral(" more"));
        chat.client->openStream().finish();
        QTest::qWait(50);
        QVERIFY(chat.model->turns().isEmpty());
        QVERIFY(chat.records().isEmpty());
    }

    // An answer ended by a new conversation must not clear the streaming
    // flag of the question asked right after it.
    void oldAnswerLeavesTheNewStreamingFlag() {
        TestEnvironment environment;
        Chat chat(environment);
        chat.client->enqueue(FakeModelClient::held());
        chat.client->enqueue(FakeModelClient::held());
        chat.ask(QStringLiteral("old"));
        chat.model->newConversation();
        chat.ask(QStringLiteral("new"));
        QTest::qWait(50);
        QVERIFY(chat.model->isStreaming());
        QVERIFY(!chat.model->canSend());
        QVERIFY(chat.model->turns().first().isStreaming);

        chat.client->openStream(1).send(QStringLiteral("answer"));
        chat.client->openStream(1).finish();
        QTRY_VERIFY_WITH_TIMEOUT(!chat.model->isStreaming(), 10000);
        QCOMPARE(chat.records(), QList<Record>({{QStringLiteral("new"), QStringLiteral("answer"),
                                                 QStringLiteral("direct-ai")}}));
    }

    void streamedCharacterCountCountsWhatAPersonSees() {
        TestEnvironment environment;
        Chat chat(environment);
        // A family of three people joined by zero-width joiners, then "ab".
        chat.client->enqueue(FakeModelClient::answer(
            {QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), QStringLiteral("ab")}));
        chat.client->enqueue(FakeModelClient::answer({QStringLiteral("e\u0301")}));
        chat.askToEnd(QStringLiteral("one"));
        QCOMPARE(chat.model->streamedCharacterCount(), 3);
        chat.askToEnd(QStringLiteral("two"));
        QCOMPARE(chat.model->streamedCharacterCount(), 4);
    }
};

QTEST_GUILESS_MAIN(TestDirectAIViewModel)
#include "tst_directaiviewmodel.moc"
