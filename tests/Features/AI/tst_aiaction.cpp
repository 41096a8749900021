#include "Features/AI/AIAction.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QLocale>
#include <QSet>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(AIAction)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The prompts as the product must send them, kept as files so a stray edit
// of a literal shows up as a difference of whole texts.
QString golden(const QString& name) {
    QFile file(QStringLiteral(ZELTO_TEST_SOURCE_DIR "/Features/AI/golden/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("missing golden file %s", qPrintable(name));
    }
    QString text = QString::fromUtf8(file.readAll());
    if (text.endsWith(QLatin1Char('\n'))) {
        text.chop(1); // an editor's final line break; no prompt ends with one
    }
    return text;
}

QStringList originStories() {
    return golden(QStringLiteral("origin-stories.txt")).split(QLatin1Char('\n'));
}

const QString identityMarker = QStringLiteral("\n\n本轮用户正在询问“你是谁”一类的身份问题。");
const QString personaEnd = QStringLiteral("保持善意、同理心和正确的是非观。");

// The story a prompt carries when it matches the golden text around the
// "{story}" slot; -1 when it matches none.
int storyIndex(const QString& prompt, const QString& goldenWithSlot) {
    const QStringList stories = originStories();
    for (int i = 0; i < stories.size(); ++i) {
        QString expected = goldenWithSlot;
        expected.replace(QStringLiteral("{story}"), stories.at(i));
        if (prompt == expected) {
            return i;
        }
    }
    return -1;
}

} // namespace

class TestAIAction : public QObject {
    Q_OBJECT

private slots:
    void rawValues() {
        const QList<AIAction> expected = {AIAction::explain, AIAction::whatIsThis,
                                          AIAction::summarize, AIAction::translateBetter};
        QCOMPARE(AIActions::allCases(), expected);
        const QStringList raw = {QStringLiteral("explain"), QStringLiteral("whatIsThis"),
                                 QStringLiteral("summarize"), QStringLiteral("translateBetter")};
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(AIActions::rawValue(expected.at(i)), raw.at(i));
            QCOMPARE(AIActions::fromRawValue(raw.at(i)), std::optional(expected.at(i)));
        }
        QCOMPARE(AIActions::fromRawValue(QStringLiteral("Explain")), std::nullopt);
        QCOMPARE(AIActions::fromRawValue(QStringLiteral("what-is-this")), std::nullopt);
        QCOMPARE(AIActions::fromRawValue(QString()), std::nullopt);
    }

    void actionPrompts_data() {
        QTest::addColumn<AIAction>("action");
        QTest::addColumn<QString>("goldenFile");
        for (AIAction action : AIActions::allCases()) {
            const QString raw = AIActions::rawValue(action);
            QTest::newRow(qPrintable(raw)) << action << QStringLiteral("action-%1-ja.txt").arg(raw);
        }
    }

    void actionPrompts() {
        QFETCH(AIAction, action);
        QFETCH(QString, goldenFile);
        TestEnvironment environment;
        QCOMPARE(AIActions::systemPrompt(action, QStringLiteral("ja")), golden(goldenFile));
    }

    void actionPromptKeepsTagAsHandedIn() {
        TestEnvironment environment;
        const QString prompt =
            AIActions::systemPrompt(AIAction::translateBetter, QStringLiteral("zh-hant-TW"));
        QVERIFY2(prompt.contains(QStringLiteral(" (BCP-47: zh-hant-TW). ")), qPrintable(prompt));
    }

    void conversationPrompts() {
        TestEnvironment environment;
        QCOMPARE(AIActions::conversationSystemPrompt(AIAction::explain, QStringLiteral("ja"),
                                                     std::nullopt),
                 golden(QStringLiteral("conversation-explain-ja.txt")));
        // The better translation carries no persona, not even for an
        // identity question.
        QCOMPARE(AIActions::conversationSystemPrompt(AIAction::translateBetter,
                                                     QStringLiteral("ja"),
                                                     QStringLiteral("who are you")),
                 golden(QStringLiteral("action-translateBetter-ja.txt")));
    }

    void ocrConversationPrompts_data() {
        QTest::addColumn<AIAction>("action");
        QTest::addColumn<QString>("replyLanguage");
        QTest::addColumn<std::optional<QString>>("question");
        QTest::addColumn<QString>("goldenFile");

        QTest::newRow("explain, tag normalised, no question")
            << AIAction::explain << QStringLiteral("zh-hans-CN") << std::optional<QString>()
            << QStringLiteral("ocr-explain-zh-Hans.txt");
        QTest::newRow("explain, ordinary question")
            << AIAction::explain << QStringLiteral("zh-Hans")
            << std::optional(QStringLiteral("这段话是什么意思？"))
            << QStringLiteral("ocr-explain-zh-Hans.txt");
        QTest::newRow("translateBetter, no persona")
            << AIAction::translateBetter << QStringLiteral("zh-Hans") << std::optional<QString>()
            << QStringLiteral("ocr-translateBetter-zh-Hans.txt");
        QTest::newRow("translateBetter, identity question, still no persona")
            << AIAction::translateBetter << QStringLiteral("ZH-HANS")
            << std::optional(QStringLiteral("你是谁"))
            << QStringLiteral("ocr-translateBetter-zh-Hans.txt");
    }

    void ocrConversationPrompts() {
        QFETCH(AIAction, action);
        QFETCH(QString, replyLanguage);
        QFETCH(std::optional<QString>, question);
        QFETCH(QString, goldenFile);
        TestEnvironment environment;
        QCOMPARE(AIActions::ocrConversationSystemPrompt(action, replyLanguage, question),
                 golden(goldenFile));
    }

    void ocrConversationWithEmptyReplyTag() {
        TestEnvironment environment;
        environment.setPreferredLanguages({QStringLiteral("en-US")});
        const QString prompt =
            AIActions::ocrConversationSystemPrompt(AIAction::summarize, QString(), std::nullopt);
        // No fall-back to the system's language here: name and tag stay empty.
        QVERIFY2(prompt.startsWith(QStringLiteral("Summarize the supplied content in . Preserve")),
                 qPrintable(prompt));
        QVERIFY2(prompt.contains(QStringLiteral("Answer every turn in  (BCP-47: ), regardless")),
                 qPrintable(prompt));
    }

    void identityPrompts() {
        TestEnvironment environment;
        const QString ocr = AIActions::ocrConversationSystemPrompt(
            AIAction::whatIsThis, QStringLiteral("en"), QStringLiteral("WHO ARE YOU?"));
        QVERIFY2(storyIndex(ocr, golden(QStringLiteral("ocr-whatIsThis-identity-en.txt"))) >= 0,
                 qPrintable(ocr));
        const QString direct = AIActions::directConversationSystemPrompt(
            QStringLiteral("ja"), QStringLiteral("你是谁呀"));
        QVERIFY2(storyIndex(direct, golden(QStringLiteral("direct-identity-ja.txt"))) >= 0,
                 qPrintable(direct));
    }

    void identityQuestions_data() {
        QTest::addColumn<std::optional<QString>>("question");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("asksIdentity");

        const auto row = [](const char* name, std::optional<QString> question, bool asks,
                            const char* locale = "en_US") {
            QTest::newRow(name) << question << QString::fromLatin1(locale) << asks;
        };
        row("capitals without question mark", QStringLiteral("WHO ARE YOU"), true);
        row("capitals with question mark", QStringLiteral("WHO ARE YOU?"), true);
        row("mixed case", QStringLiteral("So... Who Are You, really?"), true);
        row("Chinese phrase inside a sentence", QStringLiteral("那么你是谁呢？我很好奇"), true);
        row("Chinese introduction", QStringLiteral("请做个自我介绍吧"), true);
        row("accented Latin letters", QStringLiteral("Whó àre yöu"), true);
        row("tell me about yourself", QStringLiteral("Tell me about YOURSELF."), true);
        row("last phrase", QStringLiteral("what is your origin?"), true);
        row("dotted capital I", QStringLiteral("WHAT \u0130S YOUR NAME"), true);
        row("Turkish locale, capital I", QStringLiteral("WHAT IS YOUR NAME"), true, "tr_TR");
        row("Turkish locale, Chinese", QStringLiteral("你叫什么名字"), true, "tr_TR");
        row("question about the content", QStringLiteral("这是什么？"), false);
        row("near miss", QStringLiteral("who is you"), false);
        row("other question starting alike", QStringLiteral("你是学生吗"), false);
        row("empty question", QString(), false);
        row("no question", std::nullopt, false);
    }

    void identityQuestions() {
        QFETCH(std::optional<QString>, question);
        QFETCH(QString, locale);
        QFETCH(bool, asksIdentity);
        TestEnvironment environment;
        const QLocale previous;
        QLocale::setDefault(QLocale(locale));
        const QString prompt =
            AIActions::directConversationSystemPrompt(QStringLiteral("en"), question);
        QLocale::setDefault(previous);

        QCOMPARE(prompt.contains(identityMarker), asksIdentity);
        if (asksIdentity) {
            QVERIFY2(storyIndex(prompt, golden(QStringLiteral("direct-identity-en.txt"))) >= 0,
                     qPrintable(prompt));
        } else {
            QCOMPARE(prompt, golden(QStringLiteral("direct-en.txt")));
        }
    }

    // Every story is drawn, none preferred, and each call draws anew.
    void randomPickReachesEveryStory() {
        TestEnvironment environment;
        QRandomGenerator seeded(20240601);
        const QString withSlot = golden(QStringLiteral("direct-identity-ja.txt"));
        QList<int> counts(8, 0);
        constexpr int draws = 8000;
        for (int i = 0; i < draws; ++i) {
            const QString prompt = AIActions::directConversationSystemPrompt(
                QStringLiteral("ja"), QStringLiteral("who are you"), seeded);
            const int index = storyIndex(prompt, withSlot);
            QVERIFY2(index >= 0, qPrintable(prompt));
            ++counts[index];
        }
        for (int i = 0; i < counts.size(); ++i) {
            // 1000 expected; the bounds are more than five deviations away.
            QVERIFY2(
                counts.at(i) > 850 && counts.at(i) < 1150,
                qPrintable(QStringLiteral("story %1 drawn %2 times").arg(i).arg(counts.at(i))));
        }
    }

    void systemGeneratorDrawsAnew() {
        TestEnvironment environment;
        const QString withSlot = golden(QStringLiteral("direct-identity-ja.txt"));
        QSet<int> seen;
        for (int i = 0; i < 64; ++i) {
            seen.insert(storyIndex(AIActions::directConversationSystemPrompt(
                                       QStringLiteral("ja"), QStringLiteral("你是谁")),
                                   withSlot));
        }
        QVERIFY(!seen.contains(-1));
        QVERIFY2(seen.size() > 1, "every call drew the same story");
    }

    void directReplyLanguage_data() {
        QTest::addColumn<QString>("replyLanguage");
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty, system prefers en-US")
            << QString() << QStringList{QStringLiteral("en-US"), QStringLiteral("ja-JP")}
            << QStringLiteral("English (BCP-47: en)");
        QTest::newRow("empty, no preferred languages")
            << QString() << QStringList{}
            << QStringLiteral("Chinese (Simplified) (BCP-47: zh-Hans)");
        QTest::newRow("empty, system prefers Traditional Chinese")
            << QString() << QStringList{QStringLiteral("zh-Hant-TW")}
            << QStringLiteral("Chinese (Traditional) (BCP-47: zh-Hant)");
        QTest::newRow("given tag normalised")
            << QStringLiteral("zh-hant-HK") << QStringList{QStringLiteral("en-US")}
            << QStringLiteral("Chinese (Traditional) (BCP-47: zh-Hant)");
        QTest::newRow("given tag wins over the system")
            << QStringLiteral("ko-KR") << QStringList{QStringLiteral("en-US")}
            << QStringLiteral("Korean (BCP-47: ko)");
    }

    void directReplyLanguage() {
        QFETCH(QString, replyLanguage);
        QFETCH(QStringList, preferred);
        QFETCH(QString, expected);
        TestEnvironment environment;
        environment.setPreferredLanguages(preferred);
        const QString prompt =
            AIActions::directConversationSystemPrompt(replyLanguage, std::nullopt);
        QVERIFY2(prompt.contains(QStringLiteral("helpfully. Reply in ") + expected +
                                 QStringLiteral(" unless the user")),
                 qPrintable(prompt));
        QVERIFY(prompt.endsWith(personaEnd));
    }

    void directPromptGolden() {
        TestEnvironment environment;
        environment.setPreferredLanguages({QStringLiteral("en-US")});
        QCOMPARE(AIActions::directConversationSystemPrompt(QString(), std::nullopt),
                 golden(QStringLiteral("direct-en.txt")));
    }
};

QTEST_GUILESS_MAIN(TestAIAction)
#include "tst_aiaction.moc"
