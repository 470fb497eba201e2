/*
 * Walks the first-launch flow through its welcome, destination and permission pages in a real
 * welcome window, with fakes for the host, folders, workspace and folder chooser. Each test builds
 * its own Fixture, presses buttons as a user would, and usually moves the page animations to their
 * end by hand instead of waiting for them. A chosen folder travels from the chooser to the
 * BackupController, on to the Coordinator, which stores it, and from there to the flow. The pages
 * have to be passed in order: an exit must end before the next page and its entrance can be looked
 * at.
 */
#include "core/controllers/BackupController.h"
#include "core/controllers/IconController.h"
#include "core/controllers/MachineController.h"
#include "core/controllers/NotificationController.h"
#include "core/platform/PlistUserDefaults.h"
#include "gui/features/firstlaunch/DestinationViewController.h"
#include "gui/features/firstlaunch/FirstLaunchViewController.h"
#include "gui/features/firstlaunch/PathLabel.h"
#include "gui/features/firstlaunch/PermissionViewController.h"
#include "gui/features/firstlaunch/WelcomeViewController.h"
#include "gui/features/firstlaunch/WelcomeWindow.h"
#include "gui/views/common/Button.h"
#include "gui/views/common/GradientView.h"
#include "gui/views/style/NamedColor.h"
#include "gui/views/style/SystemColor.h"
#include "gui/views/style/ViewAlpha.h"
#include "support/FakeHost.h"
#include "support/FakeIdleTimeSource.h"
#include "support/FakeSystemFolders.h"
#include "support/FakeWorkspace.h"
#include "support/ManualDispatch.h"
#include "support/RecordingNotificationCenter.h"
#include "support/TemporaryTree.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

// The folder chooser the user answers later: the test answers for them.
class DrivenChooser final : public DirectoryChooser {
public:
    // Only keeps the completion, so the caller returns with the choice still open until answer()
    // is called. A second request before an answer replaces the first completion.
    void chooseDirectory(std::function<void(std::optional<QUrl>)> completion) override {
        ++m_asked;
        m_completion = std::move(completion);
    }
    // Empties m_completion before running it, so a completion that asks for another folder does
    // not have its new callback wiped afterwards. A question must be pending, since calling an
    // empty std::function throws. std::nullopt stands for a cancelled chooser.
    void answer(std::optional<QUrl> url) { std::exchange(m_completion, {})(std::move(url)); }

    int m_asked = 0;
    std::function<void(std::optional<QUrl>)> m_completion;
};

// What the launch coordinator does around the flow: it is the backup controller's delegate, keeps every
// chosen folder (the setting is stored there) and passes the choice on, and it hears when the flow is done.
class Coordinator final : public BackupControllerDelegate, public FirstLaunchViewControllerDelegate {
public:
    // Records the folder before passing it on, whether or not a flow is attached, so m_stored
    // holds the choices in the order they were made.
    void didSelectDestination(BackupController& controller, const QUrl& url) override {
        m_stored.append(url);
        if (m_flow)
            m_flow->didSelectDestination(controller, url);
    }
    void didFinishFirstLaunch() override { ++m_finished; }

    // Not owned. It stays null until the Fixture's constructor body sets it, because the
    // coordinator is built before the flow.
    FirstLaunchViewController* m_flow = nullptr;
    QList<QUrl> m_stored;
    int m_finished = 0;
};

// The welcome window on a first start, as the coordinator builds it, shown.
class Fixture {
public:
    Fixture()
        : m_folders(m_tree.path(u"home"_s)), m_defaults(m_tree.path(u"defaults.plist"_s)),
          m_icons(m_folders, m_workspace, m_dispatch), m_notifications(m_icons, m_center),
          m_machines(std::move(
              MachineController::create({m_host, m_icons, m_workspace, m_idle, m_defaults, m_dispatch})
                  .value())),
          m_backup(*m_machines, m_notifications, m_chooser), m_flow(m_backup) {
        // The coordinator stands between the two: the backup controller reports to it and not to
        // the flow, so a choice reaches the flow only through Coordinator::didSelectDestination.
        m_flow.setDelegate(&m_coordinator);
        m_coordinator.m_flow = &m_flow;
        m_backup.setDelegate(&m_coordinator);
        m_window.configure();
        m_window.setContentView(m_flow.view());
        m_window.show();
    }

    WelcomeViewController& welcome() { return *m_flow.welcomeViewController(); }
    DestinationViewController& destination() { return *m_flow.destinationViewController(); }
    PermissionViewController& permission() { return *m_flow.permissionViewController(); }

    // Reaching the total duration stops a Qt animation and emits finished(), so whatever hangs on
    // the end of a page's exit happens inside this call. A failing QVERIFY returns from this
    // helper only; the calling test goes on.
    static void finish(QAbstractAnimation* transaction) {
        QVERIFY(transaction);
        transaction->setCurrentTime(transaction->totalDuration());
    }
    // The page in the flow's view, and only that one.
    bool shows(FirstLaunchPageViewController& page) {
        // Direct children only, so the widgets inside a page do not count. Comparing with a list
        // of one also fails when the previous page was left behind next to the new one.
        const QList<QWidget*> children =
            m_flow.gradientView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        return children == QList<QWidget*>{page.view()} && page.view()->isVisible();
    }
    // Must start on the welcome page. The first finish ends the entrance, the click replaces that
    // transaction with the exit, the second finish ends the exit and changes the page, and the
    // third ends the destination page's entrance.
    void toDestination() {
        finish(welcome().transaction());
        welcome().button()->click();
        finish(welcome().transaction());
        finish(destination().transaction());
    }
    // The folder has to be answered before Next is clicked: Next is disabled until then, and
    // click() on a disabled button does nothing, which would leave the flow on the destination
    // page.
    void toPermission() {
        toDestination();
        destination().directoryButton()->click();
        m_chooser.answer(QUrl::fromLocalFile(m_tree.path(u"Cloud"_s)));
        destination().nextButton()->click();
        finish(destination().transaction());
        finish(permission().transaction());
    }

    // The order of these members matters. Their constructor arguments refer only to members above
    // them, and destruction runs backwards, so the window and the flow go before the controllers,
    // and the temporary tree with its files goes last.
    TemporaryTree m_tree;
    FakeHost m_host{u"studio"_s, u"Studio"_s};
    FakeSystemFolders m_folders;
    FakeWorkspace m_workspace;
    FakeIdleTimeSource m_idle;
    PlistUserDefaults m_defaults;
    ManualDispatch m_dispatch;
    IconController m_icons;
    RecordingNotificationCenter m_center;
    NotificationController m_notifications;
    std::unique_ptr<MachineController> m_machines;
    DrivenChooser m_chooser;
    BackupController m_backup;
    Coordinator m_coordinator;
    FirstLaunchViewController m_flow;
    WelcomeWindow m_window;
};

// Lets a red, green or blue value differ by one step of 255, which absorbs rounding between float
// and integer colours; alpha must match exactly. A red of 209 against 210 passes, 209 against 211
// does not.
bool sameColors(const QList<QColor>& a, const QList<QColor>& b) {
    // Has to come first, because the loop indexes b by the size of a.
    if (a.size() != b.size())
        return false;
    for (qsizetype index = 0; index < a.size(); ++index) {
        if (std::abs(a[index].red() - b[index].red()) > 1 ||
            std::abs(a[index].green() - b[index].green()) > 1 ||
            std::abs(a[index].blue() - b[index].blue()) > 1 || a[index].alpha() != b[index].alpha())
            return false;
    }
    return true;
}

} // namespace

// The slots share no state through this class: it has no members, and a Fixture lives only as long
// as the test that built it.
class tst_FirstLaunchViewController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theWindowIsFixedAt800By480() {
        Fixture fixture;
        WelcomeWindow& window = fixture.m_window;
        QCOMPARE(window.windowTitle(), u"Welcome to Quillory"_s);
        QCOMPARE(window.size(), QSize(800, 480));
        QCOMPARE(window.minimumSize(), QSize(800, 480));
        QCOMPARE(window.maximumSize(), QSize(800, 480));
        QVERIFY(!window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        // Announced as a window (a frame, not a filler) named by its title.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&window);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Window);
        QCOMPARE(accessible->text(QAccessible::Name), u"Welcome to Quillory"_s);
        // With equal minimum and maximum sizes Qt clamps the request, so asking for 1000 by 700
        // changes nothing.
        window.resize(1000, 700);
        QCOMPARE(window.size(), QSize(800, 480));
        QCOMPARE(fixture.m_flow.gradientView()->geometry(), QRect(0, 0, 800, 480));
        QCOMPARE(window.contentView(), fixture.m_flow.gradientView());

        // The window does not own the flow's view: the flow outlives a closed window.
        auto other = std::make_unique<WelcomeWindow>();
        // The same view goes into a second window that is then destroyed. Were it left there as an
        // ordinary Qt child, it would be deleted with that window and the flow would hold a
        // dangling view.
        other->setContentView(fixture.m_flow.view());
        other.reset();
        QVERIFY(fixture.m_flow.isViewLoaded());
        QVERIFY(!fixture.m_flow.view()->parent());
    }

    // Both page changes are checked from two sides: one millisecond before the exit ends the old
    // page must still be up, and at the end the new one must be there.
    void eachPageChangesOnlyOnceItsExitHasEnded() {
        Fixture fixture;
        QCOMPARE(fixture.m_flow.page(), FirstLaunchViewController::Page::welcome);
        QVERIFY(fixture.shows(fixture.welcome()));
        QVERIFY(
            sameColors(fixture.m_flow.gradientView()->colors(), FirstLaunchViewController::welcomeColors()));
        QVERIFY(sameColors(FirstLaunchViewController::welcomeColors(),
                           {QColor::fromRgbF(1.0f, 0.82f, 0.75f), QColor::fromRgbF(1.0f, 0.92f, 0.88f)}));

        // Pressed during its entrance: the exit takes over at once.
        QTest::mouseClick(fixture.welcome().button(), Qt::LeftButton);
        QAbstractAnimation* exit = fixture.welcome().transaction();
        // Paused so that real time cannot carry the exit past the point being checked.
        exit->pause();
        exit->setCurrentTime(exit->totalDuration() - 1);
        QCOMPARE(fixture.m_flow.page(), FirstLaunchViewController::Page::welcome);
        QVERIFY(fixture.shows(fixture.welcome()));
        // Compared exactly here, without the rounding allowance, since the gradient must not have
        // begun to change during the exit.
        QVERIFY(fixture.m_flow.gradientView()->colors() == FirstLaunchViewController::welcomeColors());
        exit->setCurrentTime(exit->totalDuration());
        QCOMPARE(fixture.m_flow.page(), FirstLaunchViewController::Page::destination);
        QVERIFY(fixture.shows(fixture.destination()));
        // The old page is taken out of the flow's view but not destroyed; its controller and view
        // can still be asked.
        QVERIFY(!fixture.welcome().view()->parent());
        QVERIFY(sameColors(
            fixture.m_flow.gradientView()->colors(),
            {SystemColor::pressed(SystemColor::windowBackground()), SystemColor::windowBackground()}));
        // The new page fills the flow and makes its entrance.
        QCOMPARE(fixture.destination().view()->geometry(), QRect(0, 0, 800, 480));
        QCOMPARE(fixture.destination().transaction()->state(), QAbstractAnimation::Running);

        Fixture::finish(fixture.destination().transaction());
        fixture.destination().directoryButton()->click();
        fixture.m_chooser.answer(QUrl::fromLocalFile(fixture.m_tree.path(u"Cloud"_s)));
        fixture.destination().nextButton()->click();
        exit = fixture.destination().transaction();
        exit->pause();
        // The last millisecond again, now with a folder chosen: neither the choice nor the press
        // on Next may change the page before the exit ends.
        exit->setCurrentTime(exit->totalDuration() - 1);
        QCOMPARE(fixture.m_flow.page(), FirstLaunchViewController::Page::destination);
        exit->setCurrentTime(exit->totalDuration());
        QCOMPARE(fixture.m_flow.page(), FirstLaunchViewController::Page::permission);
        QVERIFY(fixture.shows(fixture.permission()));
        const QColor cornSilk = NamedColor::color(u"Corn Silk"_s);
        QVERIFY(
            sameColors(fixture.m_flow.gradientView()->colors(), {SystemColor::pressed(cornSilk), cornSilk}));
    }

    // A page change takes the focused button away: the new page's first control gets the focus, and a chosen
    // folder hands it on to Next.
    void everyPageHasAFocusedControl() {
        Fixture fixture;
        fixture.m_window.show();
        fixture.m_window.activateWindow();
        // Qt reports a focus widget only for an active window, so the focus checks below would
        // fail without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&fixture.m_window));
        fixture.welcome().button()->setFocus(Qt::TabFocusReason);
        // Space presses the focused button, so the whole walk is made from the keyboard.
        QTest::keyClick(fixture.welcome().button(), Qt::Key_Space);
        Fixture::finish(fixture.welcome().transaction());
        QCOMPARE(fixture.m_flow.page(), FirstLaunchViewController::Page::destination);
        // Only the exit has been finished so far. The focus must already have moved at the page
        // change, while the entrance is still to come.
        QCOMPARE(QApplication::focusWidget(), fixture.destination().directoryButton());

        Fixture::finish(fixture.destination().transaction());
        QTest::keyClick(fixture.destination().directoryButton(), Qt::Key_Space);
        fixture.m_chooser.answer(QUrl::fromLocalFile(fixture.m_tree.path(u"Cloud"_s)));
        // The focus moves inside answer(), and the Space below works at once, so Next has to be
        // enabled before it is given the focus.
        QCOMPARE(QApplication::focusWidget(), fixture.destination().nextButton());
        QTest::keyClick(fixture.destination().nextButton(), Qt::Key_Space);
        Fixture::finish(fixture.destination().transaction());
        QCOMPARE(fixture.m_flow.page(), FirstLaunchViewController::Page::permission);
        QCOMPARE(QApplication::focusWidget(), fixture.permission().permissionsButton());
    }

    void theExitRunsOnTheClock() {
        Fixture fixture;
        QElapsedTimer clock;
        clock.start();
        // The clock was started before this press, so the measured time covers the whole exit.
        fixture.welcome().button()->click();
        // Nothing sets the animation's time in this test; the event loop runs it. Ten seconds is
        // only the limit for a slow computer, while the check below leaves 50 ms of tolerance
        // under the 1250 ms of the spin.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.m_flow.page(), FirstLaunchViewController::Page::destination, 10000);
        // Not before the 1.25-second spin is over.
        QVERIFY2(clock.elapsed() >= 1200, qPrintable(QString::number(clock.elapsed())));
    }

    void pressingAgainWhileLeavingChangesThePageOnce() {
        Fixture fixture;
        Fixture::finish(fixture.welcome().transaction());
        fixture.welcome().button()->click();
        // A QPointer turns null when its object is deleted, so it shows if a second press throws
        // the running exit away.
        const QPointer<QAbstractAnimation> exit = fixture.welcome().transaction();
        exit->setCurrentTime(600);
        fixture.welcome().button()->click();
        // The exit under way goes on; no second one starts.
        QVERIFY(exit);
        QCOMPARE(fixture.welcome().transaction(), exit.data());
        // A restarted exit would stand at 0 here.
        QCOMPARE(exit->currentTime(), 600);
        Fixture::finish(exit);
        // Remembered so that the late call below can be shown to leave it alone: a second page
        // change would have put another entrance in its place.
        QAbstractAnimation* entrance = fixture.destination().transaction();
        QVERIFY(entrance);
        QCOMPARE(fixture.m_flow.page(), FirstLaunchViewController::Page::destination);
        QVERIFY(fixture.shows(fixture.destination()));
        // The welcome page's buttons are not listened to any more.
        fixture.m_flow.didTapGetStarted(fixture.welcome(), *fixture.welcome().button());
        QCOMPARE(fixture.destination().transaction(), entrance);
        QVERIFY(fixture.shows(fixture.destination()));
    }

    // The url column is ignored when answered is false, as the chooser then gives std::nullopt.
    // "file:" is a URL with something in it but no path: it is stored and empties the label, yet
    // does not bring Next. In the last row %20 has to be shown as a space.
    void nextAppearsOnlyForAFolderWithAPath_data() {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("revealed");
        QTest::addRow("cancelled") << false << QString() << u"No destination"_s << false;
        QTest::addRow("no path") << true << u"file:"_s << QString() << false;
        QTest::addRow("folder") << true << u"file:///home/robin/Dropbox/Quillory"_s
                                << u"/home/robin/Dropbox/Quillory"_s << true;
        QTest::addRow("escaped") << true << u"file:///home/robin/My%20Drive"_s << u"/home/robin/My Drive"_s
                                 << true;
    }

    void nextAppearsOnlyForAFolderWithAPath() {
        QFETCH(bool, answered);
        QFETCH(QString, url);
        QFETCH(QString, label);
        QFETCH(bool, revealed);
        Fixture fixture;
        fixture.toDestination();
        Button* next = fixture.destination().nextButton();
        // Next is transparent and disabled. Transparency alone would still let a click or a key
        // through.
        QCOMPARE(ViewAlpha::of(next), 0.0);
        QVERIFY(!next->isEnabled());

        QTest::mouseClick(fixture.destination().directoryButton(), Qt::LeftButton);
        QCOMPARE(fixture.m_chooser.m_asked, 1);
        // Nothing changes while the chooser is open.
        QCOMPARE(fixture.destination().directoryLabel()->text(), u"No destination"_s);
        fixture.m_chooser.answer(answered ? std::optional(QUrl(url)) : std::nullopt);

        // The choice reaches the coordinator the moment it is made, before anything else is pressed.
        QCOMPARE(fixture.m_coordinator.m_stored, answered ? QList<QUrl>{QUrl(url)} : QList<QUrl>{});
        QCOMPARE(fixture.destination().directoryLabel()->text(), label);
        // Enabling happens at once, while the opacity needs time to reach 1.0, which is why only
        // the opacity is waited for.
        QCOMPARE(next->isEnabled(), revealed);
        if (revealed)
            QTRY_COMPARE_WITH_TIMEOUT(ViewAlpha::of(next), 1.0, 2000);
        else
            QCOMPARE(ViewAlpha::of(next), 0.0);
        QCOMPARE(fixture.m_flow.page(), FirstLaunchViewController::Page::destination);
    }

    void choosingAgainOnlyChangesThePath() {
        Fixture fixture;
        fixture.toDestination();
        const QUrl first = QUrl::fromLocalFile(u"/home/robin/Dropbox"_s);
        const QUrl second = QUrl::fromLocalFile(u"/home/robin/Nextcloud"_s);
        fixture.destination().directoryButton()->click();
        fixture.m_chooser.answer(first);
        fixture.destination().directoryButton()->click();
        fixture.m_chooser.answer(second);
        // A later choice does not replace the earlier one on its way out: the coordinator hears of
        // both, in order, and the label shows the last.
        QCOMPARE(fixture.m_coordinator.m_stored, (QList<QUrl>{first, second}));
        QCOMPARE(fixture.destination().directoryLabel()->text(), u"/home/robin/Nextcloud"_s);
        QVERIFY(fixture.destination().nextButton()->isEnabled());
        // An empty answer afterwards does not take "Next" away again.
        fixture.m_flow.didSelectDestination(fixture.m_backup, QUrl());
        QVERIFY(fixture.destination().nextButton()->isEnabled());
        QCOMPARE(fixture.m_flow.page(), FirstLaunchViewController::Page::destination);
    }

    void aFolderChosenBeforeThePageAppearsShowsNextWithIt() {
        // The status menu can choose the destination while the welcome page is still up.
        Fixture fixture;
        // Goes straight to the controller, so the flow hears of the folder while the destination
        // page is not up and has to keep it until then.
        fixture.m_backup.chooseDestination();
        fixture.m_chooser.answer(QUrl::fromLocalFile(u"/home/robin/Dropbox"_s));
        fixture.toDestination();
        QCOMPARE(fixture.destination().directoryLabel()->text(), u"/home/robin/Dropbox"_s);
        QVERIFY(fixture.destination().nextButton()->isEnabled());
        // Read without waiting, as toDestination() has already run the entrance to its end; a
        // separate fade of Next starting afterwards would fail here.
        QCOMPARE(ViewAlpha::of(fixture.destination().nextButton()), 1.0);
    }

    void allDoneReportsOncePerPress() {
        Fixture fixture;
        fixture.toPermission();
        QCOMPARE(fixture.m_coordinator.m_finished, 0);
        QTest::mouseClick(fixture.permission().doneButton(), Qt::LeftButton);
        QCOMPARE(fixture.m_coordinator.m_finished, 1);
        QTest::mouseClick(fixture.permission().doneButton(), Qt::LeftButton);
        // Reports are not held back after the first one, so a delegate must cope with being told
        // twice.
        QCOMPARE(fixture.m_coordinator.m_finished, 2);
        // Without a delegate the press must do nothing, neither report nor change the page.
        fixture.m_flow.setDelegate(nullptr);
        QTest::mouseClick(fixture.permission().doneButton(), Qt::LeftButton);
        QCOMPARE(fixture.m_coordinator.m_finished, 2);
        QCOMPARE(fixture.m_flow.page(), FirstLaunchViewController::Page::permission);
    }

    void systemPreferencesExplainsFilePermissionsAndStays() {
        Fixture fixture;
        fixture.toPermission();
        Button* preferences = fixture.permission().permissionsButton();
        QTest::mouseClick(preferences, Qt::LeftButton);
        // Held as a QPointer because the box is deleted when it is closed, which the test waits
        // for below.
        QPointer<QMessageBox> help = fixture.m_flow.permissionHelp();
        QVERIFY(help);
        QVERIFY(help->isVisible());
        QCOMPARE(help->windowTitle(), u"Full Disk Access"_s);
        QCOMPARE(help->text(), FirstLaunchViewController::permissionHelpText());
        QVERIFY(help->informativeText().contains(u"chmod u+r"_s));
        // Beside the flow: the welcome window stays usable.
        QCOMPARE(help->windowModality(), Qt::NonModal);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(help->parentWidget(), &fixture.m_window);
        QCOMPARE(fixture.m_flow.page(), FirstLaunchViewController::Page::permission);

        // As often as asked, one text at a time.
        QTest::mouseClick(preferences, Qt::LeftButton);
        // A second press while the box is open brings back the same one instead of stacking
        // another.
        QCOMPARE(fixture.m_flow.permissionHelp(), help.data());
        QCOMPARE(fixture.m_window.findChildren<QMessageBox*>().size(), 1);
        help->button(QMessageBox::Ok)->click();
        // The box goes away through the event loop and not inside click(), hence the wait. After
        // that the next press has to make a new one.
        QTRY_VERIFY(help.isNull());
        QTest::mouseClick(preferences, Qt::LeftButton);
        QVERIFY(fixture.m_flow.permissionHelp());
        QVERIFY(fixture.m_flow.permissionHelp()->isVisible());
        QCOMPARE(fixture.m_flow.page(), FirstLaunchViewController::Page::permission);
        QCOMPARE(fixture.m_coordinator.m_finished, 0);
    }
};

// The .moc file has to be included below because the Q_OBJECT class is declared in this source
// file and not in a header.
QTEST_MAIN(tst_FirstLaunchViewController)
#include "tst_FirstLaunchViewController.moc"
