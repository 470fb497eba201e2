/*
 * Tests operations and the queue that runs them on two kinds of dispatcher. Most tests use
 * ManualDispatch, where submitted work waits until the test calls runUntilIdle() or moves the
 * clock with advance(), so each intermediate state can be inspected. The last four use QtDispatch
 * with real threads and therefore wait with timeouts. Probe operations stay executing until the
 * test calls complete() or cancel(), which lets a test hold a dependency graph at a chosen point.
 * The helpers at the top turn graphs, keys and flags into short strings, and wrap a dispatcher to
 * record which thread submitted work.
 */
#include "core/controllers/CoreOperation.h"
#include "core/controllers/DispatchOperation.h"
#include "core/controllers/OperationQueue.h"
#include "core/controllers/UIOperation.h"
#include "core/controllers/UtilityOperation.h"
#include "core/platform/QtDispatch.h"
#include "support/ManualDispatch.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <atomic>
#include <latch>
#include <map>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace quillory;
using namespace quillory::test;

namespace {

// In milliseconds, so 20 seconds. It is an upper bound: the waits return as soon as their
// condition holds, so a large value costs time only when a test fails.
constexpr int generousTimeout = 20000;

// Started by the queue like any operation, but finished only when the test completes it.
class ProbeOperation final : public CoreOperation {
public:
    explicit ProbeOperation(std::function<void()> onMain = {}) : m_onMain(std::move(onMain)) {}

    // Counts the start before raising isExecuting, so a thread that sees the flag finds starts()
    // already at 1 or more. Nothing here calls complete(), which is why dependents stay held until
    // the test acts.
    void main() override {
        ++m_starts;
        if (m_onMain)
            m_onMain();
        execute();
    }
    int starts() const { return m_starts; }

private:
    std::function<void()> m_onMain;
    // Atomic because on QtDispatch main() runs on a pool thread while the test thread polls
    // starts().
    std::atomic<int> m_starts = 0;
};

// Names the operations of a small graph built from "B:A" (B depends on A) edges, so results read as names.
class Graph final {
public:
    // Edges are applied in list order, and the expected order of children in the tests follows
    // from that. Each edge must contain a colon, since both ends are read by index.
    explicit Graph(const QStringList& edges) {
        // Made up front so that the root exists even when the edge list is empty.
        operation(u"A"_s);
        for (const QString& edge : edges) {
            const QStringList ends = edge.split(u':');
            operation(ends.at(0))->addDependency(operation(ends.at(1)));
        }
    }
    // Creates the operation at its first mention and returns the same one afterwards. Writing
    // "B:A" twice therefore adds the same dependency twice to a single B instead of making two.
    std::shared_ptr<ProbeOperation> operation(const QString& name) {
        auto& slot = m_operations[name];
        if (!slot)
            slot = std::make_shared<ProbeOperation>();
        return slot;
    }
    // Looks the operation up by address. One that is not in the graph reads as "?", so it shows up
    // as a mismatch in a comparison.
    QString name(const CoreOperation* operation) const {
        for (const auto& [name, candidate] : m_operations) {
            if (candidate.get() == operation)
                return name;
        }
        return u"?"_s;
    }
    // Keeps order and duplicates, which the diamond case relies on to see D listed twice.
    QStringList names(const std::vector<std::shared_ptr<CoreOperation>>& operations) const {
        QStringList result;
        for (const auto& operation : operations)
            result << name(operation.get());
        return result;
    }
    const std::map<QString, std::shared_ptr<ProbeOperation>>& all() const { return m_operations; }

private:
    std::map<QString, std::shared_ptr<ProbeOperation>> m_operations;
};

// Notes each callback with the address of its operation. The addresses do not keep the operations
// alive, so the test must hold them for as long as it compares or names them.
class RecordingDelegate final : public CoreOperationDelegate {
public:
    void operationDidComplete(CoreOperation& operation) override { record(u"didComplete"_s, operation); }
    void operationDidCancel(CoreOperation& operation) override { record(u"didCancel"_s, operation); }

    // Returns a copy taken under the lock, so a caller can loop over it without holding the mutex
    // while further callbacks arrive.
    std::vector<std::pair<QString, const CoreOperation*>> events() const {
        const std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    void record(const QString& what, const CoreOperation& operation) {
        const std::lock_guard lock(m_mutex);
        m_events.emplace_back(what, &operation);
    }

    mutable std::mutex m_mutex;
    std::vector<std::pair<QString, const CoreOperation*>> m_events;
};

QString keyName(CoreOperation::Key key) {
    // There is no default label, so a compiler can warn when a new key is added but not handled.
    // The return after the switch covers values outside the enumeration.
    switch (key) {
    case CoreOperation::Key::isExecuting:
        return u"isExecuting"_s;
    case CoreOperation::Key::isCancelled:
        return u"isCancelled"_s;
    case CoreOperation::Key::isFinished:
        return u"isFinished"_s;
    }
    return {};
}

// Reads the flag through its public getter at the moment of the call. Used from an observer, this
// gives the old value at willChange and the new one at didChange.
bool flag(const CoreOperation& operation, CoreOperation::Key key) {
    switch (key) {
    case CoreOperation::Key::isExecuting:
        return operation.isExecuting();
    case CoreOperation::Key::isCancelled:
        return operation.isCancelled();
    case CoreOperation::Key::isFinished:
        return operation.isFinished();
    }
    return false;
}

// "executing cancelled finished" as three digits.
QString flags(const CoreOperation& operation) {
    // An executing operation reads "100", a cancelled one "010", a finished one "001" and an
    // untouched one "000".
    return u"%1%2%3"_s.arg(int(operation.isExecuting()))
        .arg(int(operation.isCancelled()))
        .arg(int(operation.isFinished()));
}

// Waits without an event loop, for work on pool threads.
bool waitUntil(const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(generousTimeout);
    // The condition is tested before the deadline, so a condition that already holds returns at
    // once, and one that becomes true during the last sleep still counts.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Forwards to another queue, noting the thread that submitted last: for an operation's queue, the thread
// that ran the operation's main().
class SubmitterRecordingQueue final : public DispatchQueue {
public:
    // Keeps a reference, so the wrapped queue must outlive this object.
    explicit SubmitterRecordingQueue(DispatchQueue& inner) : m_inner(inner) {}
    void async(std::function<void()> task) override {
        // Stored before the task is forwarded, so once the task has had any effect its submitter
        // is already recorded.
        m_submitter = QThread::currentThread();
        m_inner.async(std::move(task));
    }
    QString label() const override { return m_inner.label(); }
    QThread* submitter() const { return m_submitter; }
    DispatchQueue& inner() const { return m_inner; }

private:
    DispatchQueue& m_inner;
    // Written by the submitting thread and read by the test thread. It stays null until something
    // is submitted, which lets a test tell "nobody" from "another thread".
    std::atomic<QThread*> m_submitter = nullptr;
};

// QtDispatch whose main queue and utility pool note who submits to them.
class SubmitterRecordingDispatch final : public Dispatch {
public:
    // Both wrappers refer to queues owned by the inner dispatcher, so that one must be declared
    // before this object and destroyed after it.
    explicit SubmitterRecordingDispatch(QtDispatch& inner)
        : m_inner(inner), m_main(inner.mainQueue()), m_utility(inner.globalQueue(QualityOfService::utility)) {
    }

    DispatchQueue& mainQueue() override { return m_main; }
    // Only the utility pool is recorded; other qualities go straight to the inner dispatcher. The
    // operation queue starts its work on the userInitiated pool, so its own submissions do not
    // overwrite the thread noted for main().
    DispatchQueue& globalQueue(QualityOfService quality) override {
        return quality == QualityOfService::utility ? m_utility : m_inner.globalQueue(quality);
    }
    std::unique_ptr<DispatchQueue> makeSerialQueue(const QString& label, QualityOfService quality) override {
        return m_inner.makeSerialQueue(label, quality);
    }
    void asyncAfter(std::chrono::milliseconds delay, DispatchQueue& queue,
                    std::function<void()> task) override {
        // Delayed tasks go to the underlying queue and so leave the recorded submitter unchanged.
        m_inner.asyncAfter(delay, unwrapped(queue), std::move(task));
    }
    std::unique_ptr<RepeatingTimer> scheduleRepeatingTimer(std::chrono::milliseconds interval,
                                                           std::function<void()> task) override {
        return m_inner.scheduleRepeatingTimer(interval, std::move(task));
    }
    bool isMainThread() const override { return m_inner.isMainThread(); }

    const SubmitterRecordingQueue& recordingMain() const { return m_main; }
    const SubmitterRecordingQueue& recordingUtility() const { return m_utility; }

private:
    // Swaps a recording wrapper for the queue behind it, matching by address, so that the inner
    // dispatcher receives its own queue. A queue that is neither wrapper, such as one from
    // makeSerialQueue(), passes through unchanged.
    DispatchQueue& unwrapped(DispatchQueue& queue) {
        if (&queue == &m_main)
            return m_main.inner();
        if (&queue == &m_utility)
            return m_utility.inner();
        return queue;
    }

    QtDispatch& m_inner;
    SubmitterRecordingQueue m_main;
    SubmitterRecordingQueue m_utility;
};

enum class Kind { dispatch, ui, utility };

// Returns every kind through the common base, so that data-driven tests can treat them alike.
// Kind::dispatch leaves the switch and reaches the final return, which gives each path a result.
std::shared_ptr<DispatchOperation> makeOperation(Kind kind, Dispatch& dispatch,
                                                 DispatchOperation::Closure closure) {
    switch (kind) {
    case Kind::ui:
        return std::make_shared<UIOperation>(dispatch, std::move(closure));
    case Kind::utility:
        return std::make_shared<UtilityOperation>(dispatch, std::move(closure));
    case Kind::dispatch:
        break;
    }
    return std::make_shared<DispatchOperation>(dispatch, std::move(closure));
}

} // namespace

// Lets Kind be used as a test data column. The macro specialises a Qt template and so has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Kind)

class tst_Operations final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // CoreOperation
    void dependentsAreListedAndCancelledInOrder_data();
    // Qt Test pairs a slot with the one of the same name ending in _data: that one fills the
    // table, then this one runs once for each row.
    void dependentsAreListedAndCancelledInOrder();
    void flagChangesAreAnnouncedAroundEachWrite_data();
    void flagChangesAreAnnouncedAroundEachWrite();
    void dependenciesDoNotKeepTheirPrerequisitesAlive();

    // DispatchOperation, UIOperation, UtilityOperation
    void closureRunsLaterOnTheOperationsQueue_data();
    void closureRunsLaterOnTheOperationsQueue();
    void cancelledOperationNeverRunsItsClosureNorFinishes_data();
    void cancelledOperationNeverRunsItsClosureNorFinishes();
    void closureThatNeverCompletesHoldsItsDependentsBack();

    // OperationQueue
    void queueStartsOperationsOnAWorkerInDependencyOrder();
    void queueStartsIndependentOperationsWithoutLimit();
    void dependentStartsOnceEveryPrerequisiteHasFinished();
    void prerequisiteGoneUnfinishedHoldsItsDependentBack_data();
    void prerequisiteGoneUnfinishedHoldsItsDependentBack();
    void completionBlockRunsOnceAfterFinishing();
    void operationHandedOverTwiceStartsOnce();
    void suspendedQueueStartsNothingUntilResumed();
    void cancelAllOperationsCancelsEverythingHeld();
    void finishedRunLeavesNothingAlive();
    void operationOutlivingItsQueueAnnouncesToNobody();

    // On real threads
    void closureRunsOnTheRightThreadWhileMainDoesNot_data();
    void closureRunsOnTheRightThreadWhileMainDoesNot();
    void completionBlockRunsOnAWorkerThread();
    void twoChainsRunSideBySide();
    void prerequisitesFinishingTogetherStartTheDependentOnce();
};

// The "recursive" column serves twice: as the expected result of childrenRecursive() and as the
// exact order of cancellations, duplicates included.
void tst_Operations::dependentsAreListedAndCancelledInOrder_data() {
    QTest::addColumn<QStringList>("edges");
    QTest::addColumn<QStringList>("children");
    QTest::addColumn<QStringList>("recursive");

    QTest::addRow("nothing depends on it") << QStringList{} << QStringList{} << QStringList{};
    QTest::addRow("chain") << QStringList{u"B:A"_s, u"C:B"_s} << QStringList{u"B"_s}
                           << QStringList{u"B"_s, u"C"_s};
    // The expected order goes level by level. B and C come first, then B's child D, then C's child
    // E, even though the edge for E was added before the one for D.
    QTest::addRow("first child's descendants before the second's")
        << QStringList{u"B:A"_s, u"C:A"_s, u"E:C"_s, u"D:B"_s} << QStringList{u"B"_s, u"C"_s}
        << QStringList{u"B"_s, u"C"_s, u"D"_s, u"E"_s};
    // D is reached once through B and once through C, and the two visits are not merged.
    QTest::addRow("diamond lists the join twice")
        << QStringList{u"B:A"_s, u"C:A"_s, u"D:B"_s, u"D:C"_s} << QStringList{u"B"_s, u"C"_s}
        << QStringList{u"B"_s, u"C"_s, u"D"_s, u"D"_s};
    // A repeated dependency is not folded into one, so B is expected twice in both lists.
    QTest::addRow("same dependency twice")
        << QStringList{u"B:A"_s, u"B:A"_s} << QStringList{u"B"_s, u"B"_s} << QStringList{u"B"_s, u"B"_s};
    // X and Y are part of the graph and get a delegate too, so an unwanted cancellation of either
    // would be noticed.
    QTest::addRow("unrelated operation untouched")
        << QStringList{u"B:A"_s, u"Y:X"_s} << QStringList{u"B"_s} << QStringList{u"B"_s};
}

void tst_Operations::dependentsAreListedAndCancelledInOrder() {
    QFETCH(QStringList, edges);
    QFETCH(QStringList, children);
    QFETCH(QStringList, recursive);
    Graph graph(edges);
    const auto delegate = std::make_shared<RecordingDelegate>();
    for (const auto& [name, operation] : graph.all())
        operation->setDelegate(delegate);
    const auto root = graph.operation(u"A"_s);

    QCOMPARE(graph.names(root->children()), children);
    QCOMPARE(graph.names(root->childrenRecursive()), recursive);

    // Cancels the dependents without the root, in the same order in which childrenRecursive()
    // lists them.
    root->cancelChildren();
    QStringList cancelled;
    for (const auto& [what, operation] : delegate->events()) {
        QCOMPARE(what, u"didCancel"_s);
        cancelled << graph.name(operation);
    }
    // Duplicates count here as well: in the diamond, D is cancelled twice and its delegate hears
    // didCancel twice.
    QCOMPARE(cancelled, recursive);
    // Checks both directions, that each listed operation is cancelled and that each other one, the
    // root included, is not.
    for (const auto& [name, operation] : graph.all())
        QCOMPARE(operation->isCancelled(), recursive.contains(name));
    QCOMPARE(flags(*root), u"000"_s);
}

void tst_Operations::flagChangesAreAnnouncedAroundEachWrite_data() {
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("delegate");
    QTest::addColumn<QStringList>("announcements");
    QTest::addColumn<QString>("finalFlags");
    QTest::addColumn<bool>("completionKept");

    // Each entry holds the key, the phase and the flag as read inside the observer. A change from
    // 0 to 1 thus reads "will 0" followed by "did 1", which shows that the write lies between the
    // two calls.
    const QStringList started{u"isExecuting will 0"_s, u"isExecuting did 1"_s};
    const QStringList stopped{u"isExecuting will 1"_s, u"isExecuting did 0"_s};
    const QStringList finished{u"isFinished will 0"_s, u"isFinished did 1"_s};
    const QStringList cancelled{u"isCancelled will 0"_s, u"isCancelled did 1"_s};

    QTest::addRow("execute") << QStringList{u"execute"_s} << u"alive"_s << started << u"100"_s << true;
    // Completing lowers isExecuting before it raises isFinished, so no observer sees both set. The
    // completion block is still in place afterwards, for the queue to take.
    QTest::addRow("execute, complete")
        << QStringList{u"execute"_s, u"complete"_s} << u"alive"_s
        << started + stopped + finished + QStringList{u"didComplete"_s} << u"001"_s << true;
    QTest::addRow("complete without a delegate") << QStringList{u"execute"_s, u"complete"_s} << u"none"_s
                                                 << started + stopped + finished << u"001"_s << true;
    QTest::addRow("complete after the delegate is gone")
        << QStringList{u"execute"_s, u"complete"_s} << u"gone"_s << started + stopped + finished << u"001"_s
        << true;
    // Cancelling also ends execution first, but it raises isCancelled and never isFinished, and it
    // drops the completion block.
    QTest::addRow("execute, cancel") << QStringList{u"execute"_s, u"cancel"_s} << u"alive"_s
                                     << started + stopped + cancelled + QStringList{u"didCancel"_s}
                                     << u"010"_s << false;
    // isExecuting is written and announced even though it was already 0, hence "will 0" followed
    // by "did 0".
    QTest::addRow("cancel before starting") << QStringList{u"cancel"_s} << u"alive"_s
                                            << QStringList{u"isExecuting will 0"_s, u"isExecuting did 0"_s} +
                                                   cancelled + QStringList{u"didCancel"_s}
                                            << u"010"_s << false;
}

void tst_Operations::flagChangesAreAnnouncedAroundEachWrite() {
    QFETCH(QStringList, actions);
    QFETCH(QString, delegate);
    QFETCH(QStringList, announcements);
    QFETCH(QString, finalFlags);
    QFETCH(bool, completionKept);

    QStringList log;
    auto recording = std::make_shared<RecordingDelegate>();
    const auto operation = std::make_shared<CoreOperation>();
    if (delegate != u"none"_s)
        operation->setDelegate(recording);
    // Releases the test's only reference to the delegate before any action. The row then checks
    // that completing still changes and announces the flags as usual.
    if (delegate == u"gone"_s)
        recording.reset();
    // A block that does nothing is still non-empty, which is enough for the last check to tell a
    // kept block from a dropped one.
    operation->setCompletionBlock([] {});
    operation->setObserver(
        [&log](CoreOperation& changed, CoreOperation::Key key, CoreOperation::Change change) {
            const bool did = change == CoreOperation::Change::didChange;
            log << u"%1 %2 %3"_s.arg(keyName(key), did ? u"did"_s : u"will"_s).arg(int(flag(changed, key)));
        });

    // Number of delegate events already copied to the log. It carries over between actions, so
    // each action adds just the events it caused.
    std::size_t told = 0;
    for (const QString& action : actions) {
        if (action == u"execute"_s)
            operation->execute();
        else if (action == u"complete"_s)
            operation->complete();
        else
            operation->cancel();
        // What the delegate heard goes into the log right after the announcements of the same call.
        const auto events = recording ? recording->events() : decltype(recording->events()){};
        for (; told < events.size(); ++told) {
            QCOMPARE(events.at(told).second, operation.get());
            log << events.at(told).first;
        }
    }

    QCOMPARE(log, announcements);
    QCOMPARE(flags(*operation), finalFlags);
    // Taking the block also removes it, so this check has to be the last use of it.
    QCOMPARE(bool(operation->takeCompletionBlock()), completionKept);
}

void tst_Operations::dependenciesDoNotKeepTheirPrerequisitesAlive() {
    auto parent = std::make_shared<CoreOperation>();
    const auto child = std::make_shared<CoreOperation>();
    child->addDependency(parent);
    QCOMPARE(child->dependencies().size(), 1u);
    QCOMPARE(child->dependencies().front(), parent);

    // The weak pointer shows whether the dependency itself holds a strong reference. If it did,
    // the reset below would not destroy the parent.
    const std::weak_ptr<CoreOperation> watched = parent;
    parent.reset();
    QVERIFY(watched.expired());
    // A destroyed prerequisite vanishes from the list instead of appearing as a null entry.
    QVERIFY(child->dependencies().empty());
}

void tst_Operations::closureRunsLaterOnTheOperationsQueue_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("queue");

    // The plain operation is given no queue here and is expected to use the utility pool, the same
    // as UtilityOperation.
    QTest::addRow("DispatchOperation") << Kind::dispatch << u"global.utility"_s;
    QTest::addRow("UIOperation") << Kind::ui << u"main"_s;
    QTest::addRow("UtilityOperation") << Kind::utility << u"global.utility"_s;
}

void tst_Operations::closureRunsLaterOnTheOperationsQueue() {
    QFETCH(Kind, kind);
    QFETCH(QString, queue);
    ManualDispatch dispatch;
    QStringList ranOn;
    const DispatchOperation* received = nullptr;
    const auto operation = makeOperation(kind, dispatch, [&](DispatchOperation& self) {
        ranOn << dispatch.currentQueueLabel();
        received = &self;
        self.complete();
    });
    QCOMPARE(operation->dispatchQueue().label(), queue);

    // Started from a worker, as the queue does; main() only submits.
    dispatch.globalQueue(QualityOfService::userInitiated).async([&] {
        operation->main();
        // At this point main() has raised isExecuting and submitted the closure, which must not
        // have run inside the call. A failed check in here leaves only the lambda, so the checks
        // after runUntilIdle() still take place.
        QVERIFY(ranOn.isEmpty());
        QCOMPARE(flags(*operation), u"100"_s);
    });
    dispatch.runUntilIdle();

    // Comparing with a list of one entry checks both the queue and that the closure ran exactly
    // once.
    QCOMPARE(ranOn, QStringList{queue});
    QCOMPARE(received, operation.get());
    QCOMPARE(flags(*operation), u"001"_s);
}

void tst_Operations::cancelledOperationNeverRunsItsClosureNorFinishes_data() {
    QTest::addColumn<bool>("afterMain");

    QTest::addRow("cancelled while waiting in the queue") << false;
    QTest::addRow("cancelled after main, before the closure's turn") << true;
}

void tst_Operations::cancelledOperationNeverRunsItsClosureNorFinishes() {
    QFETCH(bool, afterMain);
    ManualDispatch dispatch;
    OperationQueue queue(dispatch);
    int closureRuns = 0;
    int completionRuns = 0;
    const auto prerequisite = std::make_shared<ProbeOperation>();
    const auto operation = std::make_shared<UtilityOperation>(dispatch, [&](DispatchOperation& self) {
        ++closureRuns;
        self.complete();
    });
    operation->setCompletionBlock([&] { ++completionRuns; });
    if (afterMain) {
        // Calls main() directly, without the operation queue. The closure is already submitted
        // when cancel() arrives, so it must be skipped when its turn comes.
        operation->main();
        operation->cancel();
    } else {
        // The unfinished prerequisite keeps the operation waiting, so it is cancelled before its
        // main() was ever called.
        operation->addDependency(prerequisite);
        queue.addOperations({prerequisite, operation});
        dispatch.runUntilIdle();
        operation->cancel();
        // The queue lets go of a cancelled operation during cancel() itself: no dispatched work
        // runs between the two lines.
        QVERIFY(queue.operations() == std::vector<std::shared_ptr<CoreOperation>>{prerequisite});
        // Finishing the prerequisite would start the operation if the queue still regarded it as
        // waiting.
        prerequisite->complete();
    }
    // Moves the clock far ahead, so that delayed work as well as work already submitted would have
    // had its chance to run.
    dispatch.advance(1h);

    QCOMPARE(closureRuns, 0);
    QCOMPARE(completionRuns, 0);
    QCOMPARE(flags(*operation), u"010"_s);
    QVERIFY(queue.operations().empty());
}

void tst_Operations::closureThatNeverCompletesHoldsItsDependentsBack() {
    ManualDispatch dispatch;
    OperationQueue queue(dispatch);
    QStringList ran;
    const auto forgetful =
        std::make_shared<UtilityOperation>(dispatch, [&](DispatchOperation&) { ran << u"A"_s; });
    const auto dependent = std::make_shared<UtilityOperation>(dispatch, [&](DispatchOperation& self) {
        ran << u"B"_s;
        self.complete();
    });
    dependent->addDependency(forgetful);
    queue.addOperations({forgetful, dependent});
    // A whole day of simulated time shows that no timeout completes the operation on its behalf. A
    // closure has to call complete() on every path, or its dependents wait forever.
    dispatch.advance(24h);

    QCOMPARE(ran, QStringList{u"A"_s});
    QCOMPARE(flags(*forgetful), u"100"_s);
    QCOMPARE(flags(*dependent), u"000"_s);
    // Both stay in the queue, one executing and the other waiting for it.
    QCOMPARE(queue.operations().size(), 2u);
}

void tst_Operations::queueStartsOperationsOnAWorkerInDependencyOrder() {
    ManualDispatch dispatch;
    OperationQueue queue(dispatch);
    QStringList started;
    std::map<QString, std::shared_ptr<DispatchOperation>> operations;
    for (const QString& name : {u"A"_s, u"B"_s, u"C"_s}) {
        // The name is captured by value because the loop variable is gone before the closure runs.
        // The delayed call may refer to self because the map keeps each operation alive until the
        // end of the test.
        operations[name] =
            std::make_shared<UIOperation>(dispatch, [&started, &dispatch, name](DispatchOperation& self) {
                started << name;
                // Completing a while later, from a delayed call on the main queue.
                dispatch.asyncAfter(1s, dispatch.mainQueue(), [&self] { self.complete(); });
            });
    }
    operations[u"B"_s]->addDependency(operations[u"A"_s]);
    operations[u"C"_s]->addDependency(operations[u"B"_s]);
    // Handed over last-first: the order comes from the dependencies alone.
    queue.addOperations({operations[u"C"_s], operations[u"B"_s], operations[u"A"_s]});

    // Runs what is ready without moving the clock, so A's completion, one second away, is still
    // pending.
    dispatch.runUntilIdle();
    QCOMPARE(started, QStringList{u"A"_s});
    // Each second completes one operation and starts the next, whose own delay begins only then: A
    // ends and B starts at 1 s, B ends and C starts at 2 s, and C ends at 3 s.
    dispatch.advance(1s);
    QCOMPARE(started, (QStringList{u"A"_s, u"B"_s}));
    dispatch.advance(1s);
    QCOMPARE(started, (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    QCOMPARE(queue.operations().size(), 1u);
    dispatch.advance(1s);
    QVERIFY(queue.operations().empty());

    // main() itself ran on the worker pool, never on the main queue.
    QStringList mainRanOn;
    // A probe is used because its callback runs inside main(), whereas the closures above run on
    // the operation's own queue.
    const auto probe = std::make_shared<ProbeOperation>([&] {
        mainRanOn << dispatch.currentQueueLabel()
                  << (dispatch.isMainThread() ? u"main thread"_s : u"worker"_s);
    });
    queue.addOperations({probe});
    dispatch.runUntilIdle();
    QCOMPARE(mainRanOn, (QStringList{u"global.userInitiated"_s, u"worker"_s}));
}

void tst_Operations::queueStartsIndependentOperationsWithoutLimit() {
    ManualDispatch dispatch;
    OperationQueue queue(dispatch);
    std::vector<std::shared_ptr<CoreOperation>> operations;
    // None of these completes by itself, so any limit below 64 would leave some of them not
    // executing.
    for (int i = 0; i < 64; ++i)
        operations.push_back(std::make_shared<ProbeOperation>());
    queue.addOperations(operations);
    dispatch.runUntilIdle();

    for (const auto& operation : operations)
        QVERIFY(operation->isExecuting());
    QCOMPARE(queue.operations().size(), operations.size());
    // Completion removes an operation from the queue at once. The dispatcher is not run before the
    // queue is expected to be empty.
    for (const auto& operation : operations)
        operation->complete();
    QVERIFY(queue.operations().empty());
}

void tst_Operations::dependentStartsOnceEveryPrerequisiteHasFinished() {
    ManualDispatch dispatch;
    OperationQueue queue(dispatch);
    // Held by pointer so that the test can drop the graph's references halfway through. C and D
    // are kept by strong pointers of their own, B only by a weak one.
    auto graph = std::make_unique<Graph>(QStringList{u"B:A"_s, u"C:A"_s, u"D:B"_s, u"D:C"_s});
    const auto d = graph->operation(u"D"_s);
    const auto c = graph->operation(u"C"_s);
    std::weak_ptr<CoreOperation> b = graph->operation(u"B"_s);
    queue.addOperations({graph->operation(u"D"_s), graph->operation(u"C"_s), graph->operation(u"B"_s),
                         graph->operation(u"A"_s)});
    dispatch.runUntilIdle();
    QVERIFY(c->starts() == 0 && d->starts() == 0);

    graph->operation(u"A"_s)->complete();
    dispatch.runUntilIdle();
    QCOMPARE(c->starts(), 1);
    QCOMPARE(b.lock()->isExecuting(), true);
    // D now has one finished and one running prerequisite, so it must go on waiting.
    b.lock()->complete();
    dispatch.runUntilIdle();
    QCOMPARE(d->starts(), 0);

    // Once finished and released by everyone, B no longer exists; it must not hold D back.
    graph.reset();
    // Expiry also proves that the queue released B once it had finished, since the graph's
    // reference was the last one held by the test.
    QVERIFY(b.expired());
    QCOMPARE(d->starts(), 0);
    // C is the last unfinished prerequisite. D can start only if the queue remembers that the
    // vanished B had finished, which sets this case apart from a prerequisite that disappears
    // unfinished.
    c->complete();
    dispatch.runUntilIdle();
    QCOMPARE(d->starts(), 1);
    QCOMPARE(c->starts(), 1);
}

void tst_Operations::prerequisiteGoneUnfinishedHoldsItsDependentBack_data() {
    QTest::addColumn<QString>("prerequisite");

    QTest::addRow("cancelled alone, dropped by the queue") << u"cancelled"_s;
    QTest::addRow("never handed over") << u"not queued"_s;
}

void tst_Operations::prerequisiteGoneUnfinishedHoldsItsDependentBack() {
    QFETCH(QString, prerequisite);
    ManualDispatch dispatch;
    OperationQueue queue(dispatch);
    auto parent = std::make_shared<ProbeOperation>();
    const auto dependent = std::make_shared<ProbeOperation>();
    const auto other = std::make_shared<ProbeOperation>();
    dependent->addDependency(parent);
    if (prerequisite == u"cancelled"_s) {
        // The parent is started and then cancelled, after which the queue lets go of it. In the
        // other branch the queue never sees the parent at all. Either way it is destroyed without
        // having finished.
        queue.addOperations({parent, dependent});
        dispatch.runUntilIdle();
        QCOMPARE(parent->starts(), 1);
        // Without cancelChildren(): nothing but the missing prerequisite holds the dependent back.
        parent->cancel();
    } else {
        queue.addOperations({dependent});
    }
    const std::weak_ptr<CoreOperation> watched = parent;
    parent.reset();
    // Makes sure that the parent is really gone, so the rest of the test deals with a missing
    // prerequisite and not with one that is merely idle.
    QVERIFY(watched.expired());

    // Work that comes and goes makes the queue look at its operations again.
    queue.addOperations({other});
    dispatch.runUntilIdle();
    other->complete();
    dispatch.advance(1h);

    QCOMPARE(dependent->starts(), 0);
    QCOMPARE(flags(*dependent), u"000"_s);
    // The dependent stays held without ever starting. Cancelling an operation does not release
    // those waiting for it; callers that want them gone have to cancel them too, for example with
    // cancelChildren().
    QVERIFY(queue.operations() == std::vector<std::shared_ptr<CoreOperation>>{dependent});
}

void tst_Operations::completionBlockRunsOnceAfterFinishing() {
    ManualDispatch dispatch;
    OperationQueue queue(dispatch);
    const auto operation = std::make_shared<ProbeOperation>();
    QStringList runs;
    operation->setCompletionBlock([&] {
        runs << u"%1 finished=%2"_s.arg(dispatch.currentQueueLabel()).arg(int(operation->isFinished()));
    });
    queue.addOperations({operation});
    // The operation is executing by now, so this shows that starting it does not trigger the
    // block.
    dispatch.advance(1min);
    QVERIFY(runs.isEmpty());

    operation->complete();
    QVERIFY2(runs.isEmpty(), "runs on the worker queue, not inside complete()");
    dispatch.runUntilIdle();
    // complete() is not guarded against a second call; the callback still runs once.
    operation->complete();
    dispatch.runUntilIdle();
    // The block runs on the same pool as main() and finds isFinished already set.
    QCOMPARE(runs, QStringList{u"global.userInitiated finished=1"_s});
    // The queue took the block out in order to run it, so the second complete() had nothing left
    // to run.
    QVERIFY(!operation->takeCompletionBlock());
}

void tst_Operations::operationHandedOverTwiceStartsOnce() {
    ManualDispatch dispatch;
    OperationQueue queue(dispatch);
    const auto prerequisite = std::make_shared<ProbeOperation>();
    const auto operation = std::make_shared<ProbeOperation>();
    operation->addDependency(prerequisite);
    // The operation appears twice in this batch and again in the next one, yet the queue holds two
    // entries: the operation and its prerequisite.
    queue.addOperations({operation, prerequisite, operation});
    queue.addOperations({operation});
    QCOMPARE(queue.operations().size(), 2u);

    // Completes the prerequisite before the dispatcher has run at all, so it is finished before
    // its start gets a turn, and its main() is expected to be skipped.
    prerequisite->complete();
    // Hands the operation over again at the moment it has become ready but has not started. The
    // repetition further down does the same while it is executing.
    queue.addOperations({operation});
    dispatch.runUntilIdle();
    queue.addOperations({operation});
    dispatch.runUntilIdle();

    QCOMPARE(prerequisite->starts(), 0);
    QCOMPARE(operation->starts(), 1);
    // Still held because a probe does not complete by itself; the repeated hand-overs left a
    // single entry.
    QVERIFY(queue.operations() == std::vector<std::shared_ptr<CoreOperation>>{operation});
}

void tst_Operations::suspendedQueueStartsNothingUntilResumed() {
    ManualDispatch dispatch;
    OperationQueue queue(dispatch);
    const auto first = std::make_shared<ProbeOperation>();
    const auto second = std::make_shared<ProbeOperation>();
    second->addDependency(first);

    queue.setSuspended(true);
    QVERIFY(queue.isSuspended());
    queue.addOperations({first, second});
    dispatch.advance(1min);
    QCOMPARE(first->starts(), 0);

    queue.setSuspended(false);
    QVERIFY(!queue.isSuspended());
    dispatch.runUntilIdle();
    QCOMPARE(first->starts(), 1);

    // Suspending does not affect the first operation, which is already running. What must wait is
    // the start that its completion would otherwise cause.
    queue.setSuspended(true);
    first->complete();
    dispatch.advance(1min);
    QCOMPARE(second->starts(), 0);
    // Resuming has to look at the waiting operations again, because the completion that made the
    // second one ready happened during the suspension.
    queue.setSuspended(false);
    dispatch.runUntilIdle();
    QCOMPARE(second->starts(), 1);
}

void tst_Operations::cancelAllOperationsCancelsEverythingHeld() {
    ManualDispatch dispatch;
    OperationQueue queue(dispatch);
    int closureRuns = 0;
    const auto running = std::make_shared<ProbeOperation>();
    const auto waiting = std::make_shared<UtilityOperation>(dispatch, [&](DispatchOperation& self) {
        ++closureRuns;
        self.complete();
    });
    const auto independent = std::make_shared<ProbeOperation>();
    waiting->addDependency(running);
    queue.addOperations({running, waiting});
    dispatch.runUntilIdle();
    // Suspended so that the third operation, which depends on nothing, is held without being
    // started. Cancellation then meets all three situations: running, waiting for a prerequisite,
    // and ready but suspended.
    queue.setSuspended(true);
    queue.addOperations({independent});

    queue.cancelAllOperations();
    QVERIFY(queue.operations().empty());
    // Resumed after the cancel, so that suspension cannot be the reason why nothing starts.
    queue.setSuspended(false);
    // Work that ends after the cancel does not release what was cancelled with it.
    running->complete();
    dispatch.advance(1h);

    QVERIFY(running->isCancelled() && waiting->isCancelled() && independent->isCancelled());
    QCOMPARE(closureRuns, 0);
    QCOMPARE(independent->starts(), 0);
}

void tst_Operations::finishedRunLeavesNothingAlive() {
    ManualDispatch dispatch;
    OperationQueue queue(dispatch);
    std::vector<std::weak_ptr<CoreOperation>> watched;
    {
        // The inner scope ends the test's strong references right after the hand-over. From then
        // on the queue and pending work have to keep the chain alive until it has run.
        std::vector<std::shared_ptr<CoreOperation>> chain;
        for (int i = 0; i < 4; ++i) {
            chain.push_back(std::make_shared<UtilityOperation>(
                dispatch, [](DispatchOperation& self) { self.complete(); }));
            // Gives each operation a block, so the check also covers references that might be left
            // behind by running it.
            chain.back()->setCompletionBlock([] {});
            if (i > 0)
                chain.back()->addDependency(chain.at(i - 1));
            watched.push_back(chain.back());
        }
        queue.addOperations(chain);
    }
    dispatch.runUntilIdle();

    QVERIFY(queue.operations().empty());
    for (const auto& operation : watched)
        QVERIFY(operation.expired());
}

void tst_Operations::operationOutlivingItsQueueAnnouncesToNobody() {
    ManualDispatch dispatch;
    auto queue = std::make_unique<OperationQueue>(dispatch);
    const auto operation = std::make_shared<ProbeOperation>();
    int completionRuns = 0;
    operation->setCompletionBlock([&] { ++completionRuns; });
    queue->addOperations({operation});
    dispatch.runUntilIdle();
    // Destroys the queue while the operation is still executing, so the completion below must not
    // reach into the destroyed queue.
    queue.reset();

    operation->complete();
    dispatch.runUntilIdle();
    QCOMPARE(flags(*operation), u"001"_s);
    // Running the block is the queue's task. Without the queue the operation still becomes
    // finished, but its block is not run.
    QCOMPARE(completionRuns, 0);
}

void tst_Operations::closureRunsOnTheRightThreadWhileMainDoesNot_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("onMainThread");

    QTest::addRow("UIOperation") << Kind::ui << true;
    QTest::addRow("UtilityOperation") << Kind::utility << false;
}

void tst_Operations::closureRunsOnTheRightThreadWhileMainDoesNot() {
    QFETCH(Kind, kind);
    QFETCH(bool, onMainThread);
    // The order of declaration matters: the recorder refers to this dispatcher and the queue to
    // the recorder, so they have to be destroyed in reverse.
    QtDispatch qtDispatch;
    SubmitterRecordingDispatch dispatch(qtDispatch);
    OperationQueue queue(dispatch);
    std::atomic<QThread*> closureThread = nullptr;
    const auto operation = makeOperation(kind, dispatch, [&](DispatchOperation& self) {
        // Stored before complete(), so the value is in place once the test sees the operation
        // finished.
        closureThread = QThread::currentThread();
        self.complete();
    });
    queue.addOperations({operation});
    // Unlike waitUntil(), this macro processes events while it waits, which the UIOperation needs
    // for its closure to run on this thread.
    QTRY_VERIFY_WITH_TIMEOUT(operation->isFinished(), generousTimeout);

    const SubmitterRecordingQueue& used =
        onMainThread ? dispatch.recordingMain() : dispatch.recordingUtility();
    // Checked first because a null submitter would also differ from the current thread and pass
    // the next check.
    QVERIFY(used.submitter() != nullptr);
    QVERIFY2(used.submitter() != QThread::currentThread(), "main() ran on the main thread");
    // One comparison covers both rows: the closure must be on this thread for a UIOperation and on
    // another one for a UtilityOperation.
    QCOMPARE(closureThread.load() == QThread::currentThread(), onMainThread);
}

void tst_Operations::completionBlockRunsOnAWorkerThread() {
    QtDispatch dispatch;
    OperationQueue queue(dispatch);
    std::atomic<QThread*> completionThread = nullptr;
    std::atomic<bool> finishedFirst = false;
    // Completed on the main thread; its completion block must still leave it.
    const auto operation =
        std::make_shared<UIOperation>(dispatch, [](DispatchOperation& self) { self.complete(); });
    operation->setCompletionBlock([&] {
        // Stored before the thread pointer, because the test waits for that pointer and then reads
        // this flag.
        finishedFirst = operation->isFinished();
        completionThread = QThread::currentThread();
    });
    queue.addOperations({operation});
    QTRY_VERIFY_WITH_TIMEOUT(completionThread.load() != nullptr, generousTimeout);
    QVERIFY(completionThread.load() != QThread::currentThread());
    QVERIFY(finishedFirst);
}

void tst_Operations::twoChainsRunSideBySide() {
    QtDispatch dispatch;
    OperationQueue queue(dispatch);
    QSemaphore firstStarted;
    QSemaphore secondStarted;
    std::atomic<int> sawOther = 0;
    std::atomic<int> tailsDone = 0;
    const auto head = [&](QSemaphore& mine, QSemaphore& other) {
        // The closure runs after this helper has returned, so it copies pointers to the semaphores
        // and the counter, which live in the test function, and keeps nothing from the helper's
        // own frame.
        return std::make_shared<UtilityOperation>(
            dispatch, [mine = &mine, other = &other, sawOther = &sawOther](DispatchOperation& self) {
                // Each head waits for the other chain's head: run one at a time, both would time out.
                mine->release();
                // Both waits succeed only when the two heads overlap. Run one after the other, the
                // first would time out and the second would find a permit already there, leaving
                // the counter at 1 instead of 2.
                if (other->tryAcquire(1, generousTimeout))
                    ++*sawOther;
                self.complete();
            });
    };
    const auto tail = [&] {
        return std::make_shared<UIOperation>(dispatch, [tailsDone = &tailsDone](DispatchOperation& self) {
            ++*tailsDone;
            self.complete();
        });
    };
    // The semaphores are passed crosswise, so each head signals its own and waits for the other's.
    const auto firstHead = head(firstStarted, secondStarted);
    const auto secondHead = head(secondStarted, firstStarted);
    const auto firstTail = tail();
    const auto secondTail = tail();
    firstTail->addDependency(firstHead);
    secondTail->addDependency(secondHead);
    queue.addOperations({firstHead, firstTail, secondHead, secondTail});

    // Allows twice the usual time because a head may use up one full timeout before its tail can
    // start.
    QTRY_COMPARE_WITH_TIMEOUT(tailsDone.load(), 2, 2 * generousTimeout);
    QCOMPARE(sawOther.load(), 2);
    // The tails count themselves before they complete, so reaching 2 does not yet mean that the
    // queue has released them.
    QTRY_VERIFY_WITH_TIMEOUT(queue.operations().empty(), generousTimeout);
}

void tst_Operations::prerequisitesFinishingTogetherStartTheDependentOnce() {
    QtDispatch dispatch;
    OperationQueue queue(dispatch);
    // Whether the two completions really collide depends on the scheduler, so the race is repeated
    // to give it many chances.
    constexpr int rounds = 200;
    std::vector<std::shared_ptr<ProbeOperation>> dependents;
    for (int round = 0; round < rounds; ++round) {
        const auto left = std::make_shared<ProbeOperation>();
        const auto right = std::make_shared<ProbeOperation>();
        const auto dependent = std::make_shared<ProbeOperation>();
        dependent->addDependency(left);
        dependent->addDependency(right);
        dependents.push_back(dependent);
        queue.addOperations({left, right, dependent});
        // Both must be executing first, so that the completions below follow the start instead of
        // overtaking it. Pool threads do this work, so no event loop is needed.
        QVERIFY(waitUntil([&] { return left->isExecuting() && right->isExecuting(); }));

        // Holds each thread until the other has arrived, so that the two complete() calls happen
        // as close together as possible.
        std::latch go(2);
        std::thread first([&] {
            go.arrive_and_wait();
            left->complete();
        });
        std::thread second([&] {
            go.arrive_and_wait();
            right->complete();
        });
        // Both threads use the latch and the operations of this round by reference, so they must
        // end before the round does.
        first.join();
        second.join();
    }
    // Waits for at least one start, not exactly one, so that a dependent started twice gets past
    // this point and is caught by the exact comparison at the end.
    QVERIFY(waitUntil([&] {
        return std::ranges::all_of(dependents,
                                   [](const auto& dependent) { return dependent->starts() >= 1; });
    }));
    // A second start would have been submitted by now; give it time to show.
    QTest::qWait(200);
    for (const auto& dependent : dependents)
        QCOMPARE(dependent->starts(), 1);
}

// Creates a QCoreApplication, which gives the tests on QtDispatch a main thread and event
// processing without needing a display.
QTEST_GUILESS_MAIN(tst_Operations)
#include "tst_Operations.moc"
