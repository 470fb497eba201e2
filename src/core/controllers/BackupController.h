#pragma once

#include "core/controllers/BackupControllerDelegate.h"
#include "core/controllers/BackupReport.h"
#include "core/models/Application.h"
#include "core/models/Machine.h"
#include "core/platform/ConfinedFolder.h"
#include "core/platform/DirectoryChooser.h"
#include "core/platform/FileSystem.h"
#include "core/platform/LocalFileOpener.h"

#include <QDateTime>
#include <QList>
#include <QUrl>
#include <deque>
#include <expected>
#include <memory>
#include <optional>

namespace quillory {

class MachineController;
class NotificationController;

struct BackupError {
    // missingDestination: the destination itself is not there; it is never created.
    enum class Kind { unableToCreateBackupFolder, missingUrl, noBackupDestination, missingDestination };
    Kind kind;
    FileSystem::Error underlying; // for unableToCreateBackupFolder and missingDestination
    QString description() const;
};

// Copies preferences files into this computer's folder of the destination, one copy per file, dated with the
// time of the backup, and tells when any computer last backed an application up. The destination is opened
// once per operation, following the links of its own path (the user chose it); nothing below it is followed,
// so a link planted there by another computer or the cloud service is refused, never written through.
class BackupController final {
public:
    static inline const QString completeNotice = QStringLiteral("Backup complete");
    // The one notification of a backup of several applications.
    static QString summaryNotice(qsizetype backedUp, qsizetype failed);

    BackupController(const MachineController& machineController,
                     const NotificationController& notificationController,
                     DirectoryChooser& directoryChooser);
    Q_DISABLE_COPY_MOVE(BackupController)

    BackupControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(BackupControllerDelegate* delegate) { m_delegate = delegate; }
    const QList<Application>& applications() const { return m_applications; }
    void setApplications(QList<Application> applications) { m_applications = std::move(applications); }

    void chooseDestination();
    // Both finish without failure when single applications fail; the report names them.
    std::expected<BackupReport, BackupError> backupAll(const QUrl& destination);
    std::expected<BackupReport, BackupError> backup(const QList<Application>& applications,
                                                    const QUrl& destination);
    std::optional<QDateTime> backupDate(const Application& application, const Machine& machine,
                                        const QUrl& destination) const;
    // The applications, in order, whose backupDate for that computer is not empty, with the destination and
    // its folders opened once for all of them.
    QList<Application> applicationsWithBackup(const QList<Application>& applications, const Machine& machine,
                                              const QUrl& destination) const;
    // When nothing exists at `relative` below `folder` (a plain file counts as existing), creates the folder
    // there with its intermediate folders. A link on the way counts as existing too and is never followed:
    // the copies into it are then refused one by one.
    std::expected<void, BackupError> createBackupFolderIfNeeded(const ConfinedFolder& folder,
                                                                const QString& relative) const;

private:
    // The destination as it is; missingDestination when it is not there.
    std::expected<ConfinedFolder, BackupError> openDestination(const QString& path) const;
    std::expected<BackupReport, BackupError> backupInto(const ConfinedFolder& destination,
                                                        const QList<Application>& applications);
    // A folder of backups as one pass found it: made when missing at its first use, opened at its first copy,
    // then kept for all the copies after.
    struct PassFolder {
        const ConfinedFolder& destination;
        QString relative;
        std::optional<std::expected<ConfinedFolder, FileSystem::Error>> opened;
    };
    // The pass's folder at `relative` below the destination; a folder that cannot be made ends the pass.
    std::expected<PassFolder*, BackupError> passFolder(std::deque<PassFolder>& folders,
                                                       const ConfinedFolder& destination,
                                                       const QString& relative) const;
    // A copy of one application's preferences written beside its old backup, to be renamed over it with the
    // others of the pass, so a failed copy keeps the previous one; an old backup that holds the same bytes
    // stays, dated now.
    struct HeldBackup;
    // Staged copies a pass holds at most: each keeps its temporary file open until it is put in place.
    static constexpr std::size_t maxHeld = 64;
    std::expected<ConfinedFolder::StagedWrite, FileSystem::Error>
    stageFileBackup(LocalFileOpener& sources, const QString& path, PassFolder& folder) const;
    // The content of preferences that are no file, as <file name> in the folder.
    std::expected<ConfinedFolder::StagedWrite, FileSystem::Error>
    stageStoreBackup(const Preferences& preferences, PassFolder& folder) const;
    // The folder a backup goes into, when nothing but a regular file stands at its name.
    static std::expected<const ConfinedFolder*, FileSystem::Error> backupPlace(PassFolder& folder,
                                                                               const QString& fileName);
    // Our own temporary files left by an interrupted backup in this computer's folders.
    void removeLeftovers(const ConfinedFolder& destination, const QString& machineName) const;

    BackupControllerDelegate* m_delegate = nullptr;
    const MachineController& m_machineController;
    const NotificationController& m_notificationController;
    DirectoryChooser& m_directoryChooser;
    QList<Application> m_applications;
    // The chooser answers later; its completion holds this weakly.
    std::shared_ptr<BackupController*> m_lifetime = std::make_shared<BackupController*>(this);
};

} // namespace quillory
