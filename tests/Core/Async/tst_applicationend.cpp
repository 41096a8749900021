// What the async pieces do when the application object goes while
// coroutines still wait: no later turn of the event loop will come, so a
// waiter that can only end is resumed then instead of being held (and
// leaked) for good. Each case builds and destroys its own application.
#include "Core/Async/Stream.h"

// After Stream.h: moc cannot parse the two in the other order.
#include "Core/Async/EventLoop.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTest>

#include <memory>
#include <optional>

namespace {

struct Reading {
    QStringList values;
    bool ended = false;
};

QCoro::Task<> readToEnd(Async::Stream<QString> stream, std::shared_ptr<Reading> reading) {
    while (auto value = co_await stream.next()) {
        reading->values.append(*value);
    }
    reading->ended = true;
}

// An application of the case's own.
std::unique_ptr<QCoreApplication> makeApplication() {
    static int argc = 1;
    static char name[] = "tst_applicationend";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}

struct LaterTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) { Async::resumeLater(waiter); }
    void await_resume() const noexcept {}
};

QCoro::Task<> waitForALaterTurn(std::shared_ptr<bool> resumed) {
    co_await LaterTurn{};
    *resumed = true;
}

} // namespace

class TestApplicationEnd : public QObject {
    Q_OBJECT

private slots:
    // Cancelled, its resumption queued, and the application gone before
    // the queue ran: the reader still ends.
    void cancelledReaderEndsWhenTheApplicationGoes() {
        auto reading = std::make_shared<Reading>();
        std::optional<Async::StreamWriter<QString>> producer;
        TaskHandle readerTask;
        {
            const auto application = makeApplication();
            auto [stream, writer] = Async::makeStream<QString>();
            producer.emplace(std::move(writer));
            stream.cancelWith(readerTask);
            readToEnd(std::move(stream), reading);
            readerTask.cancel();
            QVERIFY(!reading->ended);
        }
        QVERIFY(reading->ended);
        QVERIFY(reading->values.isEmpty());
        QVERIFY(!producer->isOpen());
    }

    // Woken after the application has gone: resumed at once, with what was
    // sent.
    void readerWokenAfterTheApplicationEndsAtOnce() {
        auto reading = std::make_shared<Reading>();
        std::optional<Async::StreamWriter<QString>> producer;
        {
            const auto application = makeApplication();
            auto [stream, writer] = Async::makeStream<QString>();
            producer.emplace(std::move(writer));
            readToEnd(std::move(stream), reading);
        }
        QVERIFY(!reading->ended);
        producer->send(QStringLiteral("last"));
        producer->finish();
        QVERIFY(reading->ended);
        QCOMPARE(reading->values, QStringList{QStringLiteral("last")});
    }

    void resumeLaterWithoutTheApplicationResumesAtOnce() {
        const auto resumed = std::make_shared<bool>(false);
        waitForALaterTurn(resumed);
        QVERIFY(*resumed);
    }
};

QTEST_APPLESS_MAIN(TestApplicationEnd)
#include "tst_applicationend.moc"
