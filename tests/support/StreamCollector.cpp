#include "support/StreamCollector.h"

QCoro::Task<> collectStream(FragmentStream stream, std::shared_ptr<StreamOutcome> outcome,
                            int stopAfter) {
    try {
        while (auto fragment = co_await stream.next()) {
            outcome->fragments.append(*fragment);
            if (stopAfter > 0 && outcome->fragments.size() >= stopAfter) {
                break;
            }
        }
    } catch (const DeepSeekError& error) {
        outcome->deepSeekError = error;
    } catch (...) {
        outcome->otherFailed = true;
        outcome->otherFailure = describeError(std::current_exception());
    }
    outcome->ended = true;
}

QCoro::Task<> collectAnswer(QCoro::Task<QString> answer, std::shared_ptr<AnswerOutcome> outcome) {
    try {
        outcome->answer = co_await answer;
    } catch (const DeepSeekError& error) {
        outcome->deepSeekError = error;
    } catch (...) {
        outcome->otherFailed = true;
        outcome->otherFailure = describeError(std::current_exception());
    }
    outcome->done = true;
}

QString describe(const std::optional<DeepSeekError>& error) {
    if (!error) {
        return QStringLiteral("(no error)");
    }
    return QStringLiteral("kind %1: %2")
        .arg(static_cast<int>(error->kind()))
        .arg(error->description());
}
