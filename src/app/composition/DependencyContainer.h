#pragma once

#include "app/composition/PlatformServices.h"
#include "core/controllers/MachineController.h"

#include <QString>
#include <QUrl>
#include <expected>
#include <memory>
#include <variant>

namespace quillory {

class ApplicationController;
class BackupController;
class BackupControllers;
class Dispatch;
class IconController;
class InfoPropertyListController;
class NotificationController;
class OperationController;
class OperationFactory;
class PreferencesController;
class MergeBase;
class PreferencesHistory;
class PreferencesRestorer;
class QuietPeriodPusher;
class SyncController;

enum class DependencyContainerError { noBackupDestination };

// Why the composition root could not be built.
using DependencyContainerFailure = std::variant<DependencyContainerError, MachineError, PublishError>;
QString describe(const DependencyContainerFailure& failure);

// The composition root: one instance of every controller, built in a fixed order, each handed the ones it
// needs. It lives as long as the program; whatever shows the controllers borrows them from here.
class DependencyContainer final {
public:
    // Whether this computer is announced in the destination (record and icon) and its record kept current by
    // the state timer. The agent does both and fails without the destination; the program does both where
    // the destination is there, and is built all the same where it is not (its window says so and offers
    // another); one-off commands never write the record.
    enum class Publication { publish, publishWhereThere, none };

    static std::expected<std::unique_ptr<DependencyContainer>, DependencyContainerFailure>
    make(const PlatformServices& services, Publication publication);
    ~DependencyContainer();
    Q_DISABLE_COPY_MOVE(DependencyContainer)

    ApplicationController& applicationController() const { return *m_applicationController; }
    BackupController& backupController() const;
    IconController& iconController() const;
    MachineController& machineController() const;
    SyncController& syncController() const { return *m_syncController; }
    NotificationController& notificationController() const;
    InfoPropertyListController& infoPlistController() const { return *m_infoPlistController; }
    PreferencesController& preferencesController() const { return *m_preferencesController; }
    OperationController& operationController() const { return *m_operationController; }
    OperationFactory& operationFactory() const { return *m_operationFactory; }
    // The destination the root was built for: its Sync folder, and where this computer was published.
    const QUrl& destination() const { return m_destination; }
    // Whether this computer's record was published there.
    bool isPublished() const { return m_published; }
    const PreferencesHistory& preferencesHistory() const { return *m_preferencesHistory; }
    // Undo and restore, from the window and from a notification's Undo.
    PreferencesRestorer& preferencesRestorer() const { return *m_preferencesRestorer; }
    // The running engine's pushes where the workspace does not say which application is in front; null
    // elsewhere.
    QuietPeriodPusher* quietPeriodPusher() const { return m_quietPeriodPusher.get(); }
    // The services' dispatch, whose main queue the controllers answer on.
    Dispatch& dispatch() const { return *m_dispatch; }

private:
    DependencyContainer();

    // Declared in building order; destroyed in reverse, so nothing outlives what it was handed.
    std::unique_ptr<PreferencesHistory> m_preferencesHistory;
    std::unique_ptr<MergeBase> m_mergeBase;
    std::unique_ptr<BackupControllers> m_backup;
    std::unique_ptr<OperationFactory> m_operationFactory;
    std::unique_ptr<OperationController> m_operationController;
    std::unique_ptr<PreferencesRestorer> m_preferencesRestorer;
    std::unique_ptr<InfoPropertyListController> m_infoPlistController;
    std::unique_ptr<PreferencesController> m_preferencesController;
    std::unique_ptr<ApplicationController> m_applicationController;
    std::unique_ptr<SyncController> m_syncController;
    std::unique_ptr<QuietPeriodPusher> m_quietPeriodPusher;
    Dispatch* m_dispatch = nullptr;
    QUrl m_destination;
    bool m_published = false;
};

} // namespace quillory
