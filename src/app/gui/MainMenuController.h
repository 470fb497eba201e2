#pragma once

#include "core/models/ListSort.h"
#include "gui/features/preferences/PreferencesWindow.h"
#include "gui/features/preferences/PreferencesWindowDelegate.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

class QAction;
class QMainWindow;
class QMenu;

namespace quillory {

class AppDelegate;
class DependencyContainer;
class DetailFeatureViewController;
class ListContainerViewController;
class ListFeatureViewController;
class NotificationCenter;
class SplitViewController;
class UserDefaults;

// Carries out the menus' actions: open the window, choose the destination, back everything up, show or hide
// the list, sort and search it, and open the two web pages. It builds the status menu and, for every main
// window, its menu bar; the actions that need the window's panes or the composition root do nothing until
// the launch coordinator has built them.
class MainMenuController final : public QObject, public PreferencesWindowDelegate {
    Q_OBJECT

public:
    // Posted after the list pane was collapsed or expanded from the menu.
    static inline const QString splitViewDidResizeSubviews = QStringLiteral("splitViewDidResizeSubviews");
    static inline const QString missingDestinationMessage =
        QStringLiteral("You need to pick a backup destination before you can make a backup.");

    MainMenuController(UserDefaults& defaults, NotificationCenter& notificationCenter,
                       QObject* parent = nullptr);
    ~MainMenuController() override;
    Q_DISABLE_COPY_MOVE(MainMenuController)

    // "<version>-alpha", "0.0.0-alpha" without a version.
    static QString versionTitle(const QString& version);
    // The two web pages, build settings with documented defaults.
    static QUrl issueReportUrl();
    static QUrl releasesUrl();

    // Filled in each time the coordinator builds a main window.
    void setReferences(SplitViewController* splitViewController, AppDelegate* appDelegate,
                       DependencyContainer* dependencyContainer, ListFeatureViewController* listFeature,
                       DetailFeatureViewController* detailFeatureViewController);

    QMenu* statusMenu() const { return m_statusMenu.get(); }
    void installMenuBar(QMainWindow& window);
    QAction* currentVersionMenuItem() const { return m_currentVersionMenuItem; }
    QList<QAction*> actions() const;

    void openWindow();
    // The preferences window, made once and brought forward.
    void openPreferences();
    PreferencesWindow* preferencesWindow() const { return m_preferencesWindow; }
    void chooseDestination() override { selectBackupDestination(); }
    bool startsAtLogin() const override;
    QList<Application> applications() const override;
    void selectBackupDestination();
    void performBackup();
    void toggleSidebar();
    void sortByName();
    void sortBySynced();
    void search();
    void newIssue();
    void openReleases();
    // Closes the main window the menu bar is on; the program keeps running in the status bar.
    void closeWindow();

    // "Start at login": the desktop's autostart entry for this program, written or removed.
    void setStartsAtLogin(bool starts) override;

    void setSidebarCollapsed(bool collapsed);
    void selectSort(ListSort sort);

Q_SIGNALS:
    void quitRequested();

private:
    QAction* makeAction(const QString& title, const QKeySequence& shortcut,
                        void (MainMenuController::*slot)());
    void expandSidebar();
    // An item that triggers `action` and carries no shortcut.
    QAction* withoutShortcut(QAction* action);

    UserDefaults& m_defaults;
    NotificationCenter& m_notificationCenter;
    QPointer<AppDelegate> m_appDelegate;
    DependencyContainer* m_dependencyContainer = nullptr;
    QPointer<SplitViewController> m_splitViewController;
    QPointer<ListFeatureViewController> m_listFeature;
    QPointer<DetailFeatureViewController> m_detailFeatureViewController;
    QPointer<QMainWindow> m_menuBarWindow;

    std::unique_ptr<QMenu> m_statusMenu;
    QAction* m_openWindow = nullptr;
    QAction* m_selectBackupDestination = nullptr;
    QAction* m_performBackup = nullptr;
    QAction* m_toggleSidebar = nullptr;
    QAction* m_sortByName = nullptr;
    QAction* m_sortBySynced = nullptr;
    QAction* m_search = nullptr;
    QAction* m_newIssue = nullptr;
    QAction* m_openReleases = nullptr;
    QAction* m_openPreferences = nullptr;
    QPointer<PreferencesWindow> m_preferencesWindow;
    QAction* m_currentVersionMenuItem = nullptr;
    QAction* m_startAtLogin = nullptr;
    QAction* m_closeWindow = nullptr;
    QAction* m_quit = nullptr;
};

} // namespace quillory
