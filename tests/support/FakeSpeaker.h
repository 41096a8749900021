#pragma once

#include "Platform/Speech/Speaker.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// A speaker that records what it was asked. The log is shared, so a test
// keeps reading it after handing the speaker to its owner.
class FakeSpeaker final : public Speaker {
public:
    struct Event {
        enum class Kind { stop, speak };
        Kind kind = Kind::stop;
        QString text;
        std::optional<QString> language;
        double rate = 0;
    };
    using Log = QList<Event>;

    explicit FakeSpeaker(std::shared_ptr<Log> log);

    void stop() override;
    void speak(const QString& text, const std::optional<QString>& language, double rate) override;

private:
    std::shared_ptr<Log> m_log;
};
