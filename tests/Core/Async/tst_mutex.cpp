#include <QTest>

#ifndef Q_MOC_RUN // moc cannot parse the standard library's concepts
#include "Core/Async/Mutex.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#endif

namespace {

QCoro::Task<> holdFor(Async::Mutex& mutex, QStringList& log, QString name, int ms) {
    const Async::Mutex::Guard guard = co_await mutex.lock();
    log.append(name + QStringLiteral(" in"));
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
    log.append(name + QStringLiteral(" out"));
}

} // namespace

class TestMutex : public QObject {
    Q_OBJECT

private slots:
    void holdersRunOneAfterAnotherInOrder() {
        Async::Mutex mutex;
        QStringList log;
        holdFor(mutex, log, QStringLiteral("a"), 60);
        holdFor(mutex, log, QStringLiteral("b"), 0);
        holdFor(mutex, log, QStringLiteral("c"), 20);
        // Only the first got in at once.
        QCOMPARE(log, QStringList{QStringLiteral("a in")});
        QVERIFY(mutex.isLocked());
        QTRY_COMPARE_WITH_TIMEOUT(log.size(), 6, 5000);
        QCOMPARE(log, (QStringList{QStringLiteral("a in"), QStringLiteral("a out"),
                                   QStringLiteral("b in"), QStringLiteral("b out"),
                                   QStringLiteral("c in"), QStringLiteral("c out")}));
        QVERIFY(!mutex.isLocked());
    }

    void nextHolderIsResumedOutsideTheUnlock() {
        Async::Mutex mutex;
        QStringList log;
        std::optional<Async::Mutex::Guard> first;
        [](Async::Mutex& m, std::optional<Async::Mutex::Guard>& out) -> QCoro::Task<> {
            out.emplace(co_await m.lock());
        }(mutex, first);
        QVERIFY(first.has_value());
        holdFor(mutex, log, QStringLiteral("b"), 0);
        first.reset();
        // The lock passed to the waiter, which has not run yet.
        QVERIFY(log.isEmpty());
        QVERIFY(mutex.isLocked());
        QTRY_COMPARE_WITH_TIMEOUT(log.size(), 2, 5000);
        QVERIFY(!mutex.isLocked());
    }
};

QTEST_GUILESS_MAIN(TestMutex)
#include "tst_mutex.moc"
