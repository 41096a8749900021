#include "Platform/LanguageRecognition/LanguageRecognizer.h"

#include <QList>
#include <QStringEncoder>

// CLD2's header uses FILE without including its declaration.
#include <cstdio>

#include <compact_lang_det.h>

namespace LanguageRecognizer {

namespace {

// Letters of the text, counted by the scripts that settle a language on
// their own, plus the words written in any other script.
struct ScriptCounts {
    qsizetype han = 0;
    qsizetype kana = 0;
    qsizetype hangul = 0;
    qsizetype otherWords = 0;
    QString hanLetters;

    qsizetype cjk() const { return han + kana + hangul; }
    bool hasLetters() const { return cjk() > 0 || otherWords > 0; }
};

// Enough Han characters to tell the two Chinese scripts apart.
constexpr qsizetype hanSampleLimit = 400;

ScriptCounts countScripts(const QString& text) {
    ScriptCounts counts;
    bool inWord = false;
    for (const char32_t codePoint : text.toUcs4()) {
        if (QChar::isMark(codePoint)) {
            continue; // a combining mark belongs to the letter before it
        }
        if (!QChar::isLetter(codePoint)) {
            inWord = false;
            continue;
        }
        switch (QChar::script(codePoint)) {
        case QChar::Script_Han:
            ++counts.han;
            if (counts.hanLetters.size() < hanSampleLimit) {
                counts.hanLetters.append(QString::fromUcs4(&codePoint, 1));
            }
            inWord = false;
            break;
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
            ++counts.kana;
            inWord = false;
            break;
        case QChar::Script_Hangul:
            ++counts.hangul;
            inWord = false;
            break;
        default:
            if (!inWord) {
                ++counts.otherWords;
                inWord = true;
            }
            break;
        }
    }
    return counts;
}

bool encodes(QStringEncoder& encoder, QStringView character) {
    encoder.resetState();
    const QByteArray bytes = encoder.encode(character);
    return !encoder.hasError() && !bytes.isEmpty();
}

// Han-only text is Chinese; its script is told by the characters that only
// one of the two national character sets holds. Characters both share (你好,
// 今天) say nothing, and then Simplified, the more common, is assumed.
// Without the character sets (a Qt built without ICU) CLD2 decides.
std::optional<QString> chineseScript(const QString& hanLetters) {
    QStringEncoder simplified("GB2312", QStringConverter::Flag::Stateless);
    QStringEncoder traditional("Big5", QStringConverter::Flag::Stateless);
    if (!simplified.isValid() || !traditional.isValid()) {
        return std::nullopt;
    }
    qsizetype simplifiedOnly = 0;
    qsizetype traditionalOnly = 0;
    for (qsizetype i = 0; i < hanLetters.size();) {
        const qsizetype length = hanLetters.at(i).isHighSurrogate() ? 2 : 1;
        const QStringView character = QStringView(hanLetters).mid(i, length);
        const bool inSimplified = encodes(simplified, character);
        const bool inTraditional = encodes(traditional, character);
        if (inSimplified && !inTraditional) {
            ++simplifiedOnly;
        } else if (inTraditional && !inSimplified) {
            ++traditionalOnly;
        }
        i += length;
    }
    return traditionalOnly > simplifiedOnly ? QStringLiteral("zh-Hant") : QStringLiteral("zh-Hans");
}

// What the scripts alone settle, before CLD2 is asked. CLD2 guesses short
// CJK strings from its statistics ("中国" and "今天" come back Japanese,
// "你好" Traditional Chinese) and lets a Latin product name outvote the
// Chinese around it ("iPhone 15 价格" comes back English). A text counts as
// CJK when its CJK characters are at least as many as its other words.
std::optional<QString> languageByScript(const ScriptCounts& counts) {
    const qsizetype cjk = counts.cjk();
    if (cjk == 0 || cjk < counts.otherWords) {
        return std::nullopt;
    }
    if (counts.hangul * 2 >= cjk) {
        return QStringLiteral("ko");
    }
    if (counts.kana * 5 >= cjk) {
        return QStringLiteral("ja");
    }
    if (counts.kana == 0 && counts.hangul == 0) {
        return chineseScript(counts.hanLetters);
    }
    // Han with a sprinkling of kana or hangul (a quoted title, a name):
    // CLD2's statistics decide.
    return std::nullopt;
}

// CLD2's codes as the tags the application compares.
std::optional<QString> tagForCode(const char* code) {
    const QString tag = QString::fromLatin1(code);
    if (tag.isEmpty() || tag == QLatin1String("un") || tag == QLatin1String("xxx") ||
        tag.startsWith(QLatin1String("xx-")) || tag.startsWith(QLatin1String("zz"))) {
        return std::nullopt; // unknown, a bare script, or a joke language
    }
    if (tag == QLatin1String("zh")) {
        return QStringLiteral("zh-Hans");
    }
    if (tag == QLatin1String("iw")) {
        return QStringLiteral("he");
    }
    if (tag == QLatin1String("jw")) {
        return QStringLiteral("jv");
    }
    return tag;
}

std::optional<QString> cld2Language(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    CLD2::Language languages[3];
    int percents[3];
    double scores[3];
    int textBytes = 0;
    bool reliable = false;
    int validPrefixBytes = 0;
    // Best effort: without it short text comes back unknown.
    const CLD2::Language language = CLD2::ExtDetectLanguageSummaryCheckUTF8(
        utf8.constData(), static_cast<int>(utf8.size()), true, nullptr, CLD2::kCLDFlagBestEffort,
        languages, percents, scores, nullptr, &textBytes, &reliable, &validPrefixBytes);
    if (language == CLD2::UNKNOWN_LANGUAGE) {
        return std::nullopt;
    }
    return tagForCode(CLD2::LanguageCode(language));
}

} // namespace

std::optional<QString> dominantLanguage(const QString& text) {
    const ScriptCounts counts = countScripts(text);
    if (!counts.hasLetters()) {
        return std::nullopt; // digits, punctuation, symbols
    }
    if (auto byScript = languageByScript(counts)) {
        return byScript;
    }
    return cld2Language(text);
}

} // namespace LanguageRecognizer
