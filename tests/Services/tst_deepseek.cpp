#include "Services/DeepSeek.h"

#include "Services/JSONCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

QString show(const std::optional<QString>& value) {
    return value ? QStringLiteral("\"%1\"").arg(*value) : QStringLiteral("-");
}

// A readable summary of what was read, or "fails".
template <typename Read> QString attempt(Read read) {
    try {
        return read();
    } catch (const JSONCoding::DecodingError& error) {
        return error.description().isEmpty() ? QStringLiteral("fails without a description")
                                             : QStringLiteral("fails");
    }
}

QString chunkSummary(const QByteArray& json) {
    return attempt([&] {
        QStringList parts;
        for (const auto& choice : DeepSeek::ChatStreamChunk::decode(json).choices) {
            parts.append(show(choice.delta.content) + QLatin1Char('/') + show(choice.finishReason));
        }
        return QStringLiteral("[%1]").arg(parts.join(QLatin1Char(' ')));
    });
}

QString responseSummary(const QByteArray& json) {
    return attempt([&] {
        QStringList parts;
        for (const auto& choice : DeepSeek::ChatResponse::decode(json).choices) {
            parts.append(choice.message.role + QLatin1Char(':') + choice.message.content);
        }
        return QStringLiteral("[%1]").arg(parts.join(QLatin1Char(' ')));
    });
}

QString errorBodySummary(const QByteArray& json) {
    return attempt([&] {
        const auto error = DeepSeek::APIErrorBody::decode(json).error;
        return error.message + QLatin1Char('/') + show(error.type) + QLatin1Char('/') +
               show(error.code);
    });
}

} // namespace

class TestDeepSeek : public QObject {
    Q_OBJECT

private slots:
    void readsStreamChunks_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");

        QTest::newRow("content") << QByteArray(R"({"choices":[{"delta":{"content":"Hel"}}]})")
                                 << R"(["Hel"/-])";
        QTest::newRow("empty choices") << QByteArray(R"({"choices":[]})") << "[]";
        QTest::newRow("no choices") << QByteArray(R"({"id":"x"})") << "fails";
        QTest::newRow("choices null") << QByteArray(R"({"choices":null})") << "fails";
        QTest::newRow("choices an object") << QByteArray(R"({"choices":{}})") << "fails";
        QTest::newRow("empty delta") << QByteArray(R"({"choices":[{"delta":{}}]})") << "[-/-]";
        QTest::newRow("choice without delta") << QByteArray(R"({"choices":[{}]})") << "fails";
        QTest::newRow("delta null") << QByteArray(R"({"choices":[{"delta":null}]})") << "fails";
        QTest::newRow("content null")
            << QByteArray(R"({"choices":[{"delta":{"content":null}}]})") << "[-/-]";
        QTest::newRow("content empty")
            << QByteArray(R"({"choices":[{"delta":{"content":""}}]})") << R"([""/-])";
        QTest::newRow("content a number")
            << QByteArray(R"({"choices":[{"delta":{"content":3}}]})") << "fails";
        QTest::newRow("finish reason")
            << QByteArray(R"({"choices":[{"delta":{},"finish_reason":"stop"}]})")
            << R"([-/"stop"])";
        QTest::newRow("finish reason null")
            << QByteArray(R"({"choices":[{"delta":{},"finish_reason":null}]})") << "[-/-]";
        QTest::newRow("finish reason a number")
            << QByteArray(R"({"choices":[{"delta":{},"finish_reason":1}]})") << "fails";
        QTest::newRow("one bad choice fails all")
            << QByteArray(R"({"choices":[{"delta":{"content":"a"}},{"delta":7}]})") << "fails";
        QTest::newRow("choice not an object") << QByteArray(R"({"choices":["text"]})") << "fails";
        QTest::newRow("unknown members everywhere")
            << QByteArray(R"({"id":1,"choices":[{"index":0,"delta":{"role":"assistant",)"
                          R"("content":" ","x":[]},"logprobs":null}],"usage":{}})")
            << R"([" "/-])";
        QTest::newRow("two choices")
            << QByteArray(R"({"choices":[{"delta":{"content":"a"}},{"delta":{"content":"b"}}]})")
            << R"(["a"/- "b"/-])";
        QTest::newRow("not json") << QByteArray("[DONE]") << "fails";
        QTest::newRow("an array") << QByteArray("[]") << "fails";
        QTest::newRow("escapes kept, nothing trimmed")
            << QByteArray("{\"choices\":[{\"delta\":{\"content\":\" \\\"\\u4f60\\\"\\n \"}}]}")
            << QStringLiteral("[\" \"你\"\n \"/-]");
    }

    void readsStreamChunks() {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(chunkSummary(json), expected);
    }

    void readsWholeAnswers_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");

        QTest::newRow("answer")
            << QByteArray(R"({"choices":[{"message":{"role":"assistant","content":"hi"}}]})")
            << "[assistant:hi]";
        QTest::newRow("no choices at all") << QByteArray(R"({})") << "fails";
        QTest::newRow("empty choices") << QByteArray(R"({"choices":[]})") << "[]";
        QTest::newRow("content null")
            << QByteArray(R"({"choices":[{"message":{"role":"assistant","content":null}}]})")
            << "fails";
        QTest::newRow("no role") << QByteArray(R"({"choices":[{"message":{"content":"hi"}}]})")
                                 << "fails";
        QTest::newRow("no message") << QByteArray(R"({"choices":[{"text":"hi"}]})") << "fails";
        QTest::newRow("role a number")
            << QByteArray(R"({"choices":[{"message":{"role":1,"content":"hi"}}]})") << "fails";
    }

    void readsWholeAnswers() {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(responseSummary(json), expected);
    }

    void readsErrorBodies_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");

        QTest::newRow("full")
            << QByteArray(R"({"error":{"message":"m","type":"t","code":"c","param":null}})")
            << R"(m/"t"/"c")";
        QTest::newRow("type and code null")
            << QByteArray(R"({"error":{"message":"m","type":null,"code":null}})") << "m/-/-";
        QTest::newRow("message only") << QByteArray(R"({"error":{"message":""}})") << "/-/-";
        QTest::newRow("code a number")
            << QByteArray(R"({"error":{"message":"m","code":429}})") << "fails";
        QTest::newRow("no message") << QByteArray(R"({"error":{"type":"t"}})") << "fails";
        QTest::newRow("error a string") << QByteArray(R"({"error":"bad"})") << "fails";
        QTest::newRow("html") << QByteArray("<html>oops</html>") << "fails";
        QTest::newRow("empty") << QByteArray() << "fails";
    }

    void readsErrorBodies() {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(errorBodySummary(json), expected);
    }

    void messageNeedsBothMembers() {
        QCOMPARE(DeepSeek::Message::decode(R"({"role":"user","content":"x","name":"n"})"),
                 (DeepSeek::Message{"user", "x"}));
        QVERIFY_THROWS_EXCEPTION(JSONCoding::DecodingError,
                                 DeepSeek::Message::decode(R"({"role":"user"})"));
        QVERIFY_THROWS_EXCEPTION(JSONCoding::DecodingError,
                                 DeepSeek::Message::decode(R"({"content":"x"})"));
    }

    void writesExactlyTheFourMembers() {
        const QString text = QStringLiteral("line one\n\"quoted\" 你好 \u00e9\t\\");
        const DeepSeek::ChatRequest request{
            "model-x", {{"system", "be brief"}, {"user", text}}, 0.2, true};
        const QJsonObject body = QJsonDocument::fromJson(request.encode()).object();

        QCOMPARE(body.keys(), QStringList({"messages", "model", "stream", "temperature"}));
        QCOMPARE(body.value("model").toString(), QStringLiteral("model-x"));
        QCOMPARE(body.value("temperature").toDouble(), 0.2);
        QCOMPARE(body.value("stream").toBool(), true);
        const QJsonArray messages = body.value("messages").toArray();
        QCOMPARE(messages.size(), 2);
        for (const QJsonValue& message : messages) {
            QCOMPARE(message.toObject().keys(), QStringList({"content", "role"}));
        }
        QCOMPARE(DeepSeek::Message::fromJson(messages.at(1).toObject()),
                 (DeepSeek::Message{"user", text}));
    }

    void writesAnEmptyMessageList() {
        const DeepSeek::ChatRequest request{"m", {}, 0.0, false};
        const QJsonObject body = QJsonDocument::fromJson(request.encode()).object();
        QVERIFY(body.value("messages").isArray());
        QVERIFY(body.value("messages").toArray().isEmpty());
        QCOMPARE(body.value("stream").toBool(true), false);
        QVERIFY(body.value("temperature").isDouble());
    }

    void refusesATemperatureThatIsNotFinite_data() {
        QTest::addColumn<double>("temperature");
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity();
    }

    void refusesATemperatureThatIsNotFinite() {
        QFETCH(double, temperature);
        const DeepSeek::ChatRequest request{"m", {{"user", "x"}}, temperature, false};
        QVERIFY_THROWS_EXCEPTION(JSONCoding::EncodingError, request.encode());
    }

    void messagesCompareAndHashByBothFields() {
        const DeepSeek::Message a{"user", "hi"};
        const DeepSeek::Message same{"user", "hi"};
        QCOMPARE(a, same);
        QCOMPARE(qHash(a, 7), qHash(same, 7));
        QVERIFY(!(a == DeepSeek::Message{"assistant", "hi"}));
        QVERIFY(!(a == DeepSeek::Message{"user", "hi "}));
        const QSet<DeepSeek::Message> set{a, same, {"user", "bye"}};
        QCOMPARE(set.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestDeepSeek)
#include "tst_deepseek.moc"
