#include "Platform/LanguageRecognition/LanguageRecognizer.h"

#include <QTest>
#include <QtConcurrent>

#include <optional>

// What a person would answer for each text: real sentences in the nine
// offered languages, short strings, mixed scripts and digits.
class TestLanguageRecognizer : public QObject {
    Q_OBJECT

private slots:
    void dominantLanguage_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: no language
        // Short Latin or Cyrillic phrases that CLD2's statistics misread and
        // no rule of script can settle; kept so a better detector shows up.
        QTest::addColumn<bool>("knownMiss");

        const auto row = [](const char* name, const char* text, const char* expected,
                            bool knownMiss = false) {
            QTest::newRow(name) << QString::fromUtf8(text) << QString::fromUtf8(expected)
                                << knownMiss;
        };

        // Sentences.
        row("zh-Hans sentence", "这是一个用于测试语言检测的简体中文句子。", "zh-Hans");
        row("zh-Hans meeting", "我们明天下午三点在会议室开会，请准时参加。", "zh-Hans");
        row("zh-Hant sentence", "這是一個用於測試語言檢測的繁體中文句子。", "zh-Hant");
        row("zh-Hant meeting", "我們明天下午三點在會議室開會，請準時參加。", "zh-Hant");
        row("en sentence", "The quick brown fox jumps over the lazy dog near the river bank.",
            "en");
        row("en instruction", "Please restart the application after installing the update.", "en");
        row("ja sentence", "今日はとても良い天気なので、公園を散歩しました。", "ja");
        row("ja test", "この文章は日本語の言語判定をテストするためのものです。", "ja");
        row("ko sentence", "오늘은 날씨가 좋아서 공원에서 산책을 했습니다.", "ko");
        row("ko test", "이 문장은 한국어 언어 감지를 테스트하기 위한 것입니다.", "ko");
        row("fr sentence", "Le chat dort sur le canapé pendant que nous préparons le dîner.", "fr");
        row("fr instruction",
            "Veuillez redémarrer l'application après avoir installé la mise à jour.", "fr");
        row("de sentence",
            "Der Hund spielt im Garten, während die Kinder ihre Hausaufgaben machen.", "de");
        row("de instruction",
            "Bitte starten Sie die Anwendung nach der Installation des Updates neu.", "de");
        row("es sentence", "El perro juega en el jardín mientras los niños hacen sus deberes.",
            "es");
        row("es instruction",
            "Por favor, reinicie la aplicación después de instalar la actualización.", "es");
        row("ru sentence", "Собака играет в саду, пока дети делают домашнее задание.", "ru");
        row("ru instruction", "Пожалуйста, перезапустите приложение после установки обновления.",
            "ru");
        row("he sentence", "שלום, מה שלומך היום? אני מקווה שהכול בסדר.", "he");
        row("multi-line zh-Hans", "第一段文字。\n\n第二段文字，内容更多一些。\n第三行", "zh-Hans");

        // Two to five characters.
        row("2 Han shared by both scripts", "你好", "zh-Hans");
        row("2 Han, today", "今天", "zh-Hans");
        row("2 Han, simplified", "中国", "zh-Hans");
        row("2 Han, simplified thanks", "谢谢", "zh-Hans");
        row("2 Han, traditional thanks", "謝謝", "zh-Hant");
        row("2 Han, traditional", "中國", "zh-Hant");
        row("2 Han, traditional study", "學習", "zh-Hant");
        row("2 hiragana", "すし", "ja");
        row("2 hiragana, yes", "はい", "ja");
        row("3 katakana", "カメラ", "ja");
        row("5 hiragana", "ありがとう", "ja");
        row("kanji and kana", "漢字かな", "ja");
        row("2 hangul", "한국", "ko");
        row("2 hangul, love", "사랑", "ko");
        row("hangul jamo", "ㅋㅋㅋ", "ko");
        row("5 hangul", "안녕하세요", "ko");
        row("en word", "Hello", "en");
        row("fr word", "Bonjour", "fr");
        row("es word", "Hola", "es");
        row("de word", "Bitte", "de");
        row("ru word", "Пока", "ru");
        row("ru word, no", "Нет", "ru");
        row("de two words", "Guten Tag", "de");
        row("en hi", "Hi", "en", true);
        row("de thanks", "Danke", "de", true);
        row("fr thanks", "Merci", "fr", true);
        row("fr thanks a lot", "Merci beaucoup", "fr", true);
        row("ru yes", "Да", "ru", true);

        // Mixed scripts.
        row("product name in Chinese", "iPhone 15 价格", "zh-Hans");
        row("product name in Japanese", "iPhone 15 の価格", "ja");
        row("product name in Korean", "Windows 11 설치 방법", "ko");
        row("Chinese around a language name", "Python 编程入门", "zh-Hans");
        row("Chinese around an acronym", "这个 API 怎么用", "zh-Hans");
        row("Chinese around a place name", "我爱 New York", "zh-Hans");
        row("English around a Chinese word", "Open the 设置 window", "en");
        row("English with a Chinese name",
            "Zhang Wei (张伟) presented the results at the conference in Berlin.", "en");
        row("Chinese quoting a Japanese title",
            "我昨天晚上看了新海诚导演的动画电影《君の名は》，画面非常漂亮，故事也很感人。",
            "zh-Hans");
        row("Japanese headline, kanji heavy", "東京都知事選の結果発表", "ja");
        row("katakana with prolonged sound mark", "東京タワー", "ja");
        row("Latin and kana", "OKです", "ja");
        row("product name, hangul", "Galaxy S24 리뷰", "ko");
        row("brand, hangul", "YouTube 채널", "ko");
        row("brand, kana and kanji", "Google Mapsで検索", "ja");

        // Digits and symbols.
        row("digits", "12345", "");
        row("date", "2024-03-15", "");
        row("arithmetic", "3.14 + 2.72 = 5.86", "");
        row("emoji", "👍👍", "");
        row("punctuation", "……！？", "");
        row("price, simplified", "价格：¥199", "zh-Hans");
        row("price, traditional", "¥199 價格", "zh-Hant");
        row("chapter, simplified", "第3章 总结", "zh-Hans");
        row("English with digits", "Version 2.0 released", "en");
    }

    void dominantLanguage() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(bool, knownMiss);

        const std::optional<QString> detected = LanguageRecognizer::dominantLanguage(text);
        if (knownMiss) {
            QEXPECT_FAIL("", "CLD2 cannot tell the language of a short Latin or Cyrillic phrase",
                         Abort);
        }
        QCOMPARE(detected.value_or(QString()), expected);
    }

    // The text recogniser detects from a background thread while the
    // result windows detect on the main thread.
    void concurrentCallsAgree() {
        const QStringList texts = {
            QStringLiteral("這是一個用於測試語言檢測的繁體中文句子。"),
            QStringLiteral("The quick brown fox jumps over the lazy dog near the river bank."),
            QStringLiteral("今日はとても良い天気なので、公園を散歩しました。"),
            QStringLiteral("你好"),
        };
        QStringList inputs;
        for (int i = 0; i < 200; ++i) {
            inputs.append(texts.at(i % texts.size()));
        }
        const QList<QString> results =
            QtConcurrent::blockingMapped(inputs, [](const QString& text) {
                return LanguageRecognizer::dominantLanguage(text).value_or(QString());
            });
        const QStringList expected = {QStringLiteral("zh-Hant"), QStringLiteral("en"),
                                      QStringLiteral("ja"), QStringLiteral("zh-Hans")};
        for (qsizetype i = 0; i < results.size(); ++i) {
            QCOMPARE(results.at(i), expected.at(i % expected.size()));
        }
    }
};

QTEST_GUILESS_MAIN(TestLanguageRecognizer)
#include "tst_languagerecognizer.moc"
