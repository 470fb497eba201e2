#include "app/gui/ApplicationDelegateController.h"

#include "app/composition/BackupControllers.h"
#include "app/composition/CoordinatorRouting.h"
#include "app/gui/ApplicationDelegateControllerDelegate.h"
#include "app/gui/ViewControllerFactory.h"
#include "app/gui/WindowFactory.h"
#include "core/controllers/ApplicationController.h"
#include "core/controllers/BackupController.h"
#include "core/controllers/IconController.h"
#include "core/controllers/MachineController.h"
#include "core/controllers/NotificationController.h"
#include "core/models/Settings.h"
#include "core/platform/DockTile.h"
#include "core/platform/Log.h"
#include "gui/features/detail/DetailFeatureViewController.h"
#include "gui/features/firstlaunch/FirstLaunchViewController.h"
#include "gui/features/firstlaunch/WelcomeWindow.h"
#include "gui/features/list/ListFeatureViewController.h"
#include "gui/views/collection/CollectionViewLayoutFactory.h"
#include "gui/views/window/MainWindow.h"
#include "gui/views/window/WindowController.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <utility>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

QString describeMachineError(MachineError error) {
    // Wrapping the error first gives a failed welcome flow the same wording as the same machine
    // error met while building the container.
    return describe(DependencyContainerFailure(error));
}

// For the start-up benchmark, with QUILLORY_STARTUP_MARKERS set: how far the start has come, on standard
// error.
void markStartup(const char* stage) {
    // Read once, at the first call; setting the variable later in the run changes nothing.
    static const bool enabled = qEnvironmentVariableIsSet("QUILLORY_STARTUP_MARKERS");
    if (!enabled)
        return;
    std::fprintf(stderr, "quillory-startup: %s\n", stage);
    std::fflush(stderr);
}

} // namespace

// Nothing is built or shown yet, which leaves the caller time to set the delegate before launch().
ApplicationDelegateController::ApplicationDelegateController(const PlatformServices& services,
                                                             QObject* parent)
    : QObject(parent), m_services(services) {}

ApplicationDelegateController::~ApplicationDelegateController() {
    closeMainWindow();
    destroyClosedWindowControllers();
    if (m_welcomeWindow)
        delete m_welcomeWindow.data();
    if (m_dependencyContainer)
        m_dependencyContainer->backupController().setDelegate(nullptr);
    if (m_firstLaunch)
        m_firstLaunch->backupController().setDelegate(nullptr);
}

WelcomeWindow* ApplicationDelegateController::welcomeWindow() const {
    return m_welcomeWindow.data();
}

std::expected<WindowController*, LaunchError> ApplicationDelegateController::launch() {
    const std::optional<QUrl> destination = Settings(m_services.defaults).destination();
    if (!destination) {
        if (auto shown = launchFirstTime(); !shown)
            return std::unexpected(shown.error());
        return nullptr;
    }
    closeMainWindow();
    if (!m_dependencyContainer) {
        auto root = makeDependencyContainer();
        if (!root)
            return std::unexpected(LaunchError{describe(root.error())});
        m_dependencyContainer = std::move(*root);
        m_settingsObservation = m_services.defaults.observeChanges([this] { settingsMayHaveChanged(); });
        m_routing = std::make_unique<CoordinatorRouting>(*m_dependencyContainer, m_services.defaults, *this);
        m_dependencyContainer->backupController().setDelegate(this);
        m_layoutFactory = std::make_unique<CollectionViewLayoutFactory>();
        m_viewControllerFactory =
            std::make_unique<ViewControllerFactory>(*m_dependencyContainer, m_services, *m_layoutFactory);
        m_windowFactory = std::make_unique<WindowFactory>(*m_dependencyContainer, m_services,
                                                          *m_layoutFactory, *m_viewControllerFactory);
    }
    const auto directories = ApplicationController::applicationDirectories(m_services.folders);
    if (!directories) {
        // A launch that fails after building the root drops it; the next one builds it again.
        dropDependencyContainer();
        return std::unexpected(LaunchError{u"The application folders could not be found."_s});
    }

    WindowFactory::MainWindowParts parts = m_windowFactory->makeMainWindow();
    m_windowController = std::move(parts.windowController);
    m_listFeatureViewController = parts.listFeatureViewController;
    m_detailFeatureViewController = parts.detailFeatureViewController;
    m_detailFeatureViewController->setMachines(m_dependencyContainer->machineController().otherMachines());

    (void)m_dependencyContainer->machineController().refreshOtherMachines();
    m_dependencyContainer->applicationController().load(*directories);
    m_services.dockTile.setBadgeLabel(QString());
    if (m_delegate)
        m_delegate->didCreateMainWindow();
    // Once this runs, the caller's work is done too and the event loop is idle.
    QTimer::singleShot(0, this, [] { markStartup("window built, event loop idle"); });
    return m_windowController.get();
}

std::expected<std::unique_ptr<DependencyContainer>, DependencyContainerFailure>
ApplicationDelegateController::makeDependencyContainer() {
    return DependencyContainer::make(m_services, DependencyContainer::Publication::publishWhereThere);
}

std::expected<void, LaunchError> ApplicationDelegateController::launchFirstTime() {
    closeMainWindow();
    if (m_welcomeWindow)
        m_welcomeWindow->close();
    if (!m_firstLaunch) {
        // Without a destination nothing is published and no record is kept current.
        auto controllers = BackupControllers::make(m_services, false);
        if (!controllers)
            return std::unexpected(LaunchError{describeMachineError(controllers.error())});
        m_firstLaunch = std::move(*controllers);
    }
    m_firstLaunchViewController =
        std::make_unique<FirstLaunchViewController>(m_firstLaunch->backupController());
    m_firstLaunchViewController->setDelegate(this);
    m_firstLaunch->backupController().setDelegate(this);

    auto* window = new WelcomeWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->configure();
    window->setContentView(m_firstLaunchViewController->view());
    m_welcomeWindow = window;
    window->show();
    if (const QScreen* screen = window->screen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    return {};
}

void ApplicationDelegateController::closeMainWindow() {
    // Cleared even when no controller is left, and before the window closes, so nothing reported
    // meanwhile reaches a pane that is going.
    m_listFeatureViewController = nullptr;
    m_detailFeatureViewController = nullptr;
    if (!m_windowController)
        return;
    // The window may be closing itself right now: the controller goes once control is back in the loop.
    WindowController* controller = m_windowController.release();
    // m_windowController is already empty here. If this close leads back through
    // mainWindowDidClose(), the second closeMainWindow() stops at its null test, and the
    // controller is queued for deletion once.
    if (MainWindow* window = controller->window())
        window->close();
    controller->deleteLater();
    // Controllers the event loop has deleted since the last close have become null entries;
    // removing them keeps the list from growing with each reopened window.
    m_closedWindowControllers.removeIf([](const QPointer<WindowController>& gone) { return gone.isNull(); });
    m_closedWindowControllers.append(controller);
}

void ApplicationDelegateController::destroyClosedWindowControllers() {
    // The list is emptied before the first delete, so a destructor that leads back here finds
    // nothing to delete twice. Deleting an object also discards its pending deleteLater().
    for (const QPointer<WindowController>& controller : std::exchange(m_closedWindowControllers, {}))
        delete controller.data();
}

void ApplicationDelegateController::dropDependencyContainer() {
    closeMainWindow();
    destroyClosedWindowControllers();
    m_windowFactory.reset();
    m_viewControllerFactory.reset();
    m_layoutFactory.reset();
    m_routing.reset();
    m_settingsObservation.reset();
    if (m_dependencyContainer)
        m_dependencyContainer->backupController().setDelegate(nullptr);
    m_dependencyContainer.reset();
}

void ApplicationDelegateController::mainWindowDidClose() {
    // The container stays, so the controllers go on working without a window.
    closeMainWindow();
}

void ApplicationDelegateController::applicationWillTerminate() {
    // Where this computer was published, whatever the setting says by now.
    if (m_dependencyContainer)
        m_dependencyContainer->machineController().turnOff(m_dependencyContainer->destination());
}

void ApplicationDelegateController::didSelectDestination(BackupController& controller, const QUrl& url) {
    // The same folder again is a move too while this computer is not published there: it was not there
    // before, and may be now.
    const bool moves = m_dependencyContainer &&
                       (m_dependencyContainer->destination() != url || !m_dependencyContainer->isPublished());
    // The old destination learns first that this computer left it.
    if (moves)
        m_dependencyContainer->machineController().turnOff(m_dependencyContainer->destination());
    if (auto stored = Settings(m_services.defaults).setDestination(url); !stored) {
        Log::write(stored.error().description);
        QMessageBox::warning(nullptr, u"Quillory"_s, stored.error().description);
        return;
    }
    if (m_firstLaunchViewController)
        m_firstLaunchViewController->didSelectDestination(controller, url);
    if (moves)
        moveToTheDestinationSet();
}

void ApplicationDelegateController::settingsMayHaveChanged() {
    // The destination is never cached: one set from outside (quillory config set) moves the program as the
    // menu does. Its own writes come here too, once their move is under way.
    if (!m_dependencyContainer || m_movePending ||
        Settings(m_services.defaults).destination() == m_dependencyContainer->destination())
        return;
    const QUrl previous = m_dependencyContainer->destination();
    Log::write(Log::settings(), u"The destination changed from "_s + previous.toLocalFile() +
                                    u"; this computer moves to the one the settings name"_s);
    m_dependencyContainer->machineController().turnOff(previous);
    moveToTheDestinationSet();
}

void ApplicationDelegateController::moveToTheDestinationSet() {
    // Every controller of the old root works on the old folder: a new root takes over, published in the new
    // destination. Not from inside the old root's own callback.
    m_movePending = true;
    QTimer::singleShot(0, this, [this] {
        m_movePending = false;
        const bool wasShown =
            m_windowController && m_windowController->window() && m_windowController->window()->isVisible();
        dropDependencyContainer();
        const auto launched = launch();
        if (!launched) {
            QMessageBox::warning(nullptr, u"Quillory"_s, launched.error().description);
            return;
        }
        if (wasShown && *launched)
            (*launched)->showWindow();
    });
}

void ApplicationDelegateController::didFinishFirstLaunch() {
    // Called from inside the flow's own button: the flow and its window go once control is back in the loop.
    QTimer::singleShot(0, this, [this] {
        if (m_welcomeWindow)
            m_welcomeWindow->close();
        if (m_firstLaunchViewController)
            m_firstLaunchViewController.release()->deleteLater();
        const auto launched = launch();
        if (!launched) {
            QMessageBox::warning(nullptr, u"Quillory"_s, launched.error().description);
            return;
        }
        // The welcome flow's controllers are not needed once the root exists.
        if (m_dependencyContainer && m_firstLaunch) {
            m_firstLaunch->backupController().setDelegate(nullptr);
            m_firstLaunch.reset();
        }
        if (*launched)
            (*launched)->showWindow();
    });
}

void ApplicationDelegateController::showApplications(const QList<Application>& applications) {
    markStartup("catalogue loaded");
    // Without a window the list is dropped; launch() loads the applications again for the next
    // one.
    if (m_listFeatureViewController)
        m_listFeatureViewController->reload(applications);
}

void ApplicationDelegateController::showOtherMachines(const QList<Machine>& machines) {
    if (m_detailFeatureViewController)
        m_detailFeatureViewController->setMachines(machines);
}

void ApplicationDelegateController::renderDetailAgain() {
    // Does nothing unless the pane shows a single application, which is then rendered again from a
    // copy.
    if (m_detailFeatureViewController && m_detailFeatureViewController->application())
        m_detailFeatureViewController->render(
            DetailFeatureViewController::Single{*m_detailFeatureViewController->application()});
}

} // namespace quillory
