/*
 * Drives a dispatcher whose clock is virtual, so order and timing can be compared exactly without
 * sleeping or waiting. A test submits closures to queues, as delayed calls or through a repeating
 * timer. Nothing runs until it calls runUntilIdle(), which drains ready work and leaves the clock
 * alone, or advance(), which also moves the clock and fires what falls due on the way. Results are
 * mostly collected in a Journal, which reads the same dispatcher's clock and so has to be declared
 * after it. Queues and timers stay alive only while the returned owner is held, and the last two
 * tests cover dropping it.
 */
#include "support/ManualDispatch.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using quillory::DispatchQueue;
using quillory::QualityOfService;
using quillory::test::ManualDispatch;

namespace {

using Steps = QList<int>;

// "name@time" for each run, so one comparison checks both order and virtual time.
class Journal final {
public:
    // Keeps only a reference, so the dispatcher must outlive the journal.
    explicit Journal(const ManualDispatch& dispatch) : m_dispatch(dispatch) {}
    // The name is copied into the closure, but the time is read when the closure runs. An entry
    // made at 0 for a call due at 100 is recorded as "name@100". The closure holds a pointer to
    // this journal, which must still exist when it runs.
    std::function<void()> entry(const QString& name) {
        return [this, name] { m_entries << u"%1@%2"_s.arg(name).arg(m_dispatch.now().count()); };
    }
    // Builds an entry and runs it at once, for task bodies that do more than record themselves.
    void add(const QString& name) { entry(name)(); }
    QStringList entries() const { return m_entries; }

private:
    const ManualDispatch& m_dispatch;
    QStringList m_entries;
};

} // namespace

// A slot ending in _data supplies the rows for the test of the same name, which then runs once per
// row with a new dispatcher.
class tst_ManualDispatch final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readyTasksRunOnlyWhenDrivenInSubmissionOrder();
    void queueLabelAndMainThreadInsideTasks_data();
    void queueLabelAndMainThreadInsideTasks();
    void delayedCallsFireAtTheirVirtualTime_data();
    void delayedCallsFireAtTheirVirtualTime();
    void timerTicksEveryInterval_data();
    void timerTicksEveryInterval();
    void timerAndDelayedCallTiesFollowSchedulingOrder_data();
    void timerAndDelayedCallTiesFollowSchedulingOrder();
    void workCreatedByAFiringRunsBeforeTheNextFiring();
    void destroyedSerialQueueDropsItsWork();
    void destroyedTimerNeverFiresAgain_data();
    void destroyedTimerNeverFiresAgain();
};

void tst_ManualDispatch::readyTasksRunOnlyWhenDrivenInSubmissionOrder() {
    ManualDispatch dispatch;
    Journal journal(dispatch);
    const auto serial = dispatch.makeSerialQueue(u"serial"_s, QualityOfService::utility);
    DispatchQueue& pool = dispatch.globalQueue(QualityOfService::utility);

    dispatch.mainQueue().async(journal.entry(u"main1"_s));
    // Capturing by reference works because runUntilIdle() below runs the task while these locals
    // are still in scope.
    serial->async([&] {
        journal.add(u"serial1"_s);
        // Posted while running: after everything already waiting.
        dispatch.mainQueue().async([&] {
            journal.add(u"nested"_s);
            // A second level of nesting shows that draining continues until work created by
            // created work has run too.
            pool.async(journal.entry(u"nested-nested"_s));
        });
    });
    pool.async(journal.entry(u"pool1"_s));
    serial->async(journal.entry(u"serial2"_s));

    // Only the four direct submissions count here. The nested ones do not exist until serial1 has
    // run.
    QCOMPARE(dispatch.pendingCount(), std::size_t(4));
    QVERIFY(journal.entries().isEmpty());

    dispatch.runUntilIdle();
    // There is one submission order across the queues: pool1 runs between serial1 and serial2
    // instead of after the whole serial queue.
    QCOMPARE(journal.entries(), (QStringList{u"main1@0"_s, u"serial1@0"_s, u"pool1@0"_s, u"serial2@0"_s,
                                             u"nested@0"_s, u"nested-nested@0"_s}));
    QCOMPARE(dispatch.pendingCount(), std::size_t(0));
    QCOMPARE(dispatch.now(), 0ms);
}

void tst_ManualDispatch::queueLabelAndMainThreadInsideTasks_data() {
    QTest::addColumn<int>("queue"); // -1 main, -2 serial, else a QualityOfService
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("mainThread");

    QTest::addRow("main") << -1 << u"main"_s << true;
    QTest::addRow("serial") << -2 << u"com.quillory.test"_s << false;
    // The enumerator is stored as an int so that it can share a column with -1 and -2. This works
    // only while no QualityOfService has either of those values.
    QTest::addRow("userInteractive pool")
        << int(QualityOfService::userInteractive) << u"global.userInteractive"_s << false;
    QTest::addRow("userInitiated pool")
        << int(QualityOfService::userInitiated) << u"global.userInitiated"_s << false;
    QTest::addRow("utility pool") << int(QualityOfService::utility) << u"global.utility"_s << false;
    QTest::addRow("background pool") << int(QualityOfService::background) << u"global.background"_s << false;
}

void tst_ManualDispatch::queueLabelAndMainThreadInsideTasks() {
    QFETCH(int, queue);
    QFETCH(QString, label);
    QFETCH(bool, mainThread);

    ManualDispatch dispatch;
    const auto serial = dispatch.makeSerialQueue(u"com.quillory.test"_s, QualityOfService::background);
    // The cast back to the enum is reached only for values other than the two markers. The
    // reference stays valid because serial and the dispatcher both live to the end of the test.
    DispatchQueue& target = queue == -1   ? dispatch.mainQueue()
                            : queue == -2 ? *serial
                                          : dispatch.globalQueue(static_cast<QualityOfService>(queue));
    QCOMPARE(target.label(), label);

    // Outside a task there is no current label, yet the test's thread counts as the main one. The
    // same two checks at the end show that running tasks on other queues leaves no trace of them
    // behind.
    QCOMPARE(dispatch.currentQueueLabel(), QString());
    QVERIFY(dispatch.isMainThread());

    QStringList seen;
    // Adds two strings per run, so the immediate and the delayed run together give the four
    // compared below.
    const auto record = [&] {
        seen << dispatch.currentQueueLabel() << (dispatch.isMainThread() ? u"main thread"_s : u"worker"_s);
    };
    target.async(record);
    // One advance covers both submissions: the ready task runs at 0 and this one at 10.
    dispatch.asyncAfter(10ms, target, record);
    dispatch.advance(10ms);

    const QString thread = mainThread ? u"main thread"_s : u"worker"_s;
    QCOMPARE(seen, (QStringList{label, thread, label, thread}));
    QCOMPARE(dispatch.currentQueueLabel(), QString());
    QVERIFY(dispatch.isMainThread());
}

void tst_ManualDispatch::delayedCallsFireAtTheirVirtualTime_data() {
    QTest::addColumn<QList<int>>("delays"); // call i is named "c<i>"
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QStringList>("expected");

    QTest::addRow("not before its delay") << QList<int>{1000} << Steps{999} << QStringList{};
    // The steps reach 400, 999 and 1000, so the call fires in the third one. The further 5000
    // shows that it fires only once.
    QTest::addRow("at its delay, however time is advanced")
        << QList<int>{1000} << Steps{400, 599, 1, 5000} << QStringList{u"c0@1000"_s};
    // The recorded times are 100, 200 and 300, not 1000, so the clock has to stop at each due time
    // within a single advance.
    QTest::addRow("one long advance fires in time order")
        << QList<int>{300, 100, 200} << Steps{1000} << QStringList{u"c1@100"_s, u"c2@200"_s, u"c0@300"_s};
    // c1 goes first because it is due at 20. The other three share 50 and keep the order in which
    // they were scheduled.
    QTest::addRow("ties in scheduling order") << QList<int>{50, 20, 50, 50} << Steps{50}
                                              << QStringList{u"c1@20"_s, u"c0@50"_s, u"c2@50"_s, u"c3@50"_s};
    // The test calls runUntilIdle() before any step, and that must leave even this call waiting.
    // advance(0) then fires it.
    QTest::addRow("zero delay waits for an advance") << QList<int>{0} << Steps{0} << QStringList{u"c0@0"_s};
    // The clock ends at 4999, one short of the second call, so one call must still be pending.
    QTest::addRow("later call stays pending")
        << QList<int>{10, 5000} << Steps{4999} << QStringList{u"c0@10"_s};
}

void tst_ManualDispatch::delayedCallsFireAtTheirVirtualTime() {
    QFETCH(QList<int>, delays);
    QFETCH(Steps, steps);
    QFETCH(QStringList, expected);

    ManualDispatch dispatch;
    Journal journal(dispatch);
    const auto serial = dispatch.makeSerialQueue(u"serial"_s, QualityOfService::utility);
    for (qsizetype i = 0; i < delays.size(); ++i) {
        // Alternate the queues: time, not the queue, decides the order.
        DispatchQueue& queue = i % 2 == 0 ? dispatch.mainQueue() : *serial;
        dispatch.asyncAfter(std::chrono::milliseconds(delays.at(i)), queue, journal.entry(u"c%1"_s.arg(i)));
    }
    // Drains ready work only, so no delayed call may have been recorded afterwards.
    dispatch.runUntilIdle();
    QVERIFY(journal.entries().isEmpty());

    int total = 0;
    for (const int step : steps) {
        dispatch.advance(std::chrono::milliseconds(step));
        total += step;
    }
    QCOMPARE(journal.entries(), expected);
    // The clock ends at the sum of the steps even if nothing was due there: 400 + 599 + 1 + 5000
    // gives 6000 in the second row.
    QCOMPARE(dispatch.now(), std::chrono::milliseconds(total));
    // Calls that have not fired are still counted, for example 2 - 1 = 1 in the last row.
    QCOMPARE(dispatch.pendingCount(), std::size_t(delays.size() - expected.size()));
}

void tst_ManualDispatch::timerTicksEveryInterval_data() {
    QTest::addColumn<int>("interval");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QStringList>("expected");

    // The third tick would be due at 15000, beyond the 12000 covered.
    QTest::addRow("5 s timer over 12 s")
        << 5000 << Steps{12000} << QStringList{u"tick@5000"_s, u"tick@10000"_s};
    // The parentheses matter: Steps(12, 1000) is twelve steps of 1000, while braces would give the
    // two steps 12 and 1000.
    QTest::addRow("5 s timer over 12 one-second steps")
        << 5000 << Steps(12, 1000) << QStringList{u"tick@5000"_s, u"tick@10000"_s};
    QTest::addRow("not before the first interval") << 5000 << Steps{4999} << QStringList{};
    // A tick due exactly where an advance ends belongs to that advance, and the next one, starting
    // at 5000, must not repeat it.
    QTest::addRow("advance ending exactly on ticks")
        << 5000 << Steps{5000, 5000} << QStringList{u"tick@5000"_s, u"tick@10000"_s};
    QTest::addRow("short interval") << 1 << Steps{3} << QStringList{u"tick@1"_s, u"tick@2"_s, u"tick@3"_s};
}

void tst_ManualDispatch::timerTicksEveryInterval() {
    QFETCH(int, interval);
    QFETCH(Steps, steps);
    QFETCH(QStringList, expected);

    ManualDispatch dispatch;
    Journal journal(dispatch);
    // Once false it stays false, so a single tick on the wrong queue fails the test.
    bool onMain = true;
    // The returned object has to be kept, since destroying it stops the timer.
    const auto timer = dispatch.scheduleRepeatingTimer(std::chrono::milliseconds(interval), [&] {
        journal.add(u"tick"_s);
        onMain = onMain && dispatch.isMainThread() && dispatch.currentQueueLabel() == u"main"_s;
    });
    for (const int step : steps)
        dispatch.advance(std::chrono::milliseconds(step));
    QCOMPARE(journal.entries(), expected);
    QVERIFY(onMain);
}

void tst_ManualDispatch::timerAndDelayedCallTiesFollowSchedulingOrder_data() {
    QTest::addColumn<bool>("timerFirst");
    QTest::addColumn<QStringList>("expected");

    // Only the order at 100 differs between the rows. At 200 call2 comes first in both.
    QTest::addRow("timer scheduled first")
        << true << QStringList{u"tick@100"_s, u"call@100"_s, u"call2@200"_s, u"tick@200"_s};
    QTest::addRow("delayed call scheduled first")
        << false << QStringList{u"call@100"_s, u"tick@100"_s, u"call2@200"_s, u"tick@200"_s};
}

void tst_ManualDispatch::timerAndDelayedCallTiesFollowSchedulingOrder() {
    QFETCH(bool, timerFirst);
    QFETCH(QStringList, expected);

    ManualDispatch dispatch;
    Journal journal(dispatch);
    // Lives outside the lambda so that the timer survives the return of startTimer().
    std::unique_ptr<quillory::RepeatingTimer> timer;
    const auto startTimer = [&] { timer = dispatch.scheduleRepeatingTimer(100ms, journal.entry(u"tick"_s)); };
    if (timerFirst)
        startTimer();
    dispatch.asyncAfter(100ms, dispatch.mainQueue(), journal.entry(u"call"_s));
    // Scheduled before the timer's second tick is re-armed at 100, so it comes first at 200.
    dispatch.asyncAfter(200ms, dispatch.mainQueue(), journal.entry(u"call2"_s));
    if (!timerFirst)
        startTimer();

    // Long enough for the ticks at 100 and 200, but short of a third at 300.
    dispatch.advance(250ms);
    QCOMPARE(journal.entries(), expected);
}

void tst_ManualDispatch::workCreatedByAFiringRunsBeforeTheNextFiring() {
    ManualDispatch dispatch;
    Journal journal(dispatch);
    const auto serial = dispatch.makeSerialQueue(u"serial"_s, QualityOfService::utility);

    // Inside this task the clock reads 100, so the 50 ms delay gives 150. It is not counted from
    // the 1000 that the advance is heading for.
    dispatch.asyncAfter(100ms, dispatch.mainQueue(), [&] {
        journal.add(u"a"_s);
        serial->async(journal.entry(u"a-follow-up"_s));
        // Due inside the same advance, and before "b".
        dispatch.asyncAfter(50ms, *serial, journal.entry(u"a-later"_s));
    });
    dispatch.asyncAfter(200ms, dispatch.mainQueue(), journal.entry(u"b"_s));
    // Submitted last but recorded first, because ready work is drained at 0 before the clock
    // moves.
    dispatch.mainQueue().async(journal.entry(u"ready"_s));

    dispatch.advance(1000ms);
    QCOMPARE(journal.entries(),
             (QStringList{u"ready@0"_s, u"a@100"_s, u"a-follow-up@100"_s, u"a-later@150"_s, u"b@200"_s}));
    QCOMPARE(dispatch.now(), 1000ms);
}

void tst_ManualDispatch::destroyedSerialQueueDropsItsWork() {
    ManualDispatch dispatch;
    Journal journal(dispatch);
    auto doomed = dispatch.makeSerialQueue(u"doomed"_s, QualityOfService::utility);
    const auto kept = dispatch.makeSerialQueue(u"kept"_s, QualityOfService::utility);

    doomed->async(journal.entry(u"doomed-ready"_s));
    kept->async(journal.entry(u"kept-ready"_s));
    dispatch.asyncAfter(100ms, *doomed, journal.entry(u"doomed-later"_s));
    dispatch.asyncAfter(100ms, *kept, journal.entry(u"kept-later"_s));
    QCOMPARE(dispatch.pendingCount(), std::size_t(4));

    // Removes both the ready task and the delayed call of this queue, which takes the count from 4
    // to 2. The other queue keeps its two.
    doomed.reset();
    QCOMPARE(dispatch.pendingCount(), std::size_t(2));
    dispatch.advance(100ms);
    QCOMPARE(journal.entries(), (QStringList{u"kept-ready@0"_s, u"kept-later@100"_s}));

    // A queue destroyed by its own task: the running task finishes, the rest is dropped.
    auto selfDestroying = dispatch.makeSerialQueue(u"self"_s, QualityOfService::utility);
    // Captures the owning pointer by reference so that the task can destroy the queue it is
    // running on.
    selfDestroying->async([&] {
        selfDestroying.reset();
        // The current label must still read "self" after the queue object is gone.
        journal.add(u"self-"_s + dispatch.currentQueueLabel());
    });
    selfDestroying->async(journal.entry(u"self-after"_s));
    dispatch.runUntilIdle();
    // The time is 100 because the earlier advance left the clock there. Had self-after run, it
    // would be the last entry instead.
    QCOMPARE(journal.entries().last(), u"self-self@100"_s);
    QCOMPARE(dispatch.pendingCount(), std::size_t(0));
}

void tst_ManualDispatch::destroyedTimerNeverFiresAgain_data() {
    QTest::addColumn<int>("destroyAfterTicks");
    QTest::addColumn<bool>("fromItsOwnTick");

    // With 0 ticks the test advances by 500, half an interval, so the timer is destroyed before it
    // has fired at all.
    QTest::addRow("before its first tick") << 0 << false;
    QTest::addRow("between ticks") << 2 << false;
    QTest::addRow("inside its own tick") << 2 << true;
}

void tst_ManualDispatch::destroyedTimerNeverFiresAgain() {
    QFETCH(int, destroyAfterTicks);
    QFETCH(bool, fromItsOwnTick);

    ManualDispatch dispatch;
    int ticks = 0;
    std::unique_ptr<quillory::RepeatingTimer> timer;
    // The pointer is declared first because the callback refers to it. Resetting it there destroys
    // the timer during its own call, so that is the callback's last step.
    timer = dispatch.scheduleRepeatingTimer(1000ms, [&] {
        ++ticks;
        if (fromItsOwnTick && ticks == destroyAfterTicks)
            timer.reset();
    });
    // A timer destroying itself gets all the time in the world to misbehave; the others stop between ticks.
    dispatch.advance(fromItsOwnTick ? 10s : std::chrono::milliseconds(1000 * destroyAfterTicks + 500));
    // For the row between ticks the clock is at 2500, after ticks at 1000 and 2000. For the row
    // inside its own tick, 10 s has room for ten ticks, but the count must stop at 2.
    QCOMPARE(ticks, destroyAfterTicks);
    // Does nothing in the row where the tick has already cleared the pointer.
    timer.reset();
    dispatch.advance(10s);
    QCOMPARE(ticks, destroyAfterTicks);
}

// No application object is created, since these tests need no event loop.
QTEST_APPLESS_MAIN(tst_ManualDispatch)
#include "tst_ManualDispatch.moc"
