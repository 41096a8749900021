#pragma once

#include <QCoroTask>
#include <QTest>

#include <exception>
#include <optional>
#include <stdexcept>

// Runs a task to its end on the calling thread's event loop and gives back
// its value, or rethrows its failure (QCoro::waitFor would wait forever on a
// task that throws). Throws std::runtime_error when it takes longer than the
// timeout.
template <typename T> T runTask(QCoro::Task<T> task, int timeoutMilliseconds = 60000) {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto wrapper = [](QCoro::Task<T> task, std::optional<T>& value, std::exception_ptr& error,
                      bool& done) -> QCoro::Task<> {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = wrapper(std::move(task), value, error, done);
    if (!QTest::qWaitFor([&done] { return done; }, timeoutMilliseconds)) {
        throw std::runtime_error("the task did not finish in time");
    }
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*value);
}
