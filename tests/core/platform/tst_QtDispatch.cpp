/*
 * Runs the Qt dispatcher with real threads and real time. Work is submitted from the main thread
 * or from helper threads, and the QTRY macros then turn the main event loop, which main-queue
 * tasks and timers need, until a counter or flag shows the result. Values shared with worker
 * threads are atomic or guarded by a mutex, while those touched only on the main thread are plain.
 * Time is checked mainly as a lower bound, since a busy machine may delay anything.
 */
#include "core/platform/QtDispatch.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <atomic>
#include <mutex>
#include <numeric>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using quillory::DispatchQueue;
using quillory::QtDispatch;
using quillory::QualityOfService;

Q_DECLARE_METATYPE(QualityOfService)

namespace {

// Milliseconds. It is only an upper limit: waits end as soon as their condition holds.
constexpr int generousTimeout = 20000;

// Runs `body(i)` on `count` threads at once and waits for them all.
void onThreads(int count, const std::function<void(int)>& body) {
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < count; ++i) {
        // The threads are started in this loop and waited for in a second one, so that their
        // bodies can overlap.
        threads.emplace_back(QThread::create(body, i));
        threads.back()->start();
    }
    for (const auto& thread : threads)
        QVERIFY(thread->wait(generousTimeout));
}

} // namespace

class tst_QtDispatch final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test row, and cleanup() after it, so no row inherits queues or pending work
    // from another.
    void init() { m_dispatch = std::make_unique<QtDispatch>(); }
    void cleanup() { m_dispatch.reset(); }

    void serialQueueRunsInSubmissionOrderWithoutOverlap();
    void mainQueueRunsOnTheMainThreadInOrder();
    void poolsRunTasksConcurrently_data();
    void poolsRunTasksConcurrently();
    void delayedCallNotBeforeItsDelay_data();
    void delayedCallNotBeforeItsDelay();
    void delayedCallToADestroyedSerialQueueIsDropped();
    void repeatingTimerStopsWhenDestroyed_data();
    void repeatingTimerStopsWhenDestroyed();
    void destroyedSerialQueueFinishesTheRunningTaskAndDropsTheRest();

private:
    std::unique_ptr<QtDispatch> m_dispatch;
};

void tst_QtDispatch::serialQueueRunsInSubmissionOrderWithoutOverlap() {
    const auto queue = m_dispatch->makeSerialQueue(u"com.quillory.test.serial"_s, QualityOfService::utility);
    QCOMPARE(queue->label(), u"com.quillory.test.serial"_s);

    constexpr int producers = 4;
    constexpr int perProducer = 500;
    constexpr int total = producers * perProducer;
    std::mutex submitting;
    int nextTicket = 0;
    std::vector<int> order; // touched only by the queue's tasks
    std::atomic<int> running = 0;
    std::atomic<bool> overlapped = false;
    std::atomic<bool> onMainThread = false;
    std::atomic<int> done = 0;

    onThreads(producers, [&](int) {
        for (int i = 0; i < perProducer; ++i) {
            // The ticket and the submission happen together, so tickets give the submission order.
            const std::scoped_lock lock(submitting);
            const int ticket = nextTicket++;
            queue->async([&, ticket] {
                // fetch_add returns the value from before, so anything but 0 means another task
                // has entered and not yet left.
                if (running.fetch_add(1) != 0)
                    overlapped = true;
                if (m_dispatch->isMainThread())
                    onMainThread = true;
                // True for tickets 0, 100 and so on up to 1900: 20 of the 2000 tasks, or about 40
                // ms in total.
                if (ticket % 100 == 0)
                    QThread::msleep(2); // give an overlapping task time to show up
                order.push_back(ticket);
                running.fetch_sub(1);
                // Has to come last. When the main thread reads the full count, the writes to order
                // have happened and it can be read without a lock.
                done.fetch_add(1);
            });
        }
    });

    QTRY_COMPARE_WITH_TIMEOUT(done.load(), total, generousTimeout);
    std::vector<int> expected(total);
    std::iota(expected.begin(), expected.end(), 0);
    QVERIFY(order == expected);
    QVERIFY(!overlapped);
    QVERIFY(!onMainThread);
}

void tst_QtDispatch::mainQueueRunsOnTheMainThreadInOrder() {
    QThread* const mainThread = QThread::currentThread();
    QVERIFY(m_dispatch->isMainThread());

    std::mutex submitting;
    int nextTicket = 0;
    // Needs no atomic or lock, since the tasks that change it and the checks that read it run on
    // the same thread.
    std::vector<int> order;
    bool allOnMainThread = true;
    std::atomic<bool> workerSawMainThread = false;

    // This blocks the main thread without turning its event loop, so the submitted tasks pile up
    // until the wait below.
    onThreads(3, [&](int) {
        if (m_dispatch->isMainThread())
            workerSawMainThread = true;
        for (int i = 0; i < 100; ++i) {
            const std::scoped_lock lock(submitting);
            const int ticket = nextTicket++;
            m_dispatch->mainQueue().async([&, ticket] {
                allOnMainThread =
                    allOnMainThread && QThread::currentThread() == mainThread && m_dispatch->isMainThread();
                order.push_back(ticket);
            });
        }
    });
    // Nothing can have run yet: the main thread was busy waiting for the workers.
    QVERIFY(order.empty());

    // The event loop turns here and runs the 3 * 100 waiting tasks.
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), std::size_t(300), generousTimeout);
    std::vector<int> expected(300);
    std::iota(expected.begin(), expected.end(), 0);
    QVERIFY(order == expected);
    QVERIFY(allOnMainThread);
    QVERIFY(!workerSawMainThread);
}

void tst_QtDispatch::poolsRunTasksConcurrently_data() {
    QTest::addColumn<QualityOfService>("quality");
    QTest::addColumn<QThread::Priority>("priority");

    // The second column is the thread priority that a task in this pool must see.
    QTest::addRow("userInteractive") << QualityOfService::userInteractive << QThread::HighestPriority;
    QTest::addRow("userInitiated") << QualityOfService::userInitiated << QThread::HighPriority;
    QTest::addRow("utility") << QualityOfService::utility << QThread::LowPriority;
    QTest::addRow("background") << QualityOfService::background << QThread::LowestPriority;
}

void tst_QtDispatch::poolsRunTasksConcurrently() {
    QFETCH(QualityOfService, quality);
    QFETCH(QThread::Priority, priority);

    DispatchQueue& pool = m_dispatch->globalQueue(quality);
    // Each task waits for the other: both finish only if they run at the same time.
    QSemaphore firstArrived;
    QSemaphore secondArrived;
    // Counts the tasks that found their partner, while finished counts both even after a timeout,
    // so a failure ends the wait and shows up in met.
    std::atomic<int> met = 0;
    std::atomic<int> finished = 0;
    std::atomic<bool> wrongThread = false;
    const auto rendezvous = [&](QSemaphore& mine, QSemaphore& other) {
        // The semaphores are captured as pointers by value, so the task does not depend on the
        // parameters of rendezvous, which are gone once it returns.
        return [&, mine = &mine, other = &other] {
            if (m_dispatch->isMainThread() || QThread::currentThread()->priority() != priority)
                wrongThread = true;
            // Must come before the wait. The other way round, both tasks would wait for a signal
            // that neither has given.
            mine->release();
            if (other->tryAcquire(1, generousTimeout))
                met.fetch_add(1);
            finished.fetch_add(1);
        };
    };
    pool.async(rendezvous(firstArrived, secondArrived));
    pool.async(rendezvous(secondArrived, firstArrived));

    // Allows for tasks run one after the other: the first would use up its whole timeout, then the
    // second would find its signal already there, giving finished 2 but met 1.
    QTRY_COMPARE_WITH_TIMEOUT(finished.load(), 2, 2 * generousTimeout);
    QCOMPARE(met.load(), 2);
    QVERIFY(!wrongThread);
}

void tst_QtDispatch::delayedCallNotBeforeItsDelay_data() {
    QTest::addColumn<QString>("queue");
    QTest::addColumn<bool>("fromWorker");

    QTest::addRow("main queue, from the main thread") << u"main"_s << false;
    QTest::addRow("main queue, from a worker") << u"main"_s << true;
    QTest::addRow("serial queue, from the main thread") << u"serial"_s << false;
    QTest::addRow("serial queue, from a worker") << u"serial"_s << true;
    QTest::addRow("pool, from a worker") << u"pool"_s << true;
}

void tst_QtDispatch::delayedCallNotBeforeItsDelay() {
    QFETCH(QString, queue);
    QFETCH(bool, fromWorker);

    const auto serial = m_dispatch->makeSerialQueue(u"serial"_s, QualityOfService::utility);
    DispatchQueue& target = queue == u"main"_s     ? m_dispatch->mainQueue()
                            : queue == u"serial"_s ? *serial
                                                   : m_dispatch->globalQueue(QualityOfService::utility);
    constexpr auto delay = 150ms;
    QElapsedTimer clock;
    // -1 means not fired yet, as 0 would be a possible elapsed time.
    std::atomic<qint64> firedAfter = -1;
    std::atomic<bool> onMainThread = false;
    const auto schedule = [&] {
        // Started before the call is scheduled, so the measured time cannot come out shorter than
        // the real delay.
        clock.start();
        m_dispatch->asyncAfter(delay, target, [&] {
            onMainThread = m_dispatch->isMainThread();
            // Stored after onMainThread, so once the main thread sees a value here the other flag
            // is set too.
            firedAfter = clock.elapsed();
        });
    };
    // onThreads returns after the worker has ended, so the delayed call has to fire without the
    // thread that scheduled it.
    if (fromWorker)
        onThreads(1, [&](int) { schedule(); });
    else
        schedule();

    QTRY_VERIFY_WITH_TIMEOUT(firedAfter.load() >= 0, generousTimeout);
    QVERIFY2(firedAfter.load() >= delay.count(), qPrintable(u"fired after %1 ms"_s.arg(firedAfter.load())));
    QCOMPARE(onMainThread.load(), queue == u"main"_s);
}

void tst_QtDispatch::delayedCallToADestroyedSerialQueueIsDropped() {
    auto serial = m_dispatch->makeSerialQueue(u"serial"_s, QualityOfService::utility);
    // Atomic because a task on the serial queue would set it from a worker thread. The flag later
    // is touched only on the main thread.
    std::atomic<bool> ran = false;
    bool later = false;
    m_dispatch->asyncAfter(50ms, *serial, [&] { ran = true; });
    // Fires after the first one on the same main-thread timers, so by then it has been handled.
    m_dispatch->asyncAfter(100ms, m_dispatch->mainQueue(), [&] { later = true; });
    // The event loop has not turned since the calls were scheduled, so the queue is gone before
    // the 50 ms call can be delivered.
    serial.reset();

    QTRY_VERIFY_WITH_TIMEOUT(later, generousTimeout);
    QVERIFY(!ran);
}

void tst_QtDispatch::repeatingTimerStopsWhenDestroyed_data() {
    QTest::addColumn<bool>("fromItsOwnTick");

    QTest::addRow("destroyed between ticks") << false;
    QTest::addRow("destroyed in its own tick") << true;
}

void tst_QtDispatch::repeatingTimerStopsWhenDestroyed() {
    QFETCH(bool, fromItsOwnTick);

    constexpr int ticksBeforeDestruction = 3;
    int ticks = 0;
    bool allOnMainThread = true;
    std::unique_ptr<quillory::RepeatingTimer> timer;
    timer = m_dispatch->scheduleRepeatingTimer(10ms, [&] {
        ++ticks;
        allOnMainThread = allOnMainThread && m_dispatch->isMainThread();
        if (fromItsOwnTick && ticks == ticksBeforeDestruction)
            timer.reset();
    });

    QTRY_VERIFY_WITH_TIMEOUT(ticks >= ticksBeforeDestruction, generousTimeout);
    // Has no effect if the tick has already destroyed the timer. In the other row more than three
    // ticks may have passed by now, so the count is taken here and the exact number is checked
    // only for the tick that destroys itself.
    timer.reset();
    const int ticksAtDestruction = ticks;
    if (fromItsOwnTick)
        QCOMPARE(ticksAtDestruction, ticksBeforeDestruction);
    // Ten intervals and more: a timer still alive would have ticked.
    QTest::qWait(150);
    QCOMPARE(ticks, ticksAtDestruction);
    QVERIFY(allOnMainThread);
}

void tst_QtDispatch::destroyedSerialQueueFinishesTheRunningTaskAndDropsTheRest() {
    auto queue = m_dispatch->makeSerialQueue(u"serial"_s, QualityOfService::utility);
    // Tells the main thread that the first task is running. Without it the queue could be
    // destroyed before that task began, and it might be dropped with the rest.
    QSemaphore started;
    std::atomic<bool> runningTaskFinished = false;
    std::atomic<int> laterTasksRun = 0;
    queue->async([&] {
        started.release();
        // Long enough that a destructor not waiting for it would return first.
        QThread::msleep(200);
        runningTaskFinished = true;
    });
    // These wait behind the sleeping task, so none has started when the queue is destroyed.
    for (int i = 0; i < 10; ++i)
        queue->async([&] { laterTasksRun.fetch_add(1); });

    QVERIFY(started.tryAcquire(1, generousTimeout));
    // Must return only after the running task has ended. The flag is read straight afterwards,
    // with no further waiting.
    queue.reset();
    QVERIFY(runningTaskFinished);
    QCOMPARE(laterTasksRun.load(), 0);
}

// Creates an application object without a GUI, which supplies the event loop for the main queue
// and the timers.
QTEST_GUILESS_MAIN(tst_QtDispatch)
#include "tst_QtDispatch.moc"
