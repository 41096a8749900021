#include "Core/Async/Stream.h"
#include "Core/Error.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// What one reader saw, read to its end.
struct Reading {
    QStringList values;
    QString failure;
    bool ended = false;
};

QCoro::Task<> readToEnd(Async::Stream<QString> stream, std::shared_ptr<Reading> reading) {
    try {
        while (auto value = co_await stream.next()) {
            reading->values.append(*value);
        }
    } catch (const ZeltoError& error) {
        reading->failure = error.description();
    }
    reading->ended = true;
}

// One read: a value, the end (neither set) or a failure.
struct Step {
    std::optional<QString> value;
    QString failure;
};

QCoro::Task<Step> step(Async::Stream<QString>& stream) {
    Step result;
    try {
        result.value = co_await stream.next();
    } catch (const ZeltoError& error) {
        result.failure = error.description();
    }
    co_return result;
}

} // namespace

class TestStream : public QObject {
    Q_OBJECT

private slots:
    void deliversValuesInOrderThenTheEnd() {
        auto [stream, writer] = Async::makeStream<QString>();
        QVERIFY(writer.send(QStringLiteral("a")));
        QVERIFY(writer.send(QStringLiteral("b")));
        writer.finish();
        QVERIFY(!writer.send(QStringLiteral("after the end")));

        auto reading = std::make_shared<Reading>();
        QCoro::waitFor(readToEnd(std::move(stream), reading));
        QCOMPARE(reading->values, QStringList({"a", "b"}));
        QVERIFY(reading->failure.isEmpty());
    }

    void deliversBufferedValuesBeforeTheFailureOnce() {
        auto [stream, writer] = Async::makeStream<QString>();
        writer.send(QStringLiteral("partial"));
        writer.fail(SystemError(QStringLiteral("断开")));
        writer.finish();

        const Step first = QCoro::waitFor(step(stream));
        QCOMPARE(first.value, std::optional<QString>(QStringLiteral("partial")));
        QVERIFY(!stream.hasPending());
        const Step second = QCoro::waitFor(step(stream));
        QVERIFY(!second.value);
        QCOMPARE(second.failure, QStringLiteral("断开"));
        // The failure is reported once; afterwards the stream has ended.
        const Step third = QCoro::waitFor(step(stream));
        QVERIFY(!third.value);
        QVERIFY(third.failure.isEmpty());
    }

    void waitingReaderIsResumedOnALaterTurn() {
        auto [stream, writer] = Async::makeStream<QString>();
        auto reading = std::make_shared<Reading>();
        readToEnd(std::move(stream), reading);
        QVERIFY(reading->values.isEmpty());

        writer.send(QStringLiteral("x"));
        // Never re-entrant: the reader runs after send() has returned.
        QVERIFY(reading->values.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(reading->values, QStringList({"x"}), 5000);

        QTimer::singleShot(10, [writer]() {
            writer.send(QStringLiteral("y"));
            writer.finish();
        });
        QTRY_VERIFY_WITH_TIMEOUT(reading->ended, 5000);
        QCOMPARE(reading->values, QStringList({"x", "y"}));
        QVERIFY(reading->failure.isEmpty());
    }

    void cancelDropsBufferedValuesAndStopsTheProducer() {
        auto [stream, writer] = Async::makeStream<QString>();
        const TaskHandle producer = writer.task();
        QVERIFY(!stream.hasPending());
        writer.send(QStringLiteral("a"));
        QVERIFY(stream.hasPending());
        stream.cancel();
        QVERIFY(!stream.hasPending());

        QVERIFY(producer.isCancelled());
        QVERIFY(!writer.isOpen());
        QVERIFY(!writer.send(QStringLiteral("b")));
        writer.fail(SystemError(QStringLiteral("too late")));
        QVERIFY(stream.isCancelled());

        auto reading = std::make_shared<Reading>();
        QCoro::waitFor(readToEnd(std::move(stream), reading));
        QVERIFY(reading->values.isEmpty());
        QVERIFY(reading->failure.isEmpty());
    }

    void droppingTheReaderCancelsOnlyAnUnfinishedStream() {
        TaskHandle unfinished;
        TaskHandle finished;
        std::optional<Async::StreamWriter<QString>> producer;
        {
            auto [stream, writer] = Async::makeStream<QString>();
            unfinished = writer.task();
            producer.emplace(writer);
            writer.send(QStringLiteral("unread"));
        }
        {
            auto [stream, writer] = Async::makeStream<QString>();
            finished = writer.task();
            writer.finish();
        }
        QVERIFY(unfinished.isCancelled());
        QVERIFY(!producer->isOpen());
        QVERIFY(!finished.isCancelled());
    }

    void cancellingTheReadersTaskEndsAWaitingReaderWithoutError() {
        auto [stream, writer] = Async::makeStream<QString>();
        const TaskHandle readerTask;
        stream.cancelWith(readerTask);
        auto reading = std::make_shared<Reading>();
        readToEnd(std::move(stream), reading);
        writer.send(QStringLiteral("first"));
        QTRY_COMPARE_WITH_TIMEOUT(reading->values, QStringList({"first"}), 5000);

        readerTask.cancel();
        QVERIFY(writer.task().isCancelled());
        writer.fail(SystemError(QStringLiteral("never seen")));
        QTRY_VERIFY_WITH_TIMEOUT(reading->ended, 5000);
        QCOMPARE(reading->values, QStringList({"first"}));
        QVERIFY(reading->failure.isEmpty());
    }

    void alreadyCancelledTaskCancelsAtOnce() {
        auto [stream, writer] = Async::makeStream<QString>();
        const TaskHandle readerTask;
        readerTask.cancel();
        stream.cancelWith(readerTask);
        QVERIFY(!writer.isOpen());
    }

    void lastWriterGoingAwayEndsTheStream() {
        auto [stream, writer] = Async::makeStream<QString>();
        auto reading = std::make_shared<Reading>();
        readToEnd(std::move(stream), reading);
        {
            auto copy = writer;
            copy.send(QStringLiteral("from a copy"));
            auto sink = std::move(writer);
        }
        QTRY_VERIFY_WITH_TIMEOUT(reading->ended, 5000);
        QCOMPARE(reading->values, QStringList({"from a copy"}));
    }

    void backlogLetsTheEventLoopRunBetweenSlices() {
        // A reader slow enough that a backlog takes several slices: other
        // events are handled while it reads, and it still gets every value
        // in order.
        auto [stream, writer] = Async::makeStream<QString>();
        QStringList sent;
        for (int i = 0; i < 40; ++i) {
            sent.append(QString::number(i));
            writer.send(sent.last());
        }
        writer.finish();
        auto reading = std::make_shared<Reading>();
        const auto slowReader = [](Async::Stream<QString> stream,
                                   std::shared_ptr<Reading> reading) -> QCoro::Task<> {
            while (auto value = co_await stream.next()) {
                QElapsedTimer work;
                work.start();
                while (work.elapsed() < 1) {
                }
                reading->values.append(*value);
            }
            reading->ended = true;
        };
        qsizetype readWhenTicked = -1;
        QTimer tick;
        tick.setInterval(0);
        connect(&tick, &QTimer::timeout, this, [&] {
            if (readWhenTicked < 0 && !reading->values.isEmpty()) {
                readWhenTicked = reading->values.size();
            }
        });
        tick.start();
        slowReader(std::move(stream), reading);
        QTRY_VERIFY_WITH_TIMEOUT(reading->ended, 5000);
        QCOMPARE(reading->values, sent);
        QVERIFY2(
            readWhenTicked > 0 && readWhenTicked < sent.size(),
            qPrintable(QStringLiteral("the timer first ran after %1 values").arg(readWhenTicked)));
    }

    void defaultStreamHasEnded() {
        Async::Stream<QString> stream;
        auto reading = std::make_shared<Reading>();
        QCoro::waitFor(readToEnd(std::move(stream), reading));
        QVERIFY(reading->ended);
        QVERIFY(reading->values.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStream)
#include "tst_stream.moc"
