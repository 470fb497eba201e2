/*
 * Drives OperationController over an OperationQueue with a dispatch stepped by hand, and checks
 * which operations it lists, which it hands to the queue and when its completion runs. Small step
 * operations log their names when their closures run, so the log shows what ran and in which
 * order, and delays elapse only when a test advances the dispatch. Runs of dependent steps are
 * followed to completion, to failure and to cancellation. Cancel calls that could block are made
 * on a second thread with a real time limit.
 */
#include "core/controllers/OperationController.h"
#include "support/ManualDispatch.h"

#include <QTest>
#include <condition_variable>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace quillory;
using namespace quillory::test;

namespace {

using Operations = std::vector<std::shared_ptr<CoreOperation>>;

// A step of a run that notes its name when its closure runs and completes after `duration` (never, if
// negative).
std::shared_ptr<DispatchOperation> step(ManualDispatch& dispatch, QStringList& log, const QString& name,
                                        std::chrono::milliseconds duration = 0ms) {
    // The closures hold the dispatch, the log and the operation by reference. A test must
    // therefore keep the returned pointer until any delayed completion has fired.
    return std::make_shared<DispatchOperation>(
        dispatch, [&dispatch, &log, name, duration](DispatchOperation& self) {
            // Logged before complete(), so a dependent released by the completion cannot get its
            // name in first. With 0ms the step completes inside its own closure, with 2s on the
            // main queue two seconds later; with -1ms it stays open until the test completes or
            // cancels it.
            log << name;
            if (duration == 0ms)
                self.complete();
            else if (duration > 0ms)
                dispatch.asyncAfter(duration, dispatch.mainQueue(), [&self] { self.complete(); });
        });
}

// Cancels itself and everything after it, as a quit that failed does.
std::shared_ptr<DispatchOperation> failingStep(ManualDispatch& dispatch, QStringList& log,
                                               const QString& name) {
    // Never calls complete(): the step ends by cancellation, its dependents first and itself last.
    return std::make_shared<DispatchOperation>(dispatch, [&log, name](DispatchOperation& self) {
        log << name;
        self.cancelChildren();
        self.cancel();
    });
}

// Lets its cancellation run more code, to try the controller from inside a cancel.
class HookedOperation final : public DispatchOperation {
public:
    // The empty closure never completes, so once started the operation keeps executing until
    // something cancels it.
    explicit HookedOperation(Dispatch& dispatch) : DispatchOperation(dispatch, [](DispatchOperation&) {}) {}
    void cancel() override {
        // The base class cancels first, so the hook runs with that work done but still inside the
        // outer cancel call, along with any lock its caller holds.
        DispatchOperation::cancel();
        // Calling an empty std::function throws, and an operation may be used without a hook.
        if (onCancel)
            onCancel();
    }
    std::function<void()> onCancel;
};

// Runs `body` on another thread and aborts the test program when it does not return: a deadlock must fail,
// not hang.
void finishesWithoutDeadlock(const std::function<void()>& body) {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    // The worker uses the locals above by reference. They outlive it because this function either
    // joins it or ends the process.
    std::thread worker([&] {
        body();
        // Setting the flag under the mutex keeps the wake-up from falling between the waiter's
        // test of the flag and its going to sleep.
        const std::lock_guard lock(mutex);
        finished = true;
        done.notify_all();
    });
    std::unique_lock lock(mutex);
    // The predicate filters out spurious wake-ups, and also covers a body that finished before the
    // wait began. These are 20 real seconds, unrelated to the time of a ManualDispatch.
    if (!done.wait_for(lock, 20s, [&] { return finished; }))
        qFatal("deadlock: the call did not return");
    lock.unlock();
    worker.join();
}

class Fixture final {
public:
    Fixture() : m_controller(std::make_unique<OperationQueue>(m_dispatch), m_dispatch) {}

    // The queue was moved into the controller, so tests reach it through its owner.
    OperationQueue& queue() { return m_controller.operationQueue(); }

    // Declared first because members are initialised in this order and the controller and its
    // queue are built with the dispatch. On destruction the controller goes first, while dispatch
    // and log still exist.
    ManualDispatch m_dispatch;
    QStringList m_log;
    OperationController m_controller;
};

} // namespace

class tst_OperationController final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void executeWithNothingAddedRunsCompletionOnTheMainQueueAfterCurrentWork();
    void addKeepsOneEntryPerOperationAndForgetsCompletedOnes();
    void executeListHandsOverOnlyIdleOperationsInOrder_data();
    void executeListHandsOverOnlyIdleOperationsInOrder();
    void completedRunLeavesNoOperations();
    void selfCancellingFirstStepLeavesNothingLive();
    void cancelAllOperations_data();
    void cancelAllOperations();
    void cancelAllOperationsFromInsideACancelReturns();
    void operationCompletingAfterTheControllerIsGoneTellsNobody();
};

void tst_OperationController::executeWithNothingAddedRunsCompletionOnTheMainQueueAfterCurrentWork() {
    Fixture fixture;
    // Calling execute() from within a main queue task makes the order visible: a completion called
    // in place would log before the rest of the task.
    fixture.m_dispatch.mainQueue().async([&] {
        fixture.m_controller.execute(
            [&] { fixture.m_log << u"completion on "_s + fixture.m_dispatch.currentQueueLabel(); });
        fixture.m_log << u"rest of the current task"_s;
    });
    fixture.m_dispatch.runUntilIdle();

    QCOMPARE(fixture.m_log, (QStringList{u"rest of the current task"_s, u"completion on main"_s}));
    QVERIFY(!fixture.m_controller.isExecuting());
}

void tst_OperationController::addKeepsOneEntryPerOperationAndForgetsCompletedOnes() {
    Fixture fixture;
    const auto a = step(fixture.m_dispatch, fixture.m_log, u"a"_s, -1ms);
    const auto b = step(fixture.m_dispatch, fixture.m_log, u"b"_s, -1ms);
    const auto c = step(fixture.m_dispatch, fixture.m_log, u"c"_s, -1ms);
    // Repeats neither add an entry nor move one: (a, b), then (a), then (b, a, c) leave a, b, c.
    fixture.m_controller.add(a, b).add(a);
    fixture.m_controller.add(b, a, c);
    QVERIFY(fixture.m_controller.operations() == (Operations{a, b, c}));
    // add() only lists operations; the queue gets none of them before execute().
    QVERIFY(fixture.queue().operations().empty());

    // add() made the controller their delegate: completing and cancelling take them off the list.
    b->complete();
    QVERIFY(fixture.m_controller.operations() == (Operations{a, c}));
    a->cancel();
    QVERIFY(fixture.m_controller.operations() == (Operations{c}));
}

void tst_OperationController::executeListHandsOverOnlyIdleOperationsInOrder_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("handedOver");

    QTest::addRow("idle") << u"idle"_s << true;
    QTest::addRow("executing") << u"executing"_s << false;
    QTest::addRow("finished") << u"finished"_s << false;
    QTest::addRow("cancelled") << u"cancelled"_s << false;
    QTest::addRow("cancelled while executing") << u"executing, cancelled"_s << false;
}

void tst_OperationController::executeListHandsOverOnlyIdleOperationsInOrder() {
    QFETCH(QString, state);
    QFETCH(bool, handedOver);
    Fixture fixture;
    const auto first = step(fixture.m_dispatch, fixture.m_log, u"first"_s, -1ms);
    const auto middle = step(fixture.m_dispatch, fixture.m_log, u"middle"_s, -1ms);
    const auto last = step(fixture.m_dispatch, fixture.m_log, u"last"_s, -1ms);
    // Testing with contains() lets one string name several steps: "executing, cancelled" calls
    // execute() and then cancel(), while "idle" matches nothing and leaves the operation
    // untouched.
    if (state.contains(u"executing"_s))
        middle->execute();
    if (state.contains(u"finished"_s))
        middle->complete();
    if (state.contains(u"cancelled"_s))
        middle->cancel();

    // The list reverses the order of creation, so a queue sorted by creation would be noticed.
    // These operations were never passed to add().
    fixture.m_controller.execute(Operations{last, middle, first});
    const Operations expected = handedOver ? Operations{last, middle, first} : Operations{last, first};
    QVERIFY(fixture.queue().operations() == expected);
    fixture.m_dispatch.runUntilIdle();
    QCOMPARE(fixture.m_log, handedOver ? (QStringList{u"last"_s, u"middle"_s, u"first"_s})
                                       : (QStringList{u"last"_s, u"first"_s}));
}

void tst_OperationController::completedRunLeavesNoOperations() {
    Fixture fixture;
    const auto quit = step(fixture.m_dispatch, fixture.m_log, u"quit"_s, 2s);
    const auto replace = step(fixture.m_dispatch, fixture.m_log, u"replace"_s);
    const auto relaunch = step(fixture.m_dispatch, fixture.m_log, u"relaunch"_s, 1s);
    replace->addDependency(quit);
    relaunch->addDependency(replace);
    fixture.m_controller.add(quit, replace, relaunch);
    int completions = 0;
    fixture.m_controller.execute([&] { ++completions; });

    // quit ends at 2s, replace completes at once, and relaunch runs from 2s to 3s. At 2999ms only
    // relaunch is left, and one more millisecond ends the run.
    fixture.m_dispatch.advance(2999ms);
    QVERIFY(fixture.m_controller.isExecuting());
    QVERIFY(fixture.m_controller.operations() == (Operations{relaunch}));
    QCOMPARE(completions, 0);
    fixture.m_dispatch.advance(1ms);

    QCOMPARE(fixture.m_log, (QStringList{u"quit"_s, u"replace"_s, u"relaunch"_s}));
    // A counter, not a flag, so a completion called twice would fail here.
    QCOMPARE(completions, 1);
    QVERIFY(fixture.m_controller.operations().empty());
    QVERIFY(!fixture.m_controller.isExecuting());
    QVERIFY(fixture.queue().operations().empty());
}

void tst_OperationController::selfCancellingFirstStepLeavesNothingLive() {
    Fixture fixture;
    const auto quit = failingStep(fixture.m_dispatch, fixture.m_log, u"quit"_s);
    const auto replace = step(fixture.m_dispatch, fixture.m_log, u"replace"_s);
    const auto relaunch = step(fixture.m_dispatch, fixture.m_log, u"relaunch"_s);
    replace->addDependency(quit);
    relaunch->addDependency(replace);
    fixture.m_controller.add(quit, replace, relaunch);
    fixture.m_controller.execute();
    // An hour is far beyond any delay used here, so a step wrongly left alive would have run and
    // logged its name.
    fixture.m_dispatch.advance(1h);

    QCOMPARE(fixture.m_log, QStringList{u"quit"_s});
    QVERIFY(quit->isCancelled() && replace->isCancelled() && relaunch->isCancelled());
    QVERIFY(fixture.m_controller.operations().empty());
    QVERIFY(!fixture.m_controller.isExecuting());
}

void tst_OperationController::cancelAllOperations_data() {
    // Doubles as the expected outcome: listed operations get cancelled, while those known only to
    // the queue are left alone.
    QTest::addColumn<bool>("listed");

    QTest::addRow("controller lists the operations") << true;
    QTest::addRow("list emptied by a finished run, queue holds operations") << false;
}

void tst_OperationController::cancelAllOperations() {
    QFETCH(bool, listed);
    Fixture fixture;
    const auto running = step(fixture.m_dispatch, fixture.m_log, u"running"_s, -1ms);
    const auto waiting = step(fixture.m_dispatch, fixture.m_log, u"waiting"_s);
    waiting->addDependency(running);
    if (listed) {
        fixture.m_controller.add(running, waiting);
        fixture.m_controller.execute();
    } else {
        // A run of the controller's own has come and gone, so its list is empty again...
        const auto finished = step(fixture.m_dispatch, fixture.m_log, u"finished"_s);
        fixture.m_controller.add(finished);
        fixture.m_controller.execute();
        fixture.m_dispatch.runUntilIdle();
        QVERIFY(finished->isFinished());
        QVERIFY(fixture.m_controller.operations().empty());
        // ...while the queue holds work that was handed to it directly.
        fixture.queue().addOperations({running, waiting});
    }
    fixture.m_dispatch.runUntilIdle();
    QVERIFY(fixture.m_controller.isExecuting());

    // The dispatch stands still while the worker runs, so the call has to return without waiting
    // for a queued task.
    finishesWithoutDeadlock([&] { fixture.m_controller.cancelAllOperations(); });

    QCOMPARE(running->isCancelled(), listed);
    QCOMPARE(waiting->isCancelled(), listed);
    // In the unlisted case this stays true although the controller's list is empty, so the answer
    // must follow the queue's work and not the list.
    QCOMPARE(fixture.m_controller.isExecuting(), !listed);
    QVERIFY(fixture.m_controller.operations().empty());
    QVERIFY(!fixture.queue().isSuspended());

    // The queue was resumed, and what was not cancelled carries on: the dependent starts once its
    // prerequisite completes, and later work still runs.
    running->complete();
    const auto later = step(fixture.m_dispatch, fixture.m_log, u"later"_s);
    // Listed here and then passed to execute() as well, yet it must run only once.
    fixture.m_controller.add(later);
    fixture.m_controller.execute(Operations{later});
    fixture.m_dispatch.runUntilIdle();
    // When listed, running was already cancelled before complete() was called on it, and that must
    // not release waiting. Otherwise the completion does release waiting, which logs before later.
    QCOMPARE(fixture.m_log, listed ? (QStringList{u"running"_s, u"later"_s})
                                   : (QStringList{u"finished"_s, u"running"_s, u"waiting"_s, u"later"_s}));
    QCOMPARE(waiting->isFinished(), !listed);
}

void tst_OperationController::cancelAllOperationsFromInsideACancelReturns() {
    Fixture fixture;
    const auto first = std::make_shared<HookedOperation>(fixture.m_dispatch);
    const auto second = std::make_shared<HookedOperation>(fixture.m_dispatch);
    const auto third = std::make_shared<HookedOperation>(fixture.m_dispatch);
    second->addDependency(first);
    third->addDependency(second);
    int hookCalls = 0;
    const auto cancelEverything = [&] {
        ++hookCalls;
        fixture.m_controller.cancelAllOperations();
    };
    // Only second and third get a hook; first is where the cancelling starts.
    second->onCancel = cancelEverything;
    third->onCancel = cancelEverything;
    // Listed last-first, so that third's cancel comes while first is still listed.
    fixture.m_controller.add(third, second, first);
    fixture.m_controller.execute();
    // Starts first, which stays open, while second and third wait on their dependencies.
    fixture.m_dispatch.runUntilIdle();

    // first's lock is held while second's cancel cancels everything again, whose cancel tries once more.
    finishesWithoutDeadlock([&] { first->cancelChildren(); });

    QVERIFY(first->isCancelled() && second->isCancelled() && third->isCancelled());
    // One call comes from second's cancel and at least one from third's. The exact number is left
    // open because the hook runs again on each repeated cancel.
    QVERIFY(hookCalls >= 2);
    QVERIFY(fixture.m_controller.operations().empty());
    QVERIFY(!fixture.m_controller.isExecuting());
    QVERIFY(!fixture.queue().isSuspended());
}

void tst_OperationController::operationCompletingAfterTheControllerIsGoneTellsNobody() {
    ManualDispatch dispatch;
    QStringList log;
    const auto operation = step(dispatch, log, u"slow"_s, 5s);
    {
        // The inner scope destroys the controller together with the queue it owns, while the
        // test's own pointer keeps the operation alive.
        OperationController controller(std::make_unique<OperationQueue>(dispatch), dispatch);
        controller.add(operation);
        controller.execute();
        // Starts the operation and schedules its completion 5s ahead; running until idle does not
        // reach that point.
        dispatch.runUntilIdle();
        QVERIFY(controller.isExecuting());
    }
    // The delayed completion fires now, with the controller gone. The operation must still finish,
    // without calling a delegate that no longer exists.
    dispatch.advance(5s);
    QVERIFY(operation->isFinished());
    QCOMPARE(log, QStringList{u"slow"_s});
}

QTEST_GUILESS_MAIN(tst_OperationController)
#include "tst_OperationController.moc"
