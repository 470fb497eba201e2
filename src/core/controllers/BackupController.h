#pragma once

#include "core/controllers/BackupControllerDelegate.h"
#include "core/models/Application.h"
#include "core/models/Machine.h"
#include "core/platform/DirectoryChooser.h"
#include "core/platform/FileSystem.h"

#include <QDateTime>
#include <QList>
#include <QUrl>

#include <expected>
#include <memory>
#include <optional>

namespace quillory {

class MachineController;
class NotificationController;

struct BackupError {
    enum class Kind { unableToCreateBackupFolder, missingUrl, noBackupDestination };
    Kind kind;
    FileSystem::Error underlying; // for unableToCreateBackupFolder
    QString description() const;
};

// Copies preferences files into this computer's folder of the destination, one copy per file, dated with the
// time of the backup, and tells when any computer last backed an application up.
class BackupController final {
public:
    BackupController(const MachineController& machineController, const NotificationController& notificationController,
                     DirectoryChooser& directoryChooser);
    Q_DISABLE_COPY_MOVE(BackupController)

    BackupControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(BackupControllerDelegate* delegate) { m_delegate = delegate; }
    const QList<Application>& applications() const { return m_applications; }
    void setApplications(QList<Application> applications) { m_applications = std::move(applications); }

    void chooseDestination();
    std::expected<void, BackupError> backupAll(const QUrl& destination);
    std::expected<void, BackupError> backup(const QList<Application>& applications, const QUrl& destination);
    std::optional<QDateTime> backupDate(const Application& application, const Machine& machine,
                                        const QUrl& destination) const;
    std::expected<void, BackupError> createBackupFolderIfNeeded(const QString& path) const;

private:
    // Copies next to the old backup and renames over it, so a failed copy keeps the previous one.
    std::expected<void, FileSystem::Error> replaceBackup(const QString& source, const QString& target) const;

    BackupControllerDelegate* m_delegate = nullptr;
    const MachineController& m_machineController;
    const NotificationController& m_notificationController;
    DirectoryChooser& m_directoryChooser;
    QList<Application> m_applications;
    // The chooser answers later; its completion holds this weakly.
    std::shared_ptr<BackupController*> m_lifetime = std::make_shared<BackupController*>(this);
};

} // namespace quillory
