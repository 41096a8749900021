// The quick readers of stream chunks and events against the full reader
// (QJsonDocument): whenever a quick reader reads a payload, it must read
// exactly what the full reader reads.
#include "Services/AnthropicClient.h"
#include "Services/DeepSeek.h"
#include "Services/JSONCoding.h"

#include <QTest>

namespace {

const QString givesUp = QStringLiteral("gives up");

QString show(const std::optional<QString>& value) {
    return value ? QStringLiteral("\"%1\"").arg(*value) : QStringLiteral("-");
}

QString chunkSummary(const DeepSeek::ChatStreamChunk& chunk) {
    QStringList parts;
    for (const auto& choice : chunk.choices) {
        parts.append(show(choice.delta.content) + QLatin1Char('/') + show(choice.finishReason));
    }
    return QStringLiteral("[%1]").arg(parts.join(QLatin1Char(' ')));
}

QString eventSummary(const Anthropic::StreamEvent& event) {
    QString summary = event.type;
    if (event.delta) {
        summary += QStringLiteral(" delta:") + event.delta->type + QLatin1Char('/') +
                   show(event.delta->text);
    }
    if (event.error) {
        summary += QStringLiteral(" error:") + show(event.error->type) + QLatin1Char('/') +
                   event.error->message;
    }
    return summary;
}

template <typename Read> QString fullRead(Read read) {
    try {
        return read();
    } catch (const JSONCoding::DecodingError&) {
        return QStringLiteral("fails");
    }
}

QString fullChunk(const QByteArray& json) {
    return fullRead([&] { return chunkSummary(DeepSeek::ChatStreamChunk::decode(json)); });
}

QString quickChunk(const QByteArray& json) {
    const auto chunk = DeepSeek::ChatStreamChunk::quickDecode(json);
    return chunk ? chunkSummary(*chunk) : givesUp;
}

QString fullEvent(const QByteArray& json) {
    return fullRead([&] {
        return eventSummary(Anthropic::StreamEvent::fromJson(JSONCoding::parseObject(json)));
    });
}

QString quickEvent(const QByteArray& json) {
    const auto event = Anthropic::StreamEvent::quickDecode(json);
    return event ? eventSummary(*event) : givesUp;
}

// Fails the test when the quick reader read something else than the full one.
bool agree(const QString& quick, const QString& full, const QByteArray& json) {
    if (quick == givesUp || quick == full) {
        return true;
    }
    qWarning("payload %s: quick reader %s, full reader %s",
             json.toPercentEncoding(" {}[]:,\"").data(), qPrintable(quick), qPrintable(full));
    return false;
}

QByteArray nested(int depth) {
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// Every payload with one byte replaced, one byte dropped, or cut short.
QList<QByteArray> mutations(const QByteArray& json) {
    static const QByteArray replacements("\"\\{}[],: \tunt0-.eE/\x7f\x80\xbf\xe4\x1f");
    QList<QByteArray> all;
    for (qsizetype i = 0; i < json.size(); ++i) {
        for (const char replacement : replacements) {
            QByteArray changed = json;
            changed[i] = replacement;
            all.append(changed);
        }
        all.append(QByteArray(json).remove(i, 1));
        all.append(json.left(i));
    }
    return all;
}

} // namespace

class TestQuickDecoding : public QObject {
    Q_OBJECT

private slots:
    void chunksReadAsTheFullReaderReadsThem_data() {
        QTest::addColumn<QByteArray>("json");
        // Plain stream chunks must not need the full reader.
        QTest::addColumn<bool>("mustBeQuick");

        const auto row = [](const char* name, const QByteArray& json, bool mustBeQuick) {
            QTest::newRow(name) << json << mustBeQuick;
        };
        row("as services send it",
            "{\"id\":\"chatcmpl-9f2\",\"object\":\"chat.completion.chunk\",\"created\":1718000000,"
            "\"model\":\"gpt-4o-mini\",\"choices\":[{\"index\":0,\"delta\":{\"content\":\"Hel\"},"
            "\"finish_reason\":null}]}",
            true);
        row("first chunk with a role",
            "{\"choices\":[{\"index\":0,\"delta\":{\"role\":\"assistant\",\"content\":\"\"},"
            "\"logprobs\":null,"
            "\"finish_reason\":null}]}",
            true);
        row("last chunk with usage",
            "{\"choices\":[{\"index\":0,\"delta\":{},\"finish_reason\":\"stop\"}],"
            "\"usage\":{\"prompt_tokens\":9,\"completion_tokens\":12,\"total_tokens\":21,"
            "\"prompt_tokens_details\":{\"cached_tokens\":0}},\"system_fingerprint\":\"fp_1\"}",
            true);
        row("usage only", "{\"choices\":[],\"usage\":{\"total_tokens\":3}}", true);
        row("two choices",
            "{\"choices\":[{\"delta\":{\"content\":\"a\"}},{\"delta\":{\"content\":\"b\"},\"finish_"
            "reason\":\"length\"}]}",
            true);
        row("raw UTF-8",
            "{\"choices\":[{\"delta\":{\"content\":\"\xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x81 "
            "\xc3\xa9 \xf0\x9f\x98\x80\"}}]}",
            true);
        row("short escapes",
            "{\"choices\":[{\"delta\":{\"content\":\"a\\\"b\\\\c\\/d\\be\\ff\\ng\\rh\\ti\"}}]}",
            true);
        row("unicode escapes",
            "{\"choices\":[{\"delta\":{\"content\":\"\\u4f60\\u597D\\u00e9\\u0041\"}}]}", true);
        row("surrogate pair",
            "{\"choices\":[{\"delta\":{\"content\":\"x\\ud83d\\ude00y\\uD83D\\uDE01\"}}]}", true);
        row("escaped NUL", "{\"choices\":[{\"delta\":{\"content\":\"a\\u0000b\"}}]}", false);
        row("escapes in skipped members",
            "{\"id\":\"\\u4f60\\n\\ud83d\\ude00\",\"choices\":[{\"delta\":{\"content\":\"x\"}}]}",
            true);
        row("white space everywhere",
            " \t{ \"choices\" :\r\n[ { \"delta\" : { \"content\" : \"x\" } , \"finish_reason\" : "
            "null } ] } \t\r\n",
            true);
        row("a single space", "{\"choices\":[{\"delta\":{\"content\":\" \"}}]}", true);
        row("numbers of every form",
            "{\"a\":0,\"b\":-0,\"c\":12.50,\"d\":-3.25,\"e\":[1,2,-7],\"choices\":[{\"delta\":{"
            "\"content\":\"n\"}}]}",
            true);
        row("literals",
            "{\"a\":true,\"b\":false,\"c\":null,\"choices\":[{\"delta\":{\"content\":\"l\"}}]}",
            true);
        row("nested unknown members",
            "{\"x\":{\"y\":[{\"z\":[[],{}]},\"s\",1,null]},\"choices\":[{\"delta\":{\"content\":"
            "\"n\",\"x\":{}}}]}",
            true);
        row("empty key", "{\"\":1,\"choices\":[{\"delta\":{\"content\":\"e\"}}]}", true);
        row("non-ASCII key", "{\"\xe4\xbd\xa0\":1,\"choices\":[{\"delta\":{\"content\":\"k\"}}]}",
            true);

        // Wrong types and nulls.
        row("no choices", "{\"id\":\"x\"}", false);
        row("choices null", "{\"choices\":null}", false);
        row("choices an object", "{\"choices\":{}}", false);
        row("choices a string", "{\"choices\":\"x\"}", false);
        row("choice without delta", "{\"choices\":[{}]}", false);
        row("choice a string", "{\"choices\":[\"text\"]}", false);
        row("choice null", "{\"choices\":[null]}", false);
        row("delta null", "{\"choices\":[{\"delta\":null}]}", false);
        row("delta an array", "{\"choices\":[{\"delta\":[]}]}", false);
        row("content null", "{\"choices\":[{\"delta\":{\"content\":null}}]}", true);
        row("content a number", "{\"choices\":[{\"delta\":{\"content\":1}}]}", false);
        row("content an array", "{\"choices\":[{\"delta\":{\"content\":[\"a\"]}}]}", false);
        row("content true", "{\"choices\":[{\"delta\":{\"content\":true}}]}", false);
        row("finish reason a number", "{\"choices\":[{\"delta\":{},\"finish_reason\":1}]}", false);
        row("second choice bad", "{\"choices\":[{\"delta\":{\"content\":\"a\"}},{\"delta\":1}]}",
            false);
        row("error body", "{\"error\":{\"message\":\"overloaded\",\"type\":\"server_error\"}}",
            false);

        // Duplicate members.
        row("choices twice", "{\"choices\":[],\"choices\":[{\"delta\":{\"content\":\"b\"}}]}",
            false);
        row("delta twice", "{\"choices\":[{\"delta\":{\"content\":\"a\"},\"delta\":{}}]}", false);
        row("content twice", "{\"choices\":[{\"delta\":{\"content\":\"a\",\"content\":\"b\"}}]}",
            false);
        row("finish reason twice",
            "{\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\",\"finish_reason\":null}]}",
            false);
        row("unknown member twice",
            "{\"a\":1,\"a\":\"2\",\"choices\":[{\"delta\":{\"content\":\"u\"}}]}", true);

        // Escaped keys name the members they spell.
        row("escaped key", "{\"choices\":[{\"delta\":{\"cont\\u0065nt\":\"x\"}}]}", false);
        row("escaped key of a duplicate",
            "{\"choices\":[{\"delta\":{\"content\":\"a\",\"cont\\u0065nt\":\"b\"}}]}", false);

        // Strings.
        row("lone high surrogate", "{\"choices\":[{\"delta\":{\"content\":\"\\ud83d\"}}]}", false);
        row("lone low surrogate", "{\"choices\":[{\"delta\":{\"content\":\"\\ude00\"}}]}", false);
        row("high surrogate then a letter",
            "{\"choices\":[{\"delta\":{\"content\":\"\\ud83d\\u0041\"}}]}", false);
        row("reversed pair", "{\"choices\":[{\"delta\":{\"content\":\"\\ude00\\ud83d\"}}]}", false);
        row("bad hex digit", "{\"choices\":[{\"delta\":{\"content\":\"\\u00g9\"}}]}", false);
        row("short unicode escape", "{\"choices\":[{\"delta\":{\"content\":\"\\u41\"}}]}", false);
        row("unknown escape", "{\"choices\":[{\"delta\":{\"content\":\"\\x41\"}}]}", false);
        row("escaped apostrophe", "{\"choices\":[{\"delta\":{\"content\":\"\\'\"}}]}", false);
        row("raw tab", "{\"choices\":[{\"delta\":{\"content\":\"a\tb\"}}]}", false);
        row("raw line feed", "{\"choices\":[{\"delta\":{\"content\":\"a\nb\"}}]}", false);
        row("raw DEL", "{\"choices\":[{\"delta\":{\"content\":\"a\x7f\"}}]}", false);
        row("invalid byte", "{\"choices\":[{\"delta\":{\"content\":\"a\xff\"}}]}", false);
        row("lone continuation byte", "{\"choices\":[{\"delta\":{\"content\":\"\x80\"}}]}", false);
        row("overlong slash", "{\"choices\":[{\"delta\":{\"content\":\"\xc0\xaf\"}}]}", false);
        row("overlong three bytes", "{\"choices\":[{\"delta\":{\"content\":\"\xe0\x80\xaf\"}}]}",
            false);
        row("UTF-8 surrogate", "{\"choices\":[{\"delta\":{\"content\":\"\xed\xa0\x80\"}}]}", false);
        row("past U+10FFFF", "{\"choices\":[{\"delta\":{\"content\":\"\xf4\x90\x80\x80\"}}]}",
            false);
        row("cut character", "{\"choices\":[{\"delta\":{\"content\":\"\xe4\xbd\"}}]}", false);
        row("noncharacters",
            "{\"choices\":[{\"delta\":{\"content\":\"\xef\xbf\xbf\xef\xb7\x90\"}}]}", false);
        row("invalid UTF-8 in a skipped member",
            "{\"id\":\"\xff\",\"choices\":[{\"delta\":{\"content\":\"x\"}}]}", false);
        row("invalid UTF-8 in a key",
            "{\"\xc0\xaf\":1,\"choices\":[{\"delta\":{\"content\":\"x\"}}]}", false);
        row("string not closed", "{\"choices\":[{\"delta\":{\"content\":\"abc}}]}", false);
        // A text that starts with U+FEFF keeps it (decoding UTF-8 would drop it as a byte order
        // mark).
        row("escaped byte order mark first",
            "{\"choices\":[{\"delta\":{\"content\":\"\\ufeffx\"}}]}", false);
        row("raw byte order mark then an escape",
            "{\"choices\":[{\"delta\":{\"content\":\"\xef\xbb\xbf\\n\"}}]}", false);
        row("raw byte order mark first",
            "{\"choices\":[{\"delta\":{\"content\":\"\xef\xbb\xbfx\"}}]}", false);
        row("byte order mark alone", "{\"choices\":[{\"delta\":{\"content\":\"\\uFEFF\"}}]}",
            false);
        row("byte order mark inside",
            "{\"choices\":[{\"delta\":{\"content\":\"a\\ufeff\xef\xbb\xbf\\nb\"}}]}", false);

        // Numbers.
        row("leading zero", "{\"a\":01,\"choices\":[]}", false);
        row("exponent", "{\"a\":1e5,\"choices\":[]}", false);
        row("signed exponent", "{\"a\":-2.5E+3,\"choices\":[]}", false);
        row("huge exponent", "{\"a\":1e999,\"choices\":[]}", false);
        row("tiny exponent", "{\"a\":1e-999,\"choices\":[]}", false);
        row("many digits", "{\"a\":1" + QByteArray(400, '0') + ",\"choices\":[]}", false);
        row("many fraction digits", "{\"a\":0." + QByteArray(400, '0') + "1,\"choices\":[]}",
            false);
        row("dot without digits", "{\"a\":1.,\"choices\":[]}", false);
        row("dot first", "{\"a\":.5,\"choices\":[]}", false);
        row("plus sign", "{\"a\":+1,\"choices\":[]}", false);
        row("minus alone", "{\"a\":-,\"choices\":[]}", false);
        row("hex number", "{\"a\":0x10,\"choices\":[]}", false);
        row("NaN", "{\"a\":NaN,\"choices\":[]}", false);

        // Syntax.
        row("trailing comma in object", "{\"choices\":[],}", false);
        row("trailing comma in array", "{\"choices\":[{\"delta\":{}},]}", false);
        row("missing comma", "{\"a\":1 \"choices\":[]}", false);
        row("missing colon", "{\"a\" 1,\"choices\":[]}", false);
        row("unquoted key", "{choices:[]}", false);
        row("single quotes", "{'choices':[]}", false);
        row("capital literal", "{\"a\":True,\"choices\":[]}", false);
        row("cut literal", "{\"a\":nul,\"choices\":[]}", false);
        row("literal run on", "{\"a\":nullx,\"choices\":[]}", false);
        row("garbage after", "{\"choices\":[]}x", false);
        row("second document", "{\"choices\":[]}{}", false);
        row("cut short", "{\"choices\":[{\"delta\":{\"content\":\"x\"}}", false);
        row("byte order mark", "\xef\xbb\xbf{\"choices\":[]}", false);
        row("form feed between tokens", "{\f\"choices\":[]}", false);
        row("vertical tab between tokens", "{\"choices\":\v[]}", false);
        row("NUL after", QByteArray("{\"choices\":[]}\0", 15), false);
        row("top-level array", "[{\"choices\":[]}]", false);
        row("top-level string", "\"choices\"", false);
        row("empty", "", false);
        row("DONE", "[DONE]", false);
        row("deep unknown member", "{\"a\":" + nested(60) + ",\"choices\":[]}", true);
        row("very deep unknown member", "{\"a\":" + nested(2000) + ",\"choices\":[]}", false);
        row("unclosed deep member", "{\"a\":" + QByteArray(2000, '[') + ",\"choices\":[]}", false);
    }

    void chunksReadAsTheFullReaderReadsThem() {
        QFETCH(QByteArray, json);
        QFETCH(bool, mustBeQuick);
        const QString quick = quickChunk(json);
        const QString full = fullChunk(json);
        if (mustBeQuick) {
            QCOMPARE(quick, full);
        } else if (quick != givesUp) {
            QCOMPARE(quick, full);
        }
    }

    void eventsReadAsTheFullReaderReadsThem_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("mustBeQuick");

        const auto row = [](const char* name, const QByteArray& json, bool mustBeQuick) {
            QTest::newRow(name) << json << mustBeQuick;
        };
        row("text delta",
            "{\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\","
            "\"text\":\"Hi\"}}",
            true);
        row("escaped text",
            "{\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\","
            "\"text\":\"\\u4f60\\n\\\"\\ud83d\\ude00\"}}",
            true);
        row("message start",
            "{\"type\":\"message_start\",\"message\":{\"id\":\"msg_1\",\"type\":\"message\","
            "\"role\":\"assistant\","
            "\"content\":[],\"model\":\"claude\",\"stop_reason\":null,\"stop_sequence\":null,"
            "\"usage\":{\"input_tokens\":25,\"output_tokens\":1}}}",
            true);
        row("block start",
            "{\"type\":\"content_block_start\",\"index\":0,\"content_block\":{\"type\":\"text\","
            "\"text\":\"\"}}",
            true);
        row("message delta",
            "{\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\",\"stop_sequence\":"
            "null},"
            "\"usage\":{\"output_tokens\":15}}",
            false);
        row("input JSON delta",
            "{\"type\":\"content_block_delta\",\"index\":1,\"delta\":{\"type\":\"input_json_"
            "delta\","
            "\"partial_json\":\"{\\\"a\\\": 1\"}}",
            true);
        row("ping", "{\"type\": \"ping\"}", true);
        row("message stop", "{\"type\":\"message_stop\"}", true);
        row("unknown event", "{\"type\":\"thinking_soon\",\"x\":[1,{\"y\":null}]}", true);
        row("delta null", "{\"type\":\"content_block_delta\",\"delta\":null}", true);
        row("error null", "{\"type\":\"ping\",\"error\":null}", true);
        row("text null",
            "{\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":null}}",
            true);

        row("error event",
            "{\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\",\"message\":"
            "\"Overloaded\"}}",
            false);
        row("error without message", "{\"type\":\"error\",\"error\":{\"type\":\"x\"}}", false);
        row("error a string", "{\"type\":\"error\",\"error\":\"bad\"}", false);
        row("no type", "{\"delta\":{\"type\":\"text_delta\",\"text\":\"x\"}}", false);
        row("type null", "{\"type\":null}", false);
        row("type a number", "{\"type\":1}", false);
        row("delta without type", "{\"type\":\"content_block_delta\",\"delta\":{\"text\":\"x\"}}",
            false);
        row("delta type null",
            "{\"type\":\"content_block_delta\",\"delta\":{\"type\":null,\"text\":\"x\"}}", false);
        row("text a number",
            "{\"type\":\"content_block_delta\",\"delta\":{\"type\":\"t\",\"text\":5}}", false);
        row("delta a string", "{\"type\":\"content_block_delta\",\"delta\":\"x\"}", false);
        row("type twice", "{\"type\":\"ping\",\"type\":\"message_stop\"}", false);
        row("text twice",
            "{\"type\":\"content_block_delta\",\"delta\":{\"type\":\"t\",\"text\":\"a\",\"text\":"
            "\"b\"}}",
            false);
        row("delta twice", "{\"type\":\"x\",\"delta\":{\"type\":\"a\"},\"delta\":{\"type\":\"b\"}}",
            false);
        row("escaped type key", "{\"typ\\u0065\":\"ping\"}", false);
        row("lone surrogate in text",
            "{\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":"
            "\"\\udfff\"}}",
            false);
        row("invalid UTF-8 in text",
            "{\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":"
            "\"\xe4\xbd\"}}",
            false);
        row("escaped byte order mark first in text",
            "{\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":"
            "\"\\ufeffx\"}}",
            false);
        row("raw byte order mark then an escape in text",
            "{\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":"
            "\"\xef\xbb\xbf\\u00e9\"}}",
            false);
        row("escaped byte order mark as the type", "{\"type\":\"\\ufeffping\"}", false);
        row("garbage after", "{\"type\":\"ping\"}]", false);
        row("DONE", "[DONE]", false);
    }

    void eventsReadAsTheFullReaderReadsThem() {
        QFETCH(QByteArray, json);
        QFETCH(bool, mustBeQuick);
        const QString quick = quickEvent(json);
        const QString full = fullEvent(json);
        if (mustBeQuick) {
            QCOMPARE(quick, full);
        } else if (quick != givesUp) {
            QCOMPARE(quick, full);
        }
    }

    // Near misses of real payloads, one byte off: wherever the quick readers
    // read one, they agree with the full reader.
    void mutatedPayloadsReadAsTheFullReaderReadsThem() {
        const QByteArray chunk = "{\"id\":\"c\\u4f60-1\",\"created\":17,\"x\":[-0.5,true,null,{}],"
                                 "\"choices\":[{\"index\":0,"
                                 "\"delta\":{\"content\":\"a\\\"\\ud83d\\ude00"
                                 "\xe4\xbd\xa0"
                                 "\"},\"finish_reason\":null}]}";
        const QByteArray event = "{\"type\":\"content_block_delta\",\"index\":0,\"error\":null,"
                                 "\"delta\":{\"type\":\"text_delta\","
                                 "\"text\":\"a\\n\\u00e9"
                                 "\xf0\x9f\x98\x80"
                                 "\"}}";
        QCOMPARE(quickChunk(chunk), fullChunk(chunk));
        QCOMPARE(quickEvent(event), fullEvent(event));

        int quickReads = 0;
        for (const QByteArray& json : mutations(chunk)) {
            const QString quick = quickChunk(json);
            QVERIFY(agree(quick, fullChunk(json), json));
            quickReads += quick != givesUp;
        }
        for (const QByteArray& json : mutations(event)) {
            const QString quick = quickEvent(json);
            QVERIFY(agree(quick, fullEvent(json), json));
            quickReads += quick != givesUp;
        }
        // Many mutations (a changed letter, a dropped space) stay readable.
        QVERIFY2(quickReads > 500, qPrintable(QString::number(quickReads)));
    }
};

QTEST_GUILESS_MAIN(TestQuickDecoding)
#include "tst_quickdecoding.moc"
