/*
 * Builds the whole set of controllers for one destination and turns a failure to do so into a
 * sentence for the user. The factory checks the destination, makes the backup controllers,
 * publishes this computer's record if asked, and only then builds the catalogue and the sync
 * engine. Any error on the way returns early, and the partly built root is destroyed with what it
 * holds. The platform services are borrowed, so they must outlive the root.
 */
#include "app/composition/DependencyContainer.h"

#include "app/composition/BackupControllers.h"
#include "core/controllers/ApplicationController.h"
#include "core/controllers/BackupController.h"
#include "core/controllers/DestinationFolder.h"
#include "core/controllers/IconController.h"
#include "core/controllers/InfoPropertyListController.h"
#include "core/controllers/MergeBase.h"
#include "core/controllers/NotificationController.h"
#include "core/controllers/OperationController.h"
#include "core/controllers/OperationFactory.h"
#include "core/controllers/PreferencesController.h"
#include "core/controllers/PreferencesHistory.h"
#include "core/controllers/PreferencesRestorer.h"
#include "core/controllers/QuietPeriodPusher.h"
#include "core/controllers/SyncController.h"
#include "core/models/DestinationLayout.h"
#include "core/models/Settings.h"
#include "core/platform/ConfinedFolder.h"
#include "core/platform/Dispatch.h"
#include "core/platform/Log.h"
#include "core/platform/SystemFolders.h"

using namespace Qt::StringLiterals;

namespace quillory {

// The visitor picks an overload by the alternative the failure holds. A publish error is itself a
// variant, so it is visited a second time inside its overload.
QString describe(const DependencyContainerFailure& failure) {
    struct Describer {
        QString operator()(DependencyContainerError) const {
            return u"No backup destination is set; choose one with: quillory config set quilloryUrl PATH"_s;
        }
        QString operator()(MachineError error) const {
            switch (error) {
            case MachineError::resolveNameFailed:
                return u"This computer has no host name."_s;
            case MachineError::resolveLocalizedNameFailed:
                return u"This computer has no name to show."_s;
            // Leaves the switch for the shared return below, which also gives the function a
            // result on every path.
            case MachineError::machineEncodingFailed:
                break;
            }
            return u"This computer's record could not be encoded."_s;
        }
        QString operator()(const PublishError& error) const {
            return std::visit(
                [](const auto& cause) -> QString {
                    using Cause = std::decay_t<decltype(cause)>;
                    // The branch is chosen at compile time for each alternative, so `description`
                    // is only named where the type has it. A missing destination already describes
                    // itself and is shown without the prefix; a machine error gets the same words
                    // as one that was not wrapped.
                    if constexpr (std::is_same_v<Cause, FileSystem::Error>)
                        return DestinationFolder::isMissingError(cause)
                                   ? cause.description
                                   : u"This computer's record could not be published: "_s + cause.description;
                    else if constexpr (std::is_same_v<Cause, MachineError>)
                        return Describer{}(cause);
                    else
                        return u"This computer's icon could not be written to the destination."_s;
                },
                error);
        }
    };
    return std::visit(Describer{}, failure);
}

// Defined here, like the destructor, because the header only forward-declares the controllers, and
// the owning pointers need their complete types.
DependencyContainer::DependencyContainer() = default;
DependencyContainer::~DependencyContainer() = default;

// This accessor and the three after it go through the backup controllers, whose type is incomplete
// in the header. The factory sets `m_backup` before it hands out a root, so it is not null here.
BackupController& DependencyContainer::backupController() const {
    return m_backup->backupController();
}

IconController& DependencyContainer::iconController() const {
    return m_backup->iconController();
}

MachineController& DependencyContainer::machineController() const {
    return m_backup->machineController();
}

NotificationController& DependencyContainer::notificationController() const {
    return m_backup->notificationController();
}

std::expected<std::unique_ptr<DependencyContainer>, DependencyContainerFailure>
DependencyContainer::make(const PlatformServices& services, Publication publication) {
    const std::optional<QUrl> destination = Settings(services.defaults).destination();
    // The Sync folder is derived from a local path below, so a URL of another scheme counts as no
    // destination.
    if (!destination || !destination->isLocalFile())
        return std::unexpected(DependencyContainerError::noBackupDestination);
    const QString library = services.folders.libraryDirectory();

    std::unique_ptr<DependencyContainer> root(new DependencyContainer);
    root->m_destination = *destination;
    root->m_dispatch = &services.dispatch;
    const bool publishes = publication != Publication::none;
    root->m_preferencesHistory = std::make_unique<PreferencesHistory>(
        PreferencesHistory::rootIn(services.folders.userDataDirectory()));
    root->m_mergeBase = std::make_unique<MergeBase>(MergeBase::rootIn(services.folders.userDataDirectory()));
    // Has to come before publishing, which goes through the machine controller made here, and
    // before the engine, which also needs the notification controller.
    auto backup = BackupControllers::make(services, publishes);
    if (!backup)
        return std::unexpected(backup.error());
    root->m_backup = std::move(*backup);
    root->m_operationFactory =
        std::make_unique<OperationFactory>(services.workspace, services.shell, services.dispatch);
    root->m_operationController = std::make_unique<OperationController>(
        std::make_unique<OperationQueue>(services.dispatch), services.dispatch);
    root->m_preferencesRestorer = std::make_unique<PreferencesRestorer>(PreferencesRestorer::Dependencies{
        *root->m_operationController, *root->m_operationFactory, services.workspace, services.dispatch,
        *root->m_preferencesHistory, &services.defaults});
    if (publishes) {
        auto published = root->machineController().publish(*destination);
        // True only for a file system error that means the destination is not there; an encoding
        // error or another write error leaves it false.
        const bool missing =
            !published && std::holds_alternative<FileSystem::Error>(published.error()) &&
            DestinationFolder::isMissingError(std::get<FileSystem::Error>(published.error()));
        // With `publishWhereThere` a missing destination is let through and the root is built
        // unpublished. With `publish` the same error ends the build, and any other error ends it
        // in both modes.
        if (!published && !(missing && publication == Publication::publishWhereThere))
            return std::unexpected(published.error());
        // Only a missing destination gets this far without a result, so the variant is sure to
        // hold a file system error.
        if (!published)
            Log::write(Log::registry(), std::get<FileSystem::Error>(published.error()).description);
        // Stays false when publishing was not asked for as well as when the destination was
        // missing.
        root->m_published = published.has_value();
    }
    root->m_infoPlistController = std::make_unique<InfoPropertyListController>();
    root->m_preferencesController =
        std::make_unique<PreferencesController>(library, services.folders.gnustepDefaultsDirectory());
    root->m_applicationController = std::make_unique<ApplicationController>(
        *root->m_preferencesController, services.shell, *root->m_infoPlistController, services.dispatch,
        services.dispatch.makeSerialQueue(u"ApplicationController"_s, QualityOfService::userInitiated));
    root->m_applicationController->setDesktop(&services.workspace);
    // Only the running engine follows anything; a one-off command keeps the rules of a known front.
    const bool followsStores = publishes && !services.workspace.seesFrontmostApplication();
    // The history and the merge base are passed as raw pointers. Both members are declared before
    // the engine, so they are destroyed after it.
    root->m_syncController = std::make_unique<SyncController>(SyncController::Dependencies{
        DestinationLayout(destination->toLocalFile()).syncFolder(), *root->m_applicationController,
        root->machineController(), *root->m_operationController, *root->m_operationFactory, services.shell,
        root->notificationController(), services.workspace, services.notificationCenter, services.dockTile,
        services.dispatch, root->m_preferencesHistory.get(), &services.defaults, root->m_mergeBase.get(),
        !followsStores});
    // Depends on what was asked for, not on whether publishing worked: a root with a missing
    // destination can have a pusher and still skip the clean-up below.
    if (followsStores)
        root->m_quietPeriodPusher = std::make_unique<QuietPeriodPusher>(
            *root->m_syncController, services.preferencesChangeMonitor, services.dispatch);
    // What an interrupted push or apply of an earlier run left in this computer's Sync folders: temporaries
    // go, a killed apply's claims come back as waiting files.
    if (root->m_published) {
        (void)root->m_syncController->removeLeftovers(ConfinedFolder::staleTemporaryAge);
        root->m_syncController->recoverInterruptedApplies();
    }
    return root;
}

} // namespace quillory
