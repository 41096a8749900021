#pragma once

#include <QList>
#include <QLocale>
#include <QString>

#include <memory>
#include <optional>

// Reads text aloud. One speaker reads one text at a time; main thread.
class Speaker {
public:
    virtual ~Speaker() = default;

    // Stops at once, discarding the rest of what is being read.
    virtual void stop() = 0;
    // Reads the text in the voice of the language (a BCP-47 tag), or the
    // default voice when none is given or the engine has none for it. The
    // rate is Qt's: -1 slowest, 0 normal, 1 fastest. Failures are silent.
    virtual void speak(const QString& text, const std::optional<QString>& language,
                       double rate) = 0;
};

// Qt TextToSpeech over the speech-dispatcher engine, named explicitly (the
// engine order varies and another plugin crashes intermittently). The
// engine is started at the first speak, not when the speaker is made.
std::unique_ptr<Speaker> makeTextToSpeechSpeaker();

namespace SpeechVoices {

// The locale among the available ones that best serves the tag: the same
// language, script and territory, else language and script, else the
// language alone (the first such in the list); nullopt when the engine has
// no locale of that language.
std::optional<QLocale> bestLocale(const QList<QLocale>& available, const QString& tag);

} // namespace SpeechVoices
