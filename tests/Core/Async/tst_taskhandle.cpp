#include "Core/Async/TaskHandle.h"

#include <QTest>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

class TestTaskHandle : public QObject {
    Q_OBJECT

private slots:
    void copiesAreTheSameTask() {
        const TaskHandle task;
        const TaskHandle copy = task;
        const TaskHandle other;
        QVERIFY(copy == task);
        QVERIFY(!(other == task));
        QVERIFY(!copy.isCancelled());

        copy.cancel();
        QVERIFY(task.isCancelled());
        QVERIFY(!other.isCancelled());
    }

    void callbacksRunOnceOnTheFirstCancel() {
        const TaskHandle task;
        int first = 0;
        int second = 0;
        const auto a = task.onCancelled([&] { ++first; });
        const auto b = task.onCancelled([&] { ++second; });
        QCOMPARE(first, 0);

        task.cancel();
        task.cancel();
        QCOMPARE(first, 1);
        QCOMPARE(second, 1);
    }

    void callbackRegisteredAfterTheCancelRunsAtOnce() {
        const TaskHandle task;
        task.cancel();
        int calls = 0;
        const auto late = task.onCancelled([&] { ++calls; });
        QCOMPARE(calls, 1);
        task.cancel();
        QCOMPARE(calls, 1);
    }

    void droppedOrResetSubscriptionsDoNotRun() {
        const TaskHandle task;
        int dropped = 0;
        int reset = 0;
        int kept = 0;
        {
            const auto gone = task.onCancelled([&] { ++dropped; });
        }
        auto resetOne = task.onCancelled([&] { ++reset; });
        resetOne.reset();
        auto moved = task.onCancelled([&] { ++kept; });
        TaskHandle::Subscription target = std::move(moved);

        task.cancel();
        QCOMPARE(dropped, 0);
        QCOMPARE(reset, 0);
        QCOMPARE(kept, 1);
    }

    // What an object started stops with it; other work goes on.
    void scopeCancelsItsRunningTasksWhenItGoes() {
        std::optional<TaskScope> scope(std::in_place);
        const TaskHandle first = scope->start();
        const TaskHandle second = scope->start();
        const TaskHandle unrelated;
        QVERIFY(!(first == second));
        int stopped = 0;
        const auto a = first.onCancelled([&] { ++stopped; });
        const auto b = second.onCancelled([&] { ++stopped; });
        second.cancel();
        QCOMPARE(stopped, 1);
        QVERIFY(!first.isCancelled());

        scope.reset();
        QVERIFY(first.isCancelled());
        QCOMPARE(stopped, 2);
        QVERIFY(!unrelated.isCancelled());
    }

    // A task that nobody holds any more is gone, also while its scope lives
    // on: a long-lived object does not pile up the work it once started.
    void scopeDoesNotHoldItsTasks() {
        TaskScope scope;
        auto sentinel = std::make_shared<int>(0);
        const std::weak_ptr<int> watch = sentinel;
        TaskHandle::Subscription subscription;
        {
            const TaskHandle task = scope.start();
            subscription = task.onCancelled([sentinel] {});
        }
        sentinel.reset();
        QVERIFY(watch.expired());
        const TaskHandle later = scope.start();
        QVERIFY(!later.isCancelled());
    }

    void isCancelledIsVisibleFromAnotherThread() {
        const TaskHandle task;
        std::atomic<bool> seen{false};
        std::thread worker([task, &seen] {
            while (!task.isCancelled()) {
                std::this_thread::yield();
            }
            seen = true;
        });
        task.cancel();
        worker.join();
        QVERIFY(seen);
    }
};

QTEST_GUILESS_MAIN(TestTaskHandle)
#include "tst_taskhandle.moc"
