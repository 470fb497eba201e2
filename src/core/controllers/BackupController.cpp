#include "core/controllers/BackupController.h"

#include "core/controllers/MachineController.h"
#include "core/controllers/NotificationController.h"
#include "core/models/DestinationLayout.h"
#include "core/platform/Log.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace quillory {

QString BackupError::description() const {
    switch (kind) {
    case Kind::unableToCreateBackupFolder: return u"The backup folder could not be created. "_s + underlying.description;
    case Kind::missingUrl: return u"No folder was chosen."_s;
    case Kind::noBackupDestination: return u"There is no backup destination."_s;
    }
    return {};
}

BackupController::BackupController(const MachineController& machineController,
                                   const NotificationController& notificationController,
                                   DirectoryChooser& directoryChooser)
    : m_machineController(machineController), m_notificationController(notificationController),
      m_directoryChooser(directoryChooser) {}

std::expected<void, BackupError> BackupController::createBackupFolderIfNeeded(const QString& path) const {
    if (FileSystem::exists(path))
        return {};
    if (auto created = FileSystem::createFolderIfNeeded(path); !created)
        return std::unexpected(BackupError{BackupError::Kind::unableToCreateBackupFolder, created.error()});
    Log::write(u"Created directory at: "_s + path);
    return {};
}

std::expected<void, BackupError> BackupController::backup(const QList<Application>& applications,
                                                          const QUrl& destination) {
    const DestinationLayout layout(destination.toLocalFile());
    const QString& name = m_machineController.machine().name();
    if (auto created = createBackupFolderIfNeeded(layout.machineFolder(name)); !created)
        return created;
    for (const Application& application : applications) {
        const Preferences& preferences = application.preferences();
        if (!preferences.url().isLocalFile())
            continue;
        const QString source = FileSystem::resolvingSymlinks(preferences.url().toLocalFile());
        const QString folder = layout.backupFolder(name, preferences.kind());
        const QString target = folder + u'/' + QFileInfo(source).fileName();
        if (auto created = createBackupFolderIfNeeded(folder); !created)
            return created;
        if (auto replaced = replaceBackup(source, target); !replaced) {
            Log::write(replaced.error().description);
            continue;
        }
        m_notificationController.postNotification(application, u"Backup complete"_s);
    }
    return {};
}

std::expected<void, FileSystem::Error> BackupController::replaceBackup(const QString& source,
                                                                       const QString& target) const {
    const QString temporary = FileSystem::temporarySibling(target);
    auto result = FileSystem::copyFile(source, temporary);
    if (result)
        result = FileSystem::setModificationDateToNow(temporary);
    if (result)
        result = FileSystem::replace(temporary, target);
    if (!result)
        FileSystem::remove(temporary);
    return result;
}

std::expected<void, BackupError> BackupController::backupAll(const QUrl& destination) {
    if (m_applications.isEmpty())
        return {};
    if (auto created = createBackupFolderIfNeeded(destination.toLocalFile()); !created)
        return created;
    if (auto done = backup(m_applications, destination); !done)
        return done;
    Log::write(u"Backing up to destination: "_s + destination.toLocalFile());
    return {};
}

std::optional<QDateTime> BackupController::backupDate(const Application& application, const Machine& machine,
                                                      const QUrl& destination) const {
    const Preferences& preferences = application.preferences();
    // The file name is always this computer's, also when asking about another computer's backup.
    const QString source = FileSystem::resolvingSymlinks(preferences.url().toLocalFile());
    const QString path = DestinationLayout(destination.toLocalFile())
                             .backupFile(machine.name(), preferences.kind(), QFileInfo(source).fileName());
    return FileSystem::modificationDate(path);
}

void BackupController::chooseDestination() {
    m_directoryChooser.chooseDirectory([weak = std::weak_ptr(m_lifetime)](std::optional<QUrl> url) {
        const auto controller = weak.lock();
        // Cancelled or empty: nothing changes and nobody is told.
        if (!controller || !url)
            return;
        if (BackupControllerDelegate* delegate = (*controller)->m_delegate)
            delegate->didSelectDestination(**controller, *url);
    });
}

} // namespace quillory
