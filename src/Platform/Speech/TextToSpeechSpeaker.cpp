#include "Platform/Speech/Speaker.h"

#include <QCoreApplication>
#include <QTextToSpeech>

namespace {

const QString engineName = QStringLiteral("speechd");

class TextToSpeechSpeaker final : public Speaker {
public:
    ~TextToSpeechSpeaker() override {
        // A model may be released after the application object at exit;
        // the engine's plugin is gone by then.
        if (QCoreApplication::instance() == nullptr) {
            (void)m_engine.release();
        }
    }

    void stop() override {
        if (m_engine) {
            m_engine->stop(QTextToSpeech::BoundaryHint::Immediate);
        }
    }

    void speak(const QString& text, const std::optional<QString>& language, double rate) override {
        QTextToSpeech& engine = this->engine();
        if (engine.state() == QTextToSpeech::Error) {
            return;
        }
        std::optional<QLocale> locale;
        if (language) {
            locale = SpeechVoices::bestLocale(engine.availableLocales(), *language);
        }
        // Each text picks its voice afresh; without a match the engine's own
        // default voice reads it.
        engine.setLocale(locale.value_or(m_defaultLocale));
        if (!locale) {
            engine.setVoice(m_defaultVoice);
        }
        engine.setRate(rate);
        engine.say(text);
    }

private:
    QTextToSpeech& engine() {
        if (!m_engine) {
            m_engine = std::make_unique<QTextToSpeech>(engineName);
            m_defaultLocale = m_engine->locale();
            m_defaultVoice = m_engine->voice();
        }
        return *m_engine;
    }

    std::unique_ptr<QTextToSpeech> m_engine;
    QLocale m_defaultLocale;
    QVoice m_defaultVoice;
};

} // namespace

std::unique_ptr<Speaker> makeTextToSpeechSpeaker() {
    return std::make_unique<TextToSpeechSpeaker>();
}

namespace SpeechVoices {

std::optional<QLocale> bestLocale(const QList<QLocale>& available, const QString& tag) {
    if (tag.isEmpty()) {
        return std::nullopt;
    }
    const QLocale wanted(tag);
    if (wanted.language() == QLocale::C || wanted.language() == QLocale::AnyLanguage) {
        return std::nullopt;
    }
    // QLocale fills in the likely script and territory ("zh-Hans" reads as
    // Simplified Chinese in China), which is the voice a reader expects.
    const QLocale* sameLanguage = nullptr;
    const QLocale* sameScript = nullptr;
    for (const QLocale& locale : available) {
        if (locale.language() != wanted.language()) {
            continue;
        }
        if (locale.script() == wanted.script() && locale.territory() == wanted.territory()) {
            return locale;
        }
        if (!sameScript && locale.script() == wanted.script()) {
            sameScript = &locale;
        }
        if (!sameLanguage) {
            sameLanguage = &locale;
        }
    }
    if (sameScript) {
        return *sameScript;
    }
    if (sameLanguage) {
        return *sameLanguage;
    }
    return std::nullopt;
}

} // namespace SpeechVoices
