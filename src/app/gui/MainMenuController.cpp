/*
 * Turns menu choices into calls on the window's panes, the backup controller and the desktop. One
 * set of actions, made in the constructor and owned by the controller, serves both the status menu
 * and each main window's menu bar, so both show the same state. The actions that need panes or the
 * dependency container have nothing to work on until setReferences has run. Sorting and searching
 * open a collapsed list first, and showing or hiding it goes through setSidebarCollapsed, which
 * also posts the notification.
 */
#include "app/gui/MainMenuController.h"

#include "app/composition/DependencyContainer.h"
#include "app/composition/StartAtLogin.h"
#include "app/gui/AppDelegate.h"
#include "core/controllers/BackupController.h"
#include "core/models/Settings.h"
#include "core/platform/NotificationCenter.h"
#include "core/platform/ProgramBundle.h"
#include "gui/features/detail/DetailFeatureViewController.h"
#include "gui/features/list/ListFeatureViewController.h"
#include "gui/features/preferences/PreferencesWindow.h"
#include "gui/views/common/ViewController.h"
#include "gui/views/window/SplitViewController.h"
#include "gui/views/window/SplitViewItem.h"

#include <QAction>
#include <QDesktopServices>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace quillory {

// The actions are children of this controller and outlive the menus that show them:
// QMenu::addAction takes no ownership, so the same action can sit in several menus at once.
MainMenuController::MainMenuController(UserDefaults& defaults, NotificationCenter& notificationCenter,
                                       QObject* parent)
    : QObject(parent), m_defaults(defaults), m_notificationCenter(notificationCenter),
      m_statusMenu(std::make_unique<QMenu>()) {
    m_openWindow =
        makeAction(u"&Open Quillory"_s, QKeySequence(u"Ctrl+0"_s), &MainMenuController::openWindow);
    m_selectBackupDestination = makeAction(u"&Choose Backup Destination…"_s, QKeySequence(u"Ctrl+Shift+D"_s),
                                           &MainMenuController::selectBackupDestination);
    m_performBackup = makeAction(u"&Back Up All Applications"_s, QKeySequence(u"Ctrl+B"_s),
                                 &MainMenuController::performBackup);
    m_toggleSidebar = makeAction(u"Show or &Hide the List"_s, QKeySequence(u"Ctrl+Alt+S"_s),
                                 &MainMenuController::toggleSidebar);
    m_sortByName = makeAction(u"Sort by &Name"_s, QKeySequence(u"Ctrl+1"_s), &MainMenuController::sortByName);
    m_sortBySynced =
        makeAction(u"Sort by S&ynced"_s, QKeySequence(u"Ctrl+2"_s), &MainMenuController::sortBySynced);
    m_search = makeAction(u"&Search"_s, QKeySequence::Find, &MainMenuController::search);
    m_newIssue = makeAction(u"&Report an Issue…"_s, QKeySequence(), &MainMenuController::newIssue);
    m_openReleases = makeAction(u"R&eleases…"_s, QKeySequence(), &MainMenuController::openReleases);
    m_openPreferences = makeAction(u"&Preferences…"_s, QKeySequence(QKeySequence::Preferences),
                                   &MainMenuController::openPreferences);
    // Disabled for good: it shows the version as text and cannot be chosen.
    m_currentVersionMenuItem = new QAction(versionTitle(ProgramBundle::version()), this);
    m_currentVersionMenuItem->setEnabled(false);
    m_startAtLogin = new QAction(u"Start at &Login"_s, this);
    m_startAtLogin->setCheckable(true);
    m_startAtLogin->setChecked(StartAtLogin::isEnabled());
    // Connected to triggered, which only a user's choice or trigger() emits. The setChecked calls
    // here and in setStartsAtLogin emit toggled at most, so they cannot start another write of the
    // login entry.
    connect(m_startAtLogin, &QAction::triggered, this, &MainMenuController::setStartsAtLogin);
    m_closeWindow = makeAction(u"Close &Window"_s, QKeySequence::Close, &MainMenuController::closeWindow);
    m_quit = new QAction(u"&Quit Quillory"_s, this);
    m_quit->setShortcut(QKeySequence::Quit);
    m_quit->setMenuRole(QAction::QuitRole);
    connect(m_quit, &QAction::triggered, this, &MainMenuController::quitRequested);

    // The window's shortcuts work only while the window is active: the status menu, open over any other
    // program, offers the same items without them.
    m_statusMenu->addAction(withoutShortcut(m_openWindow));
    m_statusMenu->addSeparator();
    m_statusMenu->addAction(withoutShortcut(m_performBackup));
    m_statusMenu->addAction(withoutShortcut(m_selectBackupDestination));
    m_statusMenu->addAction(m_startAtLogin);
    m_statusMenu->addAction(withoutShortcut(m_openPreferences));
    m_statusMenu->addSeparator();
    m_statusMenu->addAction(m_newIssue);
    m_statusMenu->addAction(m_openReleases);
    m_statusMenu->addAction(m_currentVersionMenuItem);
    m_statusMenu->addSeparator();
    m_statusMenu->addAction(withoutShortcut(m_quit));
}

// The new item passes its trigger on to the original action, so the work stays connected in one
// place.
QAction* MainMenuController::withoutShortcut(QAction* action) {
    auto* item = new QAction(action->text(), this);
    item->setMenuRole(action->menuRole());
    connect(item, &QAction::triggered, action, &QAction::trigger);
    // Text and enabled state follow the original on each change, in this direction only. With the
    // item as context object, the connection ends when the item is destroyed.
    connect(action, &QAction::changed, item, [item, action] {
        item->setText(action->text());
        item->setEnabled(action->isEnabled());
    });
    return item;
}

// The preferences window is created without a parent and holds this controller as its delegate, so
// it has to go first. If the user has closed it and it is already destroyed, the QPointer is null
// and the delete does nothing.
MainMenuController::~MainMenuController() {
    delete m_preferencesWindow.data();
}

QString MainMenuController::versionTitle(const QString& version) {
    return ProgramBundle::versionTitle(version);
}

QUrl MainMenuController::issueReportUrl() {
    return ProgramBundle::issueReportUrl();
}

QUrl MainMenuController::releasesUrl() {
    return ProgramBundle::releasesUrl();
}

// An empty key sequence leaves the action without a shortcut. The slot takes no argument, so the
// checked flag that triggered carries is dropped.
QAction* MainMenuController::makeAction(const QString& title, const QKeySequence& shortcut,
                                        void (MainMenuController::*slot)()) {
    auto* action = new QAction(title, this);
    action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this, slot);
    return action;
}

QList<QAction*> MainMenuController::actions() const {
    return {m_openWindow,
            m_selectBackupDestination,
            m_performBackup,
            m_toggleSidebar,
            m_sortByName,
            m_sortBySynced,
            m_search,
            m_newIssue,
            m_openReleases,
            m_openPreferences,
            m_currentVersionMenuItem,
            m_closeWindow,
            m_quit};
}

void MainMenuController::installMenuBar(QMainWindow& window) {
    // The latest window to get a menu bar is the one closeWindow closes.
    m_menuBarWindow = &window;
    QMenuBar* bar = window.menuBar();
    // Clearing first lets the menus be installed again on the same window without doubling; the
    // shared actions belong to the controller and survive it.
    bar->clear();
    QMenu* file = bar->addMenu(u"&File"_s);
    file->addAction(m_performBackup);
    file->addAction(m_selectBackupDestination);
    file->addAction(m_startAtLogin);
    file->addAction(m_openPreferences);
    file->addSeparator();
    file->addAction(m_closeWindow);
    file->addAction(m_quit);
    QMenu* view = bar->addMenu(u"&View"_s);
    view->addAction(m_toggleSidebar);
    view->addSeparator();
    view->addAction(m_sortByName);
    view->addAction(m_sortBySynced);
    view->addAction(m_search);
    QMenu* help = bar->addMenu(u"&Help"_s);
    help->addAction(m_newIssue);
    help->addAction(m_openReleases);
    help->addSeparator();
    help->addAction(m_currentVersionMenuItem);
    // Shortcuts work whichever window is active, also while the menus are not open.
    for (QAction* action : actions())
        window.addAction(action);
}

void MainMenuController::closeWindow() {
    if (m_menuBarWindow)
        m_menuBarWindow->close();
}

// The QObject references turn null by themselves when their objects are destroyed. The dependency
// container is a plain pointer without that protection, so it must stay alive for as long as the
// menus can use it.
void MainMenuController::setReferences(SplitViewController* splitViewController, AppDelegate* appDelegate,
                                       DependencyContainer* dependencyContainer,
                                       ListFeatureViewController* listFeature,
                                       DetailFeatureViewController* detailFeatureViewController) {
    m_splitViewController = splitViewController;
    m_appDelegate = appDelegate;
    m_dependencyContainer = dependencyContainer;
    m_listFeature = listFeature;
    m_detailFeatureViewController = detailFeatureViewController;
}

// By the time the menu item's trigger arrives here, Qt has already flipped its check mark. If
// switching on fails, the item shows checked while no entry exists, and reading the state back
// unchecks it.
void MainMenuController::setStartsAtLogin(bool starts) {
    if (auto changed = StartAtLogin::setEnabled(starts); !changed) {
        QMessageBox::warning(nullptr, u"Quillory"_s, changed.error());
    }
    // The entry on disk decides what the item shows.
    m_startAtLogin->setChecked(StartAtLogin::isEnabled());
}

bool MainMenuController::startsAtLogin() const {
    return StartAtLogin::isEnabled();
}

QList<Application> MainMenuController::applications() const {
    return m_listFeature ? m_listFeature->applications() : QList<Application>();
}

void MainMenuController::openPreferences() {
    // WA_DeleteOnClose destroys the window after it is closed and the QPointer becomes null, so
    // the next call builds a new one; while it is open, the same window only comes to the front.
    if (!m_preferencesWindow) {
        m_preferencesWindow = new PreferencesWindow(m_defaults, *this);
        m_preferencesWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_preferencesWindow->show();
    m_preferencesWindow->raise();
    m_preferencesWindow->activateWindow();
}

void MainMenuController::openWindow() {
    if (m_appDelegate)
        m_appDelegate->openWindow();
}

void MainMenuController::selectBackupDestination() {
    if (m_dependencyContainer)
        m_dependencyContainer->backupController().chooseDestination();
}

void MainMenuController::performBackup() {
    if (!m_dependencyContainer)
        return;
    // Read from the settings at each backup, so a destination chosen a moment ago already counts.
    const std::optional<QUrl> destination = Settings(m_defaults).destination();
    if (!destination) {
        QMessageBox alert(QMessageBox::Warning, u"Quillory"_s, missingDestinationMessage);
        alert.addButton(u"Ok"_s, QMessageBox::AcceptRole);
        alert.exec();
        return;
    }
    // The outcome is kept until the pane has been refreshed: a failed backup refreshes it too, and
    // the alert comes last because exec() waits for the user.
    const auto done = m_dependencyContainer->backupController().backupAll(*destination);
    // What the backup left on disk, now that it has ended: the pane's dates are read again.
    if (m_detailFeatureViewController && m_detailFeatureViewController->application())
        m_detailFeatureViewController->render(
            DetailFeatureViewController::Single{*m_detailFeatureViewController->application()});
    if (!done) {
        QMessageBox alert(QMessageBox::Warning, u"Quillory"_s, done.error().description());
        alert.addButton(u"Ok"_s, QMessageBox::AcceptRole);
        alert.exec();
    }
}

void MainMenuController::toggleSidebar() {
    if (!m_splitViewController || m_splitViewController->splitViewItems().isEmpty())
        return;
    // The first split item is the list pane. Its own state is inverted, so no separate flag can
    // drift from what is on screen.
    setSidebarCollapsed(!m_splitViewController->splitViewItems().first()->isCollapsed());
}

void MainMenuController::setSidebarCollapsed(bool collapsed) {
    if (m_splitViewController && !m_splitViewController->splitViewItems().isEmpty())
        m_splitViewController->splitViewItems().first()->setCollapsed(collapsed);
    // Each pane whose view exists tells its layout that its size needs may have changed; panes not
    // loaded yet are left out.
    if (m_splitViewController) {
        for (SplitViewItem* item : m_splitViewController->splitViewItems())
            if (item->viewController() && item->viewController()->isViewLoaded())
                item->viewController()->view()->updateGeometry();
    }
    // Posted on every call, also when the state was already the requested one or no split view is
    // set.
    m_notificationCenter.post(splitViewDidResizeSubviews);
}

// Checks for a collapsed list first, so that sorting or searching with the list already open posts
// no resize notification.
void MainMenuController::expandSidebar() {
    if (m_splitViewController && !m_splitViewController->splitViewItems().isEmpty() &&
        m_splitViewController->splitViewItems().first()->isCollapsed())
        setSidebarCollapsed(false);
}

void MainMenuController::selectSort(ListSort sort) {
    if (!m_listFeature)
        return;
    // Opened before sorting so that the new order can be seen. Without a list feature the method
    // has already returned and the sidebar stays as it was.
    expandSidebar();
    if (sort == ListSort::name)
        m_listFeature->sortByName();
    else
        m_listFeature->sortBySynced();
}

void MainMenuController::sortByName() {
    selectSort(ListSort::name);
}

void MainMenuController::sortBySynced() {
    selectSort(ListSort::synced);
}

void MainMenuController::search() {
    if (!m_listFeature)
        return;
    // The pane opens before the focus moves, so that typing does not go to a hidden field.
    expandSidebar();
    m_listFeature->focusSearchField();
}

void MainMenuController::newIssue() {
    QDesktopServices::openUrl(issueReportUrl());
}

void MainMenuController::openReleases() {
    QDesktopServices::openUrl(releasesUrl());
}

} // namespace quillory
