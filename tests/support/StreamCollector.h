#pragma once

#include "Services/DeepSeekError.h"
#include "Services/ModelClient.h"

#include <QStringList>

#include <memory>
#include <optional>

// What a reader of a fragment stream saw.
struct StreamOutcome {
    QStringList fragments;
    std::optional<DeepSeekError> deepSeekError;
    // The description of any other failure (a SystemError, say).
    QString otherFailure;
    bool otherFailed = false;
    // The reader's loop is over (end, cancel or failure).
    bool ended = false;

    bool endedNormally() const { return ended && !deepSeekError && !otherFailed; }
};

// Reads the stream to its end; stopAfter > 0 lets go of it after that many
// fragments. Start it and wait for outcome->ended (QTRY_VERIFY).
QCoro::Task<> collectStream(FragmentStream stream, std::shared_ptr<StreamOutcome> outcome,
                            int stopAfter = 0);

// What a whole-answer request gave.
struct AnswerOutcome {
    std::optional<QString> answer;
    std::optional<DeepSeekError> deepSeekError;
    QString otherFailure;
    bool otherFailed = false;
    bool done = false;
};

QCoro::Task<> collectAnswer(QCoro::Task<QString> answer, std::shared_ptr<AnswerOutcome> outcome);

// For failure messages.
QString describe(const std::optional<DeepSeekError>& error);
