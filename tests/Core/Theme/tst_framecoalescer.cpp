#include "Core/Theme/FrameCoalescer.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

class TestFrameCoalescer : public QObject {
    Q_OBJECT

private slots:
    void manyRequestsRunTheWorkOnceOnTheNextFrame();
    void framesAreAFrameApart();
    void workAskedForDuringAFrame_data();
    void workAskedForDuringAFrame();
    void flushAndCancel();
    void workMayDropAnotherCoalescerOfTheSameFrame();
};

void TestFrameCoalescer::manyRequestsRunTheWorkOnceOnTheNextFrame() {
    int runs = 0;
    FrameCoalescer frame([&runs] { ++runs; });
    for (int i = 0; i < 1000; ++i) {
        frame.request();
    }
    // Never inside the request itself.
    QCOMPARE(runs, 0);
    QVERIFY(frame.isPending());
    QTRY_COMPARE(runs, 1);
    QVERIFY(!frame.isPending());
    QTest::qWait(3 * FrameCoalescer::frameMilliseconds);
    QCOMPARE(runs, 1);
}

void TestFrameCoalescer::framesAreAFrameApart() {
    QElapsedTimer clock;
    std::vector<qint64> times;
    std::unique_ptr<FrameCoalescer> frame;
    frame = std::make_unique<FrameCoalescer>([&] {
        times.push_back(clock.elapsed());
        if (times.size() < 5) {
            frame->request();
        }
    });
    clock.start();
    frame->request();
    QTRY_COMPARE(times.size(), size_t(5));
    // Never sooner than a frame after the one before (a slow machine may
    // make them later).
    for (size_t i = 1; i < times.size(); ++i) {
        QVERIFY2(times[i] - times[i - 1] >= FrameCoalescer::frameMilliseconds - 1,
                 qPrintable(QStringLiteral("%1 ms apart").arg(times[i] - times[i - 1])));
    }
}

void TestFrameCoalescer::workAskedForDuringAFrame_data() {
    QTest::addColumn<bool>("itself");
    QTest::newRow("another coalescer's work runs in the same frame") << false;
    QTest::newRow("its own work waits for the next frame") << true;
}

void TestFrameCoalescer::workAskedForDuringAFrame() {
    QFETCH(bool, itself);
    // The view hands a text to a widget: the widget's work runs in the same
    // turn of the event loop, so the window paints both at once. An
    // animation asking for its next step waits for the next frame.
    int turn = 0;
    int firstRanAt = -1;
    int secondRanAt = -1;
    int firstRuns = 0;
    FrameCoalescer second([&] { secondRanAt = turn; });
    std::unique_ptr<FrameCoalescer> first;
    first = std::make_unique<FrameCoalescer>([&] {
        firstRanAt = turn;
        ++firstRuns;
        if (itself) {
            if (firstRuns == 1) {
                first->request();
            }
        } else {
            second.request();
        }
    });
    QTimer turns;
    turns.setInterval(0);
    connect(&turns, &QTimer::timeout, this, [&turn] { ++turn; });
    turns.start();
    first->request();
    if (itself) {
        QTRY_COMPARE(firstRuns, 2);
        QVERIFY2(turn > 0, "ran twice without the event loop in between");
        QCOMPARE(secondRanAt, -1);
    } else {
        QTRY_VERIFY(secondRanAt >= 0);
        QCOMPARE(secondRanAt, firstRanAt);
        QCOMPARE(firstRuns, 1);
    }
}

void TestFrameCoalescer::flushAndCancel() {
    int runs = 0;
    FrameCoalescer frame([&runs] { ++runs; });
    frame.flush();
    QCOMPARE(runs, 0);

    frame.request();
    frame.flush();
    QCOMPARE(runs, 1);
    QVERIFY(!frame.isPending());
    QTest::qWait(3 * FrameCoalescer::frameMilliseconds);
    QCOMPARE(runs, 1);

    frame.request();
    frame.cancel();
    QVERIFY(!frame.isPending());
    QTest::qWait(3 * FrameCoalescer::frameMilliseconds);
    QCOMPARE(runs, 1);

    // Asked for again after a cancel, it runs.
    frame.request();
    QTRY_COMPARE(runs, 2);
}

void TestFrameCoalescer::workMayDropAnotherCoalescerOfTheSameFrame() {
    // A view closed by the work of another: its pending work never runs.
    int laterRuns = 0;
    auto later = std::make_unique<FrameCoalescer>([&laterRuns] { ++laterRuns; });
    bool firstRan = false;
    FrameCoalescer first([&] {
        firstRan = true;
        later.reset();
    });
    first.request();
    later->request();
    QTRY_VERIFY(firstRan);
    QTest::qWait(3 * FrameCoalescer::frameMilliseconds);
    QCOMPARE(laterRuns, 0);

    // A coalescer dropped while it waits never runs either.
    int droppedRuns = 0;
    {
        FrameCoalescer dropped([&droppedRuns] { ++droppedRuns; });
        dropped.request();
    }
    QTest::qWait(3 * FrameCoalescer::frameMilliseconds);
    QCOMPARE(droppedRuns, 0);
}

QTEST_MAIN(TestFrameCoalescer)
#include "tst_framecoalescer.moc"
