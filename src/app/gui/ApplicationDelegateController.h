#pragma once

#include "app/composition/CoordinatorRoutingViews.h"
#include "app/composition/DependencyContainer.h"
#include "app/composition/PlatformServices.h"
#include "core/controllers/BackupControllerDelegate.h"
#include "core/platform/ObservationToken.h"
#include "gui/features/firstlaunch/FirstLaunchViewControllerDelegate.h"

#include <QObject>
#include <QPointer>
#include <expected>
#include <memory>

namespace quillory {

class ApplicationDelegateControllerDelegate;
class BackupController;
class BackupControllers;
class CollectionViewLayoutFactory;
class CoordinatorRouting;
class DetailFeatureViewController;
class FirstLaunchViewController;
class IconController;
class ListFeatureViewController;
class MachineController;
class NotificationController;
class ViewControllerFactory;
class WelcomeWindow;
class WindowController;
class WindowFactory;

// Why launch() could not build the main window.
struct LaunchError {
    QString description;
};

// The launch coordinator: without a destination it shows the welcome flow on the few controllers that flow
// needs; with one it builds the composition root once and, at every launch, a new main window on it. It
// routes what the controllers report to the panes, stores a chosen destination and, when the destination
// changes while the program runs, moves every controller to the new one.
class ApplicationDelegateController final : public QObject,
                                            public BackupControllerDelegate,
                                            public FirstLaunchViewControllerDelegate,
                                            public CoordinatorRoutingViews {
    Q_OBJECT

public:
    explicit ApplicationDelegateController(const PlatformServices& services, QObject* parent = nullptr);
    ~ApplicationDelegateController() override;
    Q_DISABLE_COPY_MOVE(ApplicationDelegateController)

    ApplicationDelegateControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ApplicationDelegateControllerDelegate* delegate) { m_delegate = delegate; }

    // The main window, built but not shown; nothing on a first launch, which shows the welcome flow instead.
    std::expected<WindowController*, LaunchError> launch();
    std::expected<std::unique_ptr<DependencyContainer>, DependencyContainerFailure> makeDependencyContainer();

    DependencyContainer* dependencyContainer() const { return m_dependencyContainer.get(); }
    WindowController* windowController() const { return m_windowController.get(); }
    ListFeatureViewController* listFeatureViewController() const { return m_listFeatureViewController; }
    DetailFeatureViewController* detailFeatureViewController() const { return m_detailFeatureViewController; }
    FirstLaunchViewController* firstLaunchViewController() const { return m_firstLaunchViewController.get(); }
    // The welcome window while the flow shows.
    WelcomeWindow* welcomeWindow() const;

    // The main window posted "didClose".
    void mainWindowDidClose();
    // The program ends: this computer's record says so.
    void applicationWillTerminate();

    void didSelectDestination(BackupController& controller, const QUrl& url) override;
    void didFinishFirstLaunch() override;

    void showApplications(const QList<Application>& applications) override;
    void showOtherMachines(const QList<Machine>& machines) override;
    void renderDetailAgain() override;

private:
    // The controllers of the welcome flow, before any destination exists.

    std::expected<void, LaunchError> launchFirstTime();
    // The settings file changed: a destination other than the root's moves every controller there.
    void settingsMayHaveChanged();
    // Builds a new root on the destination the settings name, once control is back in the event loop.
    void moveToTheDestinationSet();
    void closeMainWindow();
    // Deletes at once the window controllers still waiting to go; their panes use the root's controllers and
    // the services, so none may outlive them.
    void destroyClosedWindowControllers();
    void dropDependencyContainer();

    PlatformServices m_services;
    ApplicationDelegateControllerDelegate* m_delegate = nullptr;
    // The welcome flow's own, until the composition root is built.
    std::unique_ptr<BackupControllers> m_firstLaunch;
    std::unique_ptr<FirstLaunchViewController> m_firstLaunchViewController;
    QPointer<WelcomeWindow> m_welcomeWindow;
    std::unique_ptr<DependencyContainer> m_dependencyContainer;
    std::unique_ptr<ObservationToken> m_settingsObservation;
    bool m_movePending = false;
    std::unique_ptr<CoordinatorRouting> m_routing;
    std::unique_ptr<CollectionViewLayoutFactory> m_layoutFactory;
    std::unique_ptr<ViewControllerFactory> m_viewControllerFactory;
    std::unique_ptr<WindowFactory> m_windowFactory;
    std::unique_ptr<WindowController> m_windowController;
    QList<QPointer<WindowController>> m_closedWindowControllers;
    ListFeatureViewController* m_listFeatureViewController = nullptr;
    DetailFeatureViewController* m_detailFeatureViewController = nullptr;
};

} // namespace quillory
