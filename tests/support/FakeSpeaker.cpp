#include "support/FakeSpeaker.h"

FakeSpeaker::FakeSpeaker(std::shared_ptr<Log> log)
    : m_log(std::move(log)) {
}

void FakeSpeaker::stop() {
    m_log->append(Event{Event::Kind::stop, {}, std::nullopt, 0});
}

void FakeSpeaker::speak(const QString& text, const std::optional<QString>& language, double rate) {
    m_log->append(Event{Event::Kind::speak, text, language, rate});
}
