// The menus' actions on a running program: Back Up without a destination, the list pane's toggle, sort and
// search from the menu, closing the window, and the version item.
#include "ModalMessageCatcher.h"
#include "ProgramServices.h"
#include "app/composition/DependencyContainer.h"
#include "app/gui/AppDelegate.h"
#include "app/gui/ApplicationDelegateController.h"
#include "app/gui/MainMenuController.h"
#include "core/models/DestinationLayout.h"
#include "core/models/ExcludedKeys.h"
#include "core/platform/ProgramBundle.h"
#include "gui/features/detail/DetailContainerViewController.h"
#include "gui/features/detail/DetailFeatureViewController.h"
#include "gui/features/detail/GeneralActionsViewController.h"
#include "gui/features/firstlaunch/WelcomeWindow.h"
#include "gui/features/list/ListContainerViewController.h"
#include "gui/features/list/ListFeatureViewController.h"
#include "gui/features/list/ListSortViewController.h"
#include "gui/features/preferences/PreferencesWindow.h"
#include "gui/views/collection/CollectionView.h"
#include "gui/views/common/SegmentedControl.h"
#include "gui/views/window/MainWindow.h"
#include "gui/views/window/SplitViewController.h"
#include "gui/views/window/SplitViewItem.h"
#include "gui/views/window/WindowController.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

// The program started with a destination, its window open; the menus reach its panes.
class RunningProgram final {
public:
    // The destination is stored before start(), so the launch takes the path with a destination
    // instead of the first-launch flow. Such a launch leaves the window hidden, hence openWindow()
    // afterwards. The first settle() lets the work of the start finish, the second that of the
    // newly opened window, so a test begins on a filled list.
    RunningProgram() {
        m_destination = m_services.makeDestination(u"Cloud"_s);
        m_services.storeDestination(m_destination);
        // No status bar under the offscreen platform; the fallback must not open a window during a test.
        m_delegate = std::make_unique<AppDelegate>(m_services.platform, std::chrono::hours(1));
        m_delegate->start();
        m_services.settle();
        menu().openWindow();
        m_services.settle();
        // A failed QVERIFY here would merely return from the constructor and let the test go on
        // with accessors that dereference a missing window. qFatal ends the process instead.
        if (!windowController() || !QTest::qWaitForWindowExposed(windowController()->window()))
            qFatal("the main window did not open");
    }
    // The order matters: the window closes while its coordinator still exists, then the delegate
    // goes, and the deferred deletions both left behind run last. No event loop turns between two
    // tests to do that, and the services those objects use are still alive here because m_services
    // is destroyed after this body.
    ~RunningProgram() {
        if (windowController())
            windowController()->window()->close();
        m_delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Q_DISABLE_COPY_MOVE(RunningProgram)

    MainMenuController& menu() const { return m_delegate->mainMenuController(); }
    ApplicationDelegateController& coordinator() const {
        return *m_delegate->applicationDelegateController();
    }
    // Null while no window is open, for example right after a test has closed it. The accessors
    // below ask again on each call rather than keeping a pointer, as reopening the window brings
    // new controllers.
    WindowController* windowController() const { return coordinator().windowController(); }
    // The list pane is the first item of the split view. Needs an open window, since nothing here
    // checks for null.
    SplitViewItem& listItem() const {
        return *windowController()->splitViewController()->splitViewItems().first();
    }
    ListFeatureViewController& list() const { return *coordinator().listFeatureViewController(); }
    SegmentedControl& sortControl() const {
        return *list().containerViewController().sortViewController().segmentedControl();
    }
    ProgramServices& services() { return m_services; }
    QUrl destination() const { return m_destination; }

    // Every file below the destination, relative to it.
    QStringList destinationFiles() const {
        // Hidden files count too, so a dot file written by mistake shows up in a comparison.
        // Folders are not listed, so an empty one goes unnoticed. QDirIterator promises no order,
        // so the names are sorted to let two snapshots be compared with QCOMPARE.
        QStringList files;
        QDirIterator it(m_destination.toLocalFile(), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(m_destination.toLocalFile()).relativeFilePath(it.next()));
        files.sort();
        return files;
    }

private:
    // Declared first and so destroyed last: the delegate is built on m_services.platform and must
    // not outlive it.
    ProgramServices m_services;
    QUrl m_destination;
    std::unique_ptr<AppDelegate> m_delegate;
};

} // namespace

// Tests that need an open window build a RunningProgram of their own, so settings and destination
// start afresh and no test depends on the order. The first-launch test starts a bare AppDelegate
// instead, and the version tests need no running program at all.
class tst_MainMenuController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The duration is shared by all collection views, so setting it once here covers the whole
    // run. With animations off, a check made right after an action sees the final state.
    void initTestCase() { CollectionView::setAnimationDuration(0); }

    // The setting removed from outside while the program runs: one alert, and nothing is backed up.
    void backUpWithoutADestinationSaysSo() {
        RunningProgram program;
        // Taken after the program has settled, so files written by the start itself are in both
        // snapshots and do not look like a backup.
        const QStringList before = program.destinationFiles();
        QVERIFY(QFile::remove(program.services().defaults.filePath()));
        // Must exist before performBackup(): the alert is modal, and with nobody to answer it the
        // call would not come back.
        ModalMessageCatcher catcher;
        program.menu().performBackup();
        QCOMPARE(catcher.seen().size(), 1);
        QCOMPARE(catcher.seen().first().text,
                 u"You need to pick a backup destination before you can make a backup."_s);
        QCOMPARE(catcher.seen().first().buttons, QStringList{u"Ok"_s});
        QCOMPARE(catcher.seen().first().icon, QMessageBox::Warning);
        // A window of its own, announced with its title as an alert, the dialog that reads its message out.
        QCOMPARE(catcher.seen().first().role, QAccessible::AlertMessage);
        QCOMPARE(catcher.seen().first().accessibleName, u"Quillory"_s);
        // Gives work that was merely queued the chance to run, so a backup started late would
        // still be caught by the comparison.
        program.services().settle();
        QCOMPARE(program.destinationFiles(), before);
    }

    // The pane reads the dates again once Back Up All has ended, from the files it left.
    void backUpAllRendersThePaneFromDiskAfterwards() {
        RunningProgram program;
        DetailFeatureViewController& detail = *program.coordinator().detailFeatureViewController();
        QVERIFY(detail.application());
        // A copy, so the requests below keep naming the same application whatever the pane does
        // with its own.
        const Application shown = *detail.application();
        GeneralActionsViewController& actions =
            *detail.containerViewController()->generalActionsViewController();
        // Makes the first backup, so that there is a file whose date can be set back.
        detail.didRequestBackup(shown);
        program.services().settle();
        const QString backup =
            DestinationLayout(program.destination().toLocalFile())
                .backupFile(u"studio"_s, shown.preferences().kind(), shown.preferences().fileName());
        // An old backup, as the pane showed it before.
        const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));
        {
            // setFileTime() needs an open file, and ReadWrite opens it without truncating the
            // backup. The block closes the file before the pane reads its date.
            QFile file(backup);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        detail.render(DetailFeatureViewController::Single{shown});
        // Reads the label in row 0, column 4 of the actions grid. A missing cell or another kind
        // of widget gives an empty string, so the comparison fails with a message rather than
        // crashing.
        const auto shownDate = [&actions] {
            QLayoutItem* cell = actions.gridLayout()->itemAtPosition(0, 4);
            auto* label = cell ? qobject_cast<QLabel*>(cell->widget()) : nullptr;
            return label ? label->text() : QString();
        };
        // Proves that the pane really took the date from disk, 3 February 2001 at 04:05:06.
        // Without this step the last check could pass on a label that had shown the new date all
        // along.
        QCOMPARE(shownDate(), GeneralActionsViewController::formattedDate(old));

        program.menu().performBackup();
        // Read without settling first: the backup must be written and the pane rendered by the
        // time performBackup() returns. The check that the time differs from the old one rules out
        // a backup that skipped the file.
        const QDateTime written = QFileInfo(backup).lastModified();
        QVERIFY(written != old);
        QCOMPARE(shownDate(), GeneralActionsViewController::formattedDate(written));
    }

    // During the first-launch flow there is no root: Back Up shows nothing and writes nothing.
    void backUpBeforeAnyRootDoesNothing() {
        // RunningProgram cannot serve here, as it stores a destination and opens the main window.
        // With nothing stored, start() leads to the welcome window and no dependency container.
        ProgramServices services;
        AppDelegate delegate(services.platform, std::chrono::hours(1));
        delegate.start();
        QVERIFY(!delegate.applicationDelegateController()->dependencyContainer());
        QVERIFY(delegate.applicationDelegateController()->welcomeWindow());
        ModalMessageCatcher catcher;
        delegate.mainMenuController().performBackup();
        // An alert that was queued instead of shown directly would appear now, before the catcher
        // is looked at.
        QCoreApplication::processEvents();
        QVERIFY(catcher.seen().isEmpty());
        QVERIFY(!QFile::exists(services.defaults.filePath()));
        delegate.applicationDelegateController()->welcomeWindow()->close();
    }

    void toggleTwiceReturnsToTheStartPostingOncePerToggle() {
        RunningProgram program;
        int posted = 0;
        // Added once the program is up, so resizes during the start are not counted. The counter
        // is captured by reference and therefore declared before the observation. The checks
        // follow each toggle directly, 0 to 1 to 2, so the notification has to arrive within the
        // call.
        const auto observation = program.services().notificationCenter.addObserver(
            MainMenuController::splitViewDidResizeSubviews, [&posted] { ++posted; });
        QVERIFY(!program.listItem().isCollapsed());
        program.menu().toggleSidebar();
        QVERIFY(program.listItem().isCollapsed());
        QCOMPARE(posted, 1);
        program.menu().toggleSidebar();
        QVERIFY(!program.listItem().isCollapsed());
        QCOMPARE(posted, 2);
    }

    // An empty listSort marks the row that stores no sort order: Search is checked for expanding
    // the list and nothing more.
    void sortAndSearchFromTheMenuExpandTheList_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("listSort");
        QTest::addRow("sort by name") << u"Sort by Name"_s << u"Name"_s;
        QTest::addRow("sort by synced") << u"Sort by Synced"_s << u"Synced"_s;
        QTest::addRow("search") << u"Search"_s << QString();
    }
    void sortAndSearchFromTheMenuExpandTheList() {
        QFETCH(QString, action);
        QFETCH(QString, listSort);
        RunningProgram program;
        // Set outright rather than toggled, so the pane is collapsed whatever state the program
        // started in.
        program.menu().setSidebarCollapsed(true);
        QVERIFY(program.listItem().isCollapsed());
        const QList<QAction*> actions = program.menu().actions();
        // The menu texts carry a mnemonic mark, so the ampersands are removed before comparing.
        // The rows can then give the plain title and need no change when a mnemonic moves to
        // another letter.
        const auto found = std::ranges::find_if(
            actions, [&action](QAction* candidate) { return candidate->text().remove(u'&') == action; });
        QVERIFY(found != actions.end());
        (*found)->trigger();
        QVERIFY(!program.listItem().isCollapsed());
        if (!listSort.isEmpty())
            QCOMPARE(program.services().defaults.string(Settings::listSortKey), std::optional(listSort));
    }

    // Every item of a menu has a key of its own; the status menu, open over other programs, shows no
    // shortcut that works only inside the window, and its items do what the window's do.
    void menusHaveMnemonicsAndTheStatusMenuNoWindowShortcuts() {
        RunningProgram program;
        QMainWindow* window = program.windowController()->window();
        // The status menu and the menus of the menu bar go through the same check. A top-level
        // action without a menu adds a null pointer, which the QVERIFY in the loop reports.
        QList<QMenu*> menus{program.menu().statusMenu()};
        for (QAction* top : window->menuBar()->actions())
            menus.append(top->menu());
        for (QMenu* menu : std::as_const(menus)) {
            QVERIFY(menu);
            // A new set for each menu: two menus may use the same letter, two items of one menu
            // may not.
            QSet<QChar> keys;
            for (QAction* action : menu->actions()) {
                // Disabled items cannot be chosen by key, so they need no mnemonic. The version
                // item is one of these.
                if (action->isSeparator() || !action->isEnabled())
                    continue;
                const QString text = action->text();
                // The mnemonic is the character after the mark, in lower case so that B and b
                // clash. In "&Back Up All Applications" the mark is at 0 and the key is b. A mark
                // at the very end has no character after it and fails.
                const qsizetype mark = text.indexOf(u'&');
                QVERIFY2(mark >= 0 && mark + 1 < text.size(), qPrintable(text));
                const QChar key = text.at(mark + 1).toLower();
                QVERIFY2(!keys.contains(key), qPrintable(text));
                keys.insert(key);
            }
        }
        for (QAction* action : program.menu().statusMenu()->actions())
            QVERIFY2(action->shortcut().isEmpty(), qPrintable(action->text()));
        const QList<QAction*> fileItems = window->menuBar()->actions().first()->menu()->actions();
        // Shows that the window's own menu does have shortcuts, so their absence from the status
        // menu means something.
        QVERIFY(std::ranges::any_of(
            fileItems, [](QAction* action) { return action->shortcut() == QKeySequence(u"Ctrl+B"_s); }));

        const QList<QAction*> statusItems = program.menu().statusMenu()->actions();
        const auto backUpAll = std::ranges::find_if(
            statusItems, [](QAction* action) { return action->text() == u"&Back Up All Applications"_s; });
        QVERIFY(backUpAll != statusItems.end());
        // No preferences are backed up yet, so the two files counted after the trigger, one for
        // each application in the catalogue, come from this item alone.
        QVERIFY(program.destinationFiles().filter(u"/Library/Preferences/"_s).isEmpty());
        (*backUpAll)->trigger();
        QCOMPARE(program.destinationFiles().filter(u"/Library/Preferences/"_s).size(), 2);
    }

    // The preferences window: a dialog named by its title, the destination shown and changed as the menu
    // changes it, backing up when idle stored, every control named.
    void thePreferencesWindowShowsAndChangesTheSettings() {
        RunningProgram program;
        const QList<QAction*> actions = program.menu().actions();
        const auto found = std::ranges::find_if(
            actions, [](QAction* action) { return action->text() == u"&Preferences…"_s; });
        QVERIFY(found != actions.end());
        (*found)->trigger();
        PreferencesWindow* window = program.menu().preferencesWindow();
        QVERIFY(window && window->isVisible());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(window);
        QCOMPARE(accessible->role(), QAccessible::Dialog);
        QCOMPARE(accessible->text(QAccessible::Name), u"Quillory Preferences"_s);
        QCOMPARE(window->destinationLabel()->text(), program.destination().toLocalFile());
        QVERIFY(window->openDestinationButton()->isEnabled());
        for (QWidget* control : QList<QWidget*>{window->destinationLabel(), window->openDestinationButton(),
                                                window->changeDestinationButton(),
                                                window->backupWhenIdleBox(), window->startAtLoginBox()}) {
            // A control without a name would be read out by its role alone, so a screen reader
            // user could not tell what it sets.
            QAccessibleInterface* named = QAccessible::queryAccessibleInterface(control);
            QVERIFY2(named && !named->text(QAccessible::Name).isEmpty(), control->metaObject()->className());
        }

        // Clicked on and off again, since storing in one direction would not prove that unchecking
        // is stored as well.
        QVERIFY(!window->backupWhenIdleBox()->isChecked());
        window->backupWhenIdleBox()->click();
        QVERIFY(Settings(program.services().defaults).backupWhenIdle());
        window->backupWhenIdleBox()->click();
        QVERIFY(!Settings(program.services().defaults).backupWhenIdle());

        // Changed elsewhere, shown when the window is shown again.
        QVERIFY(Settings(program.services().defaults).setBackupWhenIdle(true));
        window->hide();
        window->show();
        QVERIFY(window->backupWhenIdleBox()->isChecked());

        const QUrl other = program.services().makeDestination(u"Other"_s);
        // The answer has to be in place before the click, which asks the chooser at once. The
        // request count then shows that it was asked exactly once.
        program.services().directoryChooser.m_answer = other;
        window->changeDestinationButton()->click();
        QCOMPARE(program.services().directoryChooser.m_requests, 1);
        QCOMPARE(Settings(program.services().defaults).destination(), std::optional(other));
        window->refresh();
        QCOMPARE(window->destinationLabel()->text(), other.toLocalFile());
        // Changing the destination moves the running program to the new folder. That work is
        // finished here, before the program is taken down.
        program.services().settle();
    }

    // Excluded keys in the preferences window, by keyboard alone: the mnemonics reach the application and
    // the field, Return adds, the defaults show and cannot be taken off, Alt+R takes the user's off again;
    // every control is named and what a change did is said in the field's description.
    void thePreferencesWindowExcludesKeysByKeyboard() {
        RunningProgram program;
        Settings settings(program.services().defaults);
        program.menu().openPreferences();
        PreferencesWindow* window = program.menu().preferencesWindow();
        QVERIFY(window);
        // Focus and mnemonics work only in the active window, so the key presses below depend on
        // this wait.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QComboBox* applications = window->excludedApplicationBox();
        QListWidget* list = window->excludedKeysList();
        QLineEdit* field = window->excludedKeyField();
        QStringList names;
        for (int index = 0; index < applications->count(); ++index)
            names.append(applications->itemText(index));
        QStringList catalogue;
        for (const Application& application : program.list().applications())
            catalogue.append(application.propertyList().bundleName());
        // The box lists the applications in the order of the list pane. The rest of the test
        // relies on it, taking index 0 of the box and the first application of the list to be the
        // same.
        QCOMPARE(names, catalogue);
        QCOMPARE(names.size(), 2);
        for (QWidget* control : QList<QWidget*>{applications, list, field, window->addExcludedKeyButton(),
                                                window->removeExcludedKeyButton()}) {
            QAccessibleInterface* named = QAccessible::queryAccessibleInterface(control);
            QVERIFY2(named && !named->text(QAccessible::Name).isEmpty(), control->metaObject()->className());
        }

        // Tab goes on from the settings above to the application, its keys and the field.
        window->startAtLoginBox()->setFocus(Qt::TabFocusReason);
        for (QWidget* next : QList<QWidget*>{applications, list, field}) {
            // Sent to the widget that has the focus at that moment, so each step starts where the
            // last one ended, as it would for a user.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }

        QTest::keyClick(window, Qt::Key_K, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), applications);
        const QString identifier =
            program.list().applications().constFirst().propertyList().bundleIdentifier();
        QCOMPARE(applications->currentData().toString(), identifier);
        const QList<ExcludedKeys::Default> defaults =
            ExcludedKeys::defaults(program.list().applications().constFirst().preferences().kind());
        QVERIFY(!defaults.isEmpty());
        QCOMPARE(list->count(), defaults.size());
        // A default is shown without being selectable, which keeps Remove disabled while the list
        // holds nothing else.
        for (int row = 0; row < list->count(); ++row)
            QVERIFY(!(list->item(row)->flags() & Qt::ItemIsSelectable));
        QVERIFY(!window->removeExcludedKeyButton()->isEnabled());

        QTest::keyClick(window, Qt::Key_N, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(field, u"Recent/Documents"_s);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(settings.excludedKeys(identifier).value_or(QStringList()),
                 QStringList{u"Recent/Documents"_s});
        // The user's keys stand above the defaults, so the first one is row 0 and the count grows
        // by one.
        QCOMPARE(list->item(0)->text(), u"Recent/Documents"_s);
        QCOMPARE(list->count(), defaults.size() + 1);
        QVERIFY(field->text().isEmpty());
        QVERIFY2(field->accessibleDescription().contains(u"is excluded"_s),
                 qPrintable(field->accessibleDescription()));
        // The window is a dialog: Return in the field adds the key and closes nothing.
        QVERIFY(window->isVisible());

        // A key a default already excludes is not stored twice.
        const QString byDefault = defaults.constFirst().pattern.endsWith(u'*')
                                      ? defaults.constFirst().pattern.chopped(1) + u"Main"_s
                                      : defaults.constFirst().pattern;
        // A default ending in an asterisk is a pattern, so a key that it matches is typed: a
        // pattern Abc* would give AbcMain. Other defaults are typed as they are.
        QTest::keyClicks(field, byDefault);
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY2(field->accessibleDescription().contains(u"excluded by default"_s),
                 qPrintable(field->accessibleDescription()));
        // Still just Recent/Documents: the refused key was explained in the description but not
        // stored.
        QCOMPARE(settings.excludedKeys(identifier)->size(), 1);
        field->clear();

        // Changed elsewhere, shown when the window reads the settings again (as it does when it becomes
        // active).
        QVERIFY(settings.addExcludedKeys(identifier, {u"Zoom"_s}));
        window->refresh();
        // The user's keys now fill rows 0 and 1, with the defaults from row 2 on.
        QCOMPARE(list->item(1)->text(), u"Zoom"_s);

        // Remove goes with the row the keyboard is on: a default's row offers none.
        list->setFocus(Qt::TabFocusReason);
        // End goes to the last row, a default, and Home to row 0, a key of the user's. Remove has
        // to follow the current row both ways, and Alt+R then acts on row 0, leaving Zoom.
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(list->currentRow(), list->count() - 1);
        QVERIFY(!window->removeExcludedKeyButton()->isEnabled());
        QTest::keyClick(list, Qt::Key_Home);
        QCOMPARE(list->currentRow(), 0);
        QVERIFY(window->removeExcludedKeyButton()->isEnabled());
        // A button's mnemonic clicks it the way a key press does, a moment later.
        QTest::keyClick(window, Qt::Key_R, Qt::AltModifier);
        QTRY_COMPARE(settings.excludedKeys(identifier).value_or(QStringList()), QStringList{u"Zoom"_s});
        // The focus stays in the list after the removal, so a keyboard user can go on to the next
        // key from there.
        QCOMPARE(QApplication::focusWidget(), list);
        QVERIFY2(field->accessibleDescription().contains(u"syncs again"_s),
                 qPrintable(field->accessibleDescription()));

        // Another application has its own list.
        applications->setCurrentIndex(1);
        // Zoom is still stored for the first application, so a count of the defaults alone shows
        // that it did not leak into this one. Using the first application's count relies on both
        // having equally many defaults.
        QCOMPARE(list->count(), defaults.size());
        program.services().settle();
    }

    // A damaged list of excluded keys is said, and nothing in the window can write over it.
    void aDamagedListOfExcludedKeysIsSaidAndLeftAlone() {
        RunningProgram program;
        // A plain string where a structured value belongs. It is written before the preferences
        // open, so the window meets it on its first reading.
        QVERIFY(program.services().defaults.setString(Settings::excludedKeysKey, u"damaged"_s));
        program.menu().openPreferences();
        PreferencesWindow* window = program.menu().preferencesWindow();
        QVERIFY(window);
        QVERIFY(!window->excludedKeysNote()->text().isEmpty());
        // The field's description repeats the visible note, so someone using a screen reader also
        // learns why the field is disabled.
        QCOMPARE(window->excludedKeyField()->accessibleDescription(), window->excludedKeysNote()->text());
        QVERIFY(!window->excludedKeyField()->isEnabled());
        QVERIFY(!window->addExcludedKeyButton()->isEnabled());
        QVERIFY(!window->removeExcludedKeyButton()->isEnabled());
        // Reads the raw string back, since the point is that the stored value is left exactly as
        // it was found.
        QCOMPARE(program.services().defaults.string(Settings::excludedKeysKey), std::optional(u"damaged"_s));
    }

    // The menu acts as a click on the segment does: the same value stored, the same order.
    void aSortFromTheMenuStoresWhatAClickStores_data() {
        QTest::addColumn<int>("segment");
        QTest::addRow("Name") << 0;
        QTest::addRow("Synced") << 1;
    }
    void aSortFromTheMenuStoresWhatAClickStores() {
        QFETCH(int, segment);
        RunningProgram program;
        // The segment not under test: 0 gives 1 and 1 gives 0.
        const int other = 1 - segment;
        // The other segment is clicked first, so the second click is a real change even when the
        // wanted segment was already selected at the start.
        QTest::mouseClick(&program.sortControl(), Qt::LeftButton, {},
                          program.sortControl().segmentRect(other).center());
        QTest::mouseClick(&program.sortControl(), Qt::LeftButton, {},
                          program.sortControl().segmentRect(segment).center());
        const std::optional<QString> clicked = program.services().defaults.string(Settings::listSortKey);
        const ListSort clickedOrder = program.list().sort();

        QTest::mouseClick(&program.sortControl(), Qt::LeftButton, {},
                          program.sortControl().segmentRect(other).center());
        // Confirms that the stored value moved away again. Otherwise the menu call could do
        // nothing and the comparisons below would still pass.
        QVERIFY(program.services().defaults.string(Settings::listSortKey) != clicked);
        segment == 0 ? program.menu().sortByName() : program.menu().sortBySynced();
        QVERIFY(clicked.has_value());
        QCOMPARE(program.services().defaults.string(Settings::listSortKey), clicked);
        QCOMPARE(program.list().sort(), clickedOrder);
        // The control in the list follows the menu, so what it shows agrees with the stored order.
        QCOMPARE(program.sortControl().selectedSegment(), segment);
    }

    // Ctrl+W closes the window and only the window: the root stays, and the window opens again on it.
    void closeWindowLeavesTheProgramRunning() {
        RunningProgram program;
        DependencyContainer* root = program.coordinator().dependencyContainer();
        MainWindow* window = program.windowController()->window();
        // The shortcut reaches the menu only when its window is active.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keySequence(window, QKeySequence::Close);
        // The controller is gone as soon as the window closes. The local window pointer is not
        // used from here on, as the closed window may be deleted.
        QVERIFY(!program.windowController());
        QCOMPARE(program.coordinator().dependencyContainer(), root);
        program.menu().openWindow();
        QVERIFY(program.windowController());
        QVERIFY(program.windowController()->window()->isVisible());
    }

    // A missing version falls back to 0.0.0, and the suffix is added in both cases: 1.4 becomes
    // 1.4-alpha.
    void versionTitle_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("title");
        QTest::addRow("no version") << QString() << u"0.0.0-alpha"_s;
        QTest::addRow("a version") << u"1.4"_s << u"1.4-alpha"_s;
    }
    void versionTitle() {
        QFETCH(QString, version);
        QFETCH(QString, title);
        QCOMPARE(MainMenuController::versionTitle(version), title);
    }

    void theVersionItemShowsTheProgramsVersion() {
        ProgramServices services;
        MainMenuController menu(services.defaults, services.notificationCenter);
        // Compared through versionTitle() rather than with a fixed text, so the test holds for
        // whatever version the program is built with.
        QCOMPARE(menu.currentVersionMenuItem()->text(),
                 MainMenuController::versionTitle(ProgramBundle::version()));
        QVERIFY(!menu.currentVersionMenuItem()->isEnabled());
        QVERIFY(menu.statusMenu()->actions().contains(menu.currentVersionMenuItem()));
    }
};

// The tests use widgets, so this main function creates a QApplication. The moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_MainMenuController)
#include "tst_MainMenuController.moc"
