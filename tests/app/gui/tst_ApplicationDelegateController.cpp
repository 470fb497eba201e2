// The launch coordinator: the first start, the start with a destination, reopening the window and moving to
// another destination while the program runs.
#include "ProgramServices.h"
#include "app/composition/DependencyContainer.h"
#include "app/gui/ApplicationDelegateController.h"
#include "core/controllers/ApplicationController.h"
#include "core/controllers/ApplicationControllerDelegate.h"
#include "core/controllers/BackupController.h"
#include "core/controllers/MachineController.h"
#include "core/controllers/SyncController.h"
#include "core/platform/PlistUserDefaults.h"
#include "gui/features/detail/DetailFeatureViewController.h"
#include "gui/features/firstlaunch/DestinationViewController.h"
#include "gui/features/firstlaunch/FirstLaunchViewController.h"
#include "gui/features/firstlaunch/WelcomeWindow.h"
#include "gui/features/list/ListFeatureViewController.h"
#include "gui/views/collection/CollectionView.h"
#include "gui/views/window/MainWindow.h"
#include "gui/views/window/WindowController.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

// Counts the catalogues delivered and hands each on to the coordinator's routing as before.
class CountingCatalogue final : public ApplicationControllerDelegate {
public:
    // m_forward takes the present delegate before setDelegate() replaces it; the other way round
    // this object would forward to itself without end.
    explicit CountingCatalogue(ApplicationController& controller)
        : m_controller(controller), m_forward(controller.delegate()) {
        controller.setDelegate(this);
    }
    // Puts the earlier delegate back, so the controller must still exist here. Declaring the
    // counter after the coordinator ensures that, as locals are destroyed in reverse order.
    ~CountingCatalogue() override { m_controller.setDelegate(m_forward); }
    Q_DISABLE_COPY_MOVE(CountingCatalogue)

    void didLoadApplications(const QList<Application>& applications) override {
        // Counted before forwarding, so a delivery counts even when there was no earlier delegate
        // to hand it to.
        ++m_loads;
        if (m_forward)
            m_forward->didLoadApplications(applications);
    }

    int m_loads = 0;

private:
    ApplicationController& m_controller;
    ApplicationControllerDelegate* m_forward;
};

QList<QWidget*> visibleWindows() {
    QList<QWidget*> visible;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            visible.append(widget);
    return visible;
}

} // namespace

class tst_ApplicationDelegateController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { CollectionView::setAnimationDuration(0); }
    void cleanup() {
        // Windows closed by a test go once control is back in the loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The locals of the test are gone by now, so a window still visible here has outlived its
        // coordinator, and that fails the test.
        QVERIFY(visibleWindows().isEmpty());
    }

    void aFirstStartShowsOnlyTheWelcomeWindow() {
        ProgramServices services;
        ApplicationDelegateController coordinator(services.platform);
        const auto launched = coordinator.launch();
        QVERIFY(launched);
        // The result has two layers: it holds a value because the launch succeeded, and that value
        // is a null window controller because there is no destination to build a main window for.
        // Testing `launched` alone would not tell this from a normal start.
        QCOMPARE(*launched, nullptr);
        QVERIFY(coordinator.welcomeWindow());
        QCOMPARE(visibleWindows(), QList<QWidget*>{coordinator.welcomeWindow()});
        QCOMPARE(coordinator.welcomeWindow()->windowTitle(), u"Welcome to Quillory"_s);
        QVERIFY(coordinator.firstLaunchViewController());
        QVERIFY(!coordinator.dependencyContainer());
        QVERIFY(!coordinator.windowController());
        // Nothing is written anywhere before a destination exists.
        QVERIFY(!QFile::exists(services.defaults.filePath()));
    }

    // The flow's chooser stores the folder the moment it is chosen: a start after quitting the flow half-way
    // goes straight to the status-bar state.
    void aDestinationChosenInTheFlowIsStoredAtOnce() {
        ProgramServices services;
        const QUrl destination = services.makeDestination(u"Cloud"_s);
        {
            // The inner scope stands for one run of the program: its end destroys the coordinator
            // with the flow unfinished, while `services` keeps the settings and the folders for
            // the next run.
            ApplicationDelegateController coordinator(services.platform);
            QVERIFY(coordinator.launch());
            FirstLaunchViewController* flow = coordinator.firstLaunchViewController();
            QVERIFY(flow);
            // Set before the tap, because the scripted chooser answers inside the call. For the
            // same reason the stored destination can be checked right after it, with no event loop
            // run.
            services.directoryChooser.m_answer = destination;
            QPushButton button;
            flow->didTapDirectoryButton(*flow->destinationViewController(), button);
            QCOMPARE(services.directoryChooser.m_requests, 1);
            QCOMPARE(Settings(services.defaults).destination(), std::optional(destination));
            // The flow goes on: no root, no main window, the welcome window still up.
            QVERIFY(!coordinator.dependencyContainer());
            QVERIFY(coordinator.welcomeWindow() && coordinator.welcomeWindow()->isVisible());
        }
        // Clears what the first run left for deferred deletion, so the window check at the end
        // sees just the second run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        ApplicationDelegateController again(services.platform);
        const auto launched = again.launch();
        // Both layers are checked: the launch succeeded, and this time it returned a window
        // controller.
        QVERIFY(launched && *launched);
        QVERIFY(!again.welcomeWindow());
        QVERIFY(again.dependencyContainer());
        QVERIFY(visibleWindows().isEmpty());
    }

    void aStartWithADestinationBuildsTheWindowShowsNoneAndLoadsOnce() {
        ProgramServices services;
        const QUrl destination = services.makeDestination(u"Cloud"_s);
        services.storeDestination(destination);
        ApplicationDelegateController coordinator(services.platform);
        const auto launched = coordinator.launch();
        // The condition is repeated inside the message because error() may be read only when the
        // launch failed.
        QVERIFY2(launched, launched ? "" : qPrintable(launched.error().description));
        WindowController* windowController = *launched;
        QVERIFY(windowController);
        QCOMPARE(coordinator.windowController(), windowController);
        QVERIFY(windowController->window());
        QVERIFY(!windowController->window()->isVisible());
        QVERIFY(!coordinator.welcomeWindow());
        QVERIFY(visibleWindows().isEmpty());
        // Read before settle(), so the launch itself has to announce this computer rather than
        // leave it to queued background work.
        QCOMPARE(services.recordState(destination), u"active"_s);

        // Hooked in after the launch, since there is no container before it, and before settle(),
        // which runs the queued scan. A catalogue delivered earlier would be missed and the count
        // would stay at 0.
        CountingCatalogue counting(coordinator.dependencyContainer()->applicationController());
        services.settle();
        QCOMPARE(counting.m_loads, 1);
        // Paint and Notes, the two bundles ProgramServices installs. The list is filled through
        // the forwarding, so this also shows that the counter did not cut the routing.
        QCOMPARE(coordinator.listFeatureViewController()->applications().size(), 2);
    }

    void openingTheWindowTwiceKeepsTheControllers() {
        ProgramServices services;
        services.storeDestination(services.makeDestination(u"Cloud"_s));
        ApplicationDelegateController coordinator(services.platform);
        const auto first = coordinator.launch();
        QVERIFY(first && *first);
        (*first)->showWindow();
        // A guarded pointer, because the second launch may delete this window; it then turns null
        // instead of dangling.
        QPointer<MainWindow> firstWindow = (*first)->window();
        QVERIFY(QTest::qWaitForWindowExposed(firstWindow));
        // The addresses of the root and two of its controllers are kept to compare identity later:
        // equal values would not be enough, since a rebuilt controller could look the same.
        DependencyContainer* root = coordinator.dependencyContainer();
        SyncController* sync = &root->syncController();
        MachineController* machines = &root->machineController();
        ListFeatureViewController* firstList = coordinator.listFeatureViewController();
        services.settle();

        // Launching again on the same coordinator is how the window is reopened: the window and
        // its list are built anew, the root below them is kept.
        const auto second = coordinator.launch();
        QVERIFY(second && *second);
        (*second)->showWindow();
        QVERIFY(QTest::qWaitForWindowExposed((*second)->window()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Either outcome is fine for the old window, deleted or just hidden; what matters is that
        // it does not stay beside the new one.
        QVERIFY(!firstWindow || !firstWindow->isVisible());
        QCOMPARE(visibleWindows(), QList<QWidget*>{(*second)->window()});
        // The old list may be gone by now, so its address is compared but not followed.
        QVERIFY(coordinator.listFeatureViewController() != firstList);
        QCOMPARE(coordinator.dependencyContainer(), root);
        QCOMPARE(&coordinator.dependencyContainer()->syncController(), sync);
        QCOMPARE(&coordinator.dependencyContainer()->machineController(), machines);
        // The new window gets the catalogue, scanned again.
        services.settle();
        QCOMPARE(coordinator.listFeatureViewController()->applications().size(), 2);
        (*second)->window()->close();
    }

    // Every controller moves: this computer leaves the old destination and is announced in the new one, and
    // the sync engine works on the new folder.
    void anotherDestinationWhileRunningMovesEveryController() {
        ProgramServices services;
        const QUrl old = services.makeDestination(u"Cloud"_s);
        const QUrl chosen = services.makeDestination(u"Other"_s);
        services.storeDestination(old);
        ApplicationDelegateController coordinator(services.platform);
        const auto launched = coordinator.launch();
        QVERIFY(launched && *launched);
        (*launched)->showWindow();
        QVERIFY(QTest::qWaitForWindowExposed((*launched)->window()));
        // Lets the work of the first start finish, so that what changes below comes from the move
        // alone.
        services.settle();
        QCOMPARE(services.recordState(old), u"active"_s);

        services.directoryChooser.m_answer = chosen;
        // The scripted chooser answers inside this call, so the new setting is already stored on
        // the next line, before the controllers have moved.
        coordinator.dependencyContainer()->backupController().chooseDestination();
        QCOMPARE(Settings(services.defaults).destination(), std::optional(chosen));
        // The root is replaced later, from the event loop, so the container is asked for anew on
        // each try and may be null in between. The move shows in the sync folder: a destination
        // ending in /Other gives one ending in /Other/Sync.
        QTRY_VERIFY(coordinator.dependencyContainer() &&
                    coordinator.dependencyContainer()->syncController().destination() ==
                        chosen.toLocalFile() + u"/Sync"_s);
        services.settle();
        QCOMPARE(services.recordState(old), u"Turned off"_s);
        QCOMPARE(services.recordState(chosen), u"active"_s);
        // The window that was open stays open, on the new root.
        QVERIFY(coordinator.windowController() && coordinator.windowController()->window()->isVisible());
        // Reached through the coordinator, not through `launched`, which was returned for the old
        // root. The two applications show that the new root has scanned and delivered its own
        // catalogue.
        QCOMPARE(coordinator.listFeatureViewController()->applications().size(), 2);
        // cleanup() fails on a visible window, so the one opened here is closed by the test
        // itself.
        coordinator.windowController()->window()->close();
    }

    // The same folder chosen again changes nothing: the root and this computer's record stay.
    void theSameDestinationChosenAgainKeepsTheRoot() {
        ProgramServices services;
        const QUrl destination = services.makeDestination(u"Cloud"_s);
        services.storeDestination(destination);
        ApplicationDelegateController coordinator(services.platform);
        QVERIFY(coordinator.launch());
        DependencyContainer* root = coordinator.dependencyContainer();
        services.directoryChooser.m_answer = destination;
        root->backupController().chooseDestination();
        // Gives a move that was queued by mistake the chance to run; without it the checks below
        // could pass too early.
        services.settle();
        QCOMPARE(coordinator.dependencyContainer(), root);
        // Leaving the destination would have written "Turned off", as in the test above.
        QCOMPARE(services.recordState(destination), u"active"_s);
    }

    // A destination set from outside while the program runs (quillory config set, another process writing
    // the settings file and renaming it into place) moves the program as the menu does: this computer is
    // turned off in the old destination and published in the new one, and quitting then turns it off there.
    void aDestinationSetFromOutsideMovesTheProgram() {
        ProgramServices services;
        const QUrl old = services.makeDestination(u"Cloud"_s);
        const QUrl other = services.makeDestination(u"Other"_s);
        services.storeDestination(old);
        ApplicationDelegateController coordinator(services.platform);
        QVERIFY(coordinator.launch());
        services.settle();
        QCOMPARE(services.recordState(old), u"active"_s);

        PlistUserDefaults elsewhere(services.defaults.filePath());
        QVERIFY(Settings(elsewhere).setDestination(other));
        QTRY_VERIFY(coordinator.dependencyContainer() &&
                    coordinator.dependencyContainer()->destination() == other);
        services.settle();
        QCOMPARE(services.recordState(old), u"Turned off"_s);
        QCOMPARE(services.recordState(other), u"active"_s);
        QCOMPARE(coordinator.dependencyContainer()->syncController().destination(),
                 other.toLocalFile() + u"/Sync"_s);

        // Once more, to a third: the watch outlives the file it watched being replaced.
        const QUrl third = services.makeDestination(u"Third"_s);
        QVERIFY(Settings(elsewhere).setDestination(third));
        QTRY_VERIFY(coordinator.dependencyContainer() &&
                    coordinator.dependencyContainer()->destination() == third);
        services.settle();
        QCOMPARE(services.recordState(other), u"Turned off"_s);
        coordinator.applicationWillTerminate();
        QCOMPARE(services.recordState(third), u"Turned off"_s);
    }

    // Quitting before the change was seen turns this computer off where it was published, not where the
    // settings now point, so the old destination's record never stays active or idle.
    void terminationBeforeAChangeIsSeenTurnsOffWhereItWasPublished() {
        ProgramServices services;
        const QUrl old = services.makeDestination(u"Cloud"_s);
        const QUrl other = services.makeDestination(u"Other"_s);
        services.storeDestination(old);
        ApplicationDelegateController coordinator(services.platform);
        QVERIFY(coordinator.launch());
        services.storeDestination(other);
        coordinator.applicationWillTerminate();
        QCOMPARE(services.recordState(old), u"Turned off"_s);
        QCOMPARE(services.recordState(other), u"<none>"_s);
    }

    void terminationTurnsThisComputerOff() {
        ProgramServices services;
        const QUrl destination = services.makeDestination(u"Cloud"_s);
        services.storeDestination(destination);
        ApplicationDelegateController coordinator(services.platform);
        QVERIFY(coordinator.launch());
        // The record is read right after this call without settle(): a program about to quit may
        // not get to run queued work, so the change has to be on disk on return.
        coordinator.applicationWillTerminate();
        QCOMPARE(services.recordState(destination), u"Turned off"_s);
    }
};

QTEST_MAIN(tst_ApplicationDelegateController)
#include "tst_ApplicationDelegateController.moc"
