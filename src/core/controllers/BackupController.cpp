#include "core/controllers/BackupController.h"

#include "core/controllers/DestinationFolder.h"
#include "core/controllers/MachineController.h"
#include "core/controllers/NotificationController.h"
#include "core/platform/Log.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// Where the tests stop a backup once a copy is in place.
constexpr const char* backedUpStep = "backedUp";

} // namespace

struct BackupController::HeldBackup {
    qsizetype index; // in the pass's list
    ConfinedFolder::StagedWrite write;
};

QString BackupError::description() const {
    switch (kind) {
    case Kind::unableToCreateBackupFolder:
        return u"The backup folder could not be created. "_s + underlying.description;
    case Kind::missingDestination:
        return underlying.description;
    case Kind::missingUrl:
        return u"No folder was chosen."_s;
    case Kind::noBackupDestination:
        return u"There is no backup destination."_s;
    }
    return {};
}

// The three collaborators are kept as references, so they must outlive this controller.
BackupController::BackupController(const MachineController& machineController,
                                   const NotificationController& notificationController,
                                   DirectoryChooser& directoryChooser)
    : m_machineController(machineController), m_notificationController(notificationController),
      m_directoryChooser(directoryChooser) {}

// Tests the path one prefix at a time: for "studio/x" first "studio", then "studio/x". The first
// prefix that is not a folder settles the result, so success does not promise a usable folder: a
// link anywhere, or a plain file at the last component, also returns success and shows up later,
// when replaceBackup() opens the folder.
std::expected<void, BackupError> BackupController::createBackupFolderIfNeeded(const ConfinedFolder& folder,
                                                                              const QString& relative) const {
    const QStringList components = relative.split(u'/');
    for (qsizetype index = 0; index < components.size(); ++index) {
        const ConfinedFolder::Kind kind = folder.kind(components.mid(0, index + 1).join(u'/'));
        if (kind == ConfinedFolder::Kind::folder)
            continue;
        if (kind == ConfinedFolder::Kind::link ||
            (kind != ConfinedFolder::Kind::absent && index + 1 == components.size()))
            return {};
        // Nothing there, or a file where an intermediate folder belongs: the creation reports which.
        if (auto created = folder.createFolderIfNeeded(relative); !created)
            return std::unexpected(
                BackupError{BackupError::Kind::unableToCreateBackupFolder, created.error()});
        // Reached only after a creation, so folders that were already there are not logged. The
        // creation was given the full relative path, which is why the loop need not go on to the
        // deeper components.
        Log::write(Log::backup(), u"Created directory at: "_s + folder.pathOf(relative));
        return {};
    }
    return {};
}

std::expected<ConfinedFolder, BackupError> BackupController::openDestination(const QString& path) const {
    auto opened = DestinationFolder::open(path);
    if (!opened)
        return std::unexpected(BackupError{DestinationFolder::isMissingError(opened.error())
                                               ? BackupError::Kind::missingDestination
                                               : BackupError::Kind::unableToCreateBackupFolder,
                                           opened.error()});
    return std::move(*opened);
}

std::expected<BackupReport, BackupError> BackupController::backup(const QList<Application>& applications,
                                                                  const QUrl& destination) {
    const auto root = openDestination(destination.toLocalFile());
    if (!root)
        return std::unexpected(root.error());
    return backupInto(*root, applications);
}

std::expected<BackupReport, BackupError>
BackupController::backupInto(const ConfinedFolder& destination, const QList<Application>& applications) {
    const QString& name = m_machineController.machine().name();
    // The machine folder is one folder directly in the destination, whatever the host calls itself.
    if (!FileSystem::isSinglePathComponent(name))
        return std::unexpected(BackupError{BackupError::Kind::unableToCreateBackupFolder,
                                           {u"Refused the computer name "_s + name, EINVAL}});
    if (auto created = createBackupFolderIfNeeded(destination, name); !created)
        return std::unexpected(created.error());
    removeLeftovers(destination, name);
    // The applications backed up and those that failed, by their place in the list: the copies of a pass go
    // into place together, some time after they were written.
    std::vector<qsizetype> backedUp;
    std::vector<std::pair<qsizetype, QString>> failed;
    const auto fail = [&](qsizetype index, const QString& reason) {
        Log::write(Log::backup(), reason);
        failed.emplace_back(index, reason);
    };
    std::vector<HeldBackup> held;
    // Every copy written and flushed before any goes into place, then each renamed over its old backup, then
    // their folders flushed: a kill or a power cut on the way leaves each backup old or new, whole.
    const auto commitHeld = [&] {
        std::vector<ConfinedFolder::StagedWrite*> writes;
        for (HeldBackup& backup : held)
            writes.push_back(&backup.write);
        const auto results = ConfinedFolder::commit(writes);
        for (std::size_t index = 0; index < held.size(); ++index) {
            if (results[index])
                backedUp.push_back(held[index].index);
            else
                fail(held[index].index, results[index].error().description);
        }
        held.clear();
    };
    std::deque<PassFolder> folders;
    LocalFileOpener sources;
    for (qsizetype index = 0; index < applications.size(); ++index) {
        const Preferences& preferences = applications[index].preferences();
        const bool isFile = preferences.store().isFile();
        if (isFile && !preferences.url().isLocalFile())
            continue;
        const auto folder = passFolder(folders, destination, name + u'/' + rawValue(preferences.kind()));
        if (!folder) {
            // What was backed up before it stays backed up.
            commitHeld();
            return std::unexpected(folder.error());
        }
        auto staged = isFile ? stageFileBackup(sources, preferences.url().toLocalFile(), **folder)
                             : stageStoreBackup(preferences, **folder);
        if (!staged) {
            fail(index, staged.error().description);
            continue;
        }
        held.push_back({index, std::move(*staged)});
        if (held.size() == maxHeld)
            commitHeld();
    }
    commitHeld();
    std::ranges::sort(backedUp);
    std::ranges::sort(failed, {}, &std::pair<qsizetype, QString>::first);
    BackupReport report;
    for (const auto& [index, reason] : failed)
        report.failures.append({applications[index], reason});
    // One notification, however many were backed up: fifty would bury each other and everything else.
    if (backedUp.size() == 1)
        m_notificationController.postNotification(applications[backedUp.front()], completeNotice);
    else if (backedUp.size() > 1)
        m_notificationController.postSummary(
            u"backup"_s, summaryNotice(qsizetype(backedUp.size()), report.failures.size()));
    return report;
}

std::expected<BackupController::PassFolder*, BackupError>
BackupController::passFolder(std::deque<PassFolder>& folders, const ConfinedFolder& destination,
                             const QString& relative) const {
    const auto found =
        std::ranges::find_if(folders, [&](const PassFolder& folder) { return folder.relative == relative; });
    if (found != folders.end())
        return &*found;
    if (auto created = createBackupFolderIfNeeded(destination, relative); !created)
        return std::unexpected(created.error());
    folders.push_back({destination, relative, std::nullopt});
    return &folders.back();
}

QString BackupController::summaryNotice(qsizetype backedUp, qsizetype failed) {
    QString text = u"Backup complete for "_s + QString::number(backedUp) + u" applications"_s;
    if (failed > 0)
        text += u"; "_s + QString::number(failed) + u" could not be backed up"_s;
    return text;
}

std::expected<ConfinedFolder::StagedWrite, FileSystem::Error>
BackupController::stageFileBackup(LocalFileOpener& sources, const QString& path, PassFolder& folder) const {
    // A FIFO at the source cannot stall the backup; only a regular file is copied, under the name of the file
    // its links point to.
    const LocalFileOpener::Opened source = sources.open(path);
    const auto& input = source.file;
    if (!input)
        return std::unexpected(input.error());
    if (!*input)
        return std::unexpected(
            FileSystem::Error{u"Cannot back up "_s + source.path + u": it is not a regular file"_s, EINVAL});
    const QString fileName = source.path.mid(source.path.lastIndexOf(u'/') + 1);
    const auto backups = backupPlace(folder, fileName);
    if (!backups)
        return std::unexpected(backups.error());
    // A fresh file, so its modification date is the time of this backup, never the source's (or the same
    // bytes dated now); durable, as a backup is what the user falls back on.
    const ConfinedFolder::WriteOptions options{ConfinedFolder::Replacement::replaceChanged,
                                               (*input)->permissions, true};
    return (*backups)->stageCopy((*input)->descriptor.get(), fileName, options, backedUpStep);
}

std::expected<const ConfinedFolder*, FileSystem::Error>
BackupController::backupPlace(PassFolder& folder, const QString& fileName) {
    // A link or a file in the folder's place is refused at the first copy, and so is every copy after it.
    if (!folder.opened)
        folder.opened = folder.destination.folder(folder.relative);
    if (!*folder.opened)
        return std::unexpected(folder.opened->error());
    const ConfinedFolder& backups = **folder.opened;
    // The copy would replace a link or a FIFO planted at the backup's place; it is refused instead, so what
    // stands there is left as it is.
    const ConfinedFolder::Kind existing = backups.kind(fileName);
    if (existing != ConfinedFolder::Kind::absent && existing != ConfinedFolder::Kind::file)
        return std::unexpected(
            FileSystem::refused(ConfinedFolder::refusalOfKind(existing), backups.pathOf(fileName), EEXIST));
    return &backups;
}

std::expected<ConfinedFolder::StagedWrite, FileSystem::Error>
BackupController::stageStoreBackup(const Preferences& preferences, PassFolder& folder) const {
    const QString& fileName = preferences.fileName();
    if (!FileSystem::isSinglePathComponent(fileName))
        return std::unexpected(FileSystem::Error{u"Refused the backup name "_s + fileName, EINVAL});
    const auto content = preferences.store().read(preferences.url());
    if (!content)
        return std::unexpected(FileSystem::Error{u"Cannot back up "_s + preferences.location() + u": "_s +
                                                     content.error().description,
                                                 content.error().code});
    const auto backups = backupPlace(folder, fileName);
    if (!backups)
        return std::unexpected(backups.error());
    const ConfinedFolder::WriteOptions options{ConfinedFolder::Replacement::replaceChanged, 0600, true};
    return (*backups)->stageFile(fileName, *content, options, backedUpStep);
}

void BackupController::removeLeftovers(const ConfinedFolder& destination, const QString& machineName) const {
    for (const QString& relative : {machineName, machineName + u'/' + rawValue(PreferenceKind::library),
                                    machineName + u'/' + rawValue(PreferenceKind::container),
                                    machineName + u'/' + rawValue(PreferenceKind::gsettings),
                                    machineName + u'/' + rawValue(PreferenceKind::kconfig)}) {
        if (destination.kind(relative) != ConfinedFolder::Kind::folder)
            continue;
        if (const auto folder = destination.folder(relative))
            folder->removeStaleTemporaries(ConfinedFolder::staleTemporaryAge);
    }
}

std::expected<BackupReport, BackupError> BackupController::backupAll(const QUrl& destination) {
    if (m_applications.isEmpty())
        return BackupReport{};
    const auto root = openDestination(destination.toLocalFile());
    if (!root)
        return std::unexpected(root.error());
    auto done = backupInto(*root, m_applications);
    if (!done)
        return done;
    Log::write(Log::backup(), u"Backing up to destination: "_s + destination.toLocalFile());
    return done;
}

std::optional<QDateTime> BackupController::backupDate(const Application& application, const Machine& machine,
                                                      const QUrl& destination) const {
    const Preferences& preferences = application.preferences();
    // The file name is always this computer's, also when asking about another computer's backup.
    const QString fileName =
        preferences.store().isFile()
            ? QFileInfo(FileSystem::resolvingSymlinks(preferences.url().toLocalFile())).fileName()
            : preferences.fileName();
    // Another computer's name comes from its record: one plain name, or no backup.
    if (!FileSystem::isSinglePathComponent(machine.name()) || !FileSystem::isSinglePathComponent(fileName))
        return std::nullopt;
    const auto root = ConfinedFolder::open(destination.toLocalFile());
    if (!root)
        return std::nullopt;
    return root->modificationDate(machine.name() + u'/' + rawValue(preferences.kind()) + u'/' + fileName);
}

QList<Application> BackupController::applicationsWithBackup(const QList<Application>& applications,
                                                            const Machine& machine,
                                                            const QUrl& destination) const {
    QList<Application> found;
    if (!FileSystem::isSinglePathComponent(machine.name()))
        return found;
    const auto root = ConfinedFolder::open(destination.toLocalFile());
    if (!root)
        return found;
    // The computer's folder of each kind, opened once; nothing where it cannot be (a link there included).
    std::vector<std::pair<QString, std::optional<ConfinedFolder>>> folders;
    LocalFileOpener sources;
    for (const Application& application : applications) {
        const Preferences& preferences = application.preferences();
        QString fileName = preferences.fileName();
        if (preferences.store().isFile()) {
            if (!preferences.url().isLocalFile())
                continue;
            const QString source = sources.open(preferences.url().toLocalFile()).path;
            fileName = source.mid(source.lastIndexOf(u'/') + 1);
        }
        if (!FileSystem::isSinglePathComponent(fileName))
            continue;
        const QString relative = machine.name() + u'/' + rawValue(preferences.kind());
        auto folder =
            std::ranges::find(folders, relative, &std::pair<QString, std::optional<ConfinedFolder>>::first);
        if (folder == folders.end()) {
            auto opened = root->folder(relative);
            folders.emplace_back(relative, opened ? std::optional(std::move(*opened)) : std::nullopt);
            folder = std::prev(folders.end());
        }
        if (folder->second && folder->second->modificationDate(fileName))
            found.append(application);
    }
    return found;
}

void BackupController::chooseDestination() {
    m_directoryChooser.chooseDirectory([weak = std::weak_ptr(m_lifetime)](std::optional<QUrl> url) {
        // The lock succeeds only while m_lifetime exists, but it keeps just the pointer alive, not
        // the controller. The answer must therefore not arrive while another thread destroys the
        // controller.
        const auto controller = weak.lock();
        // Cancelled or empty: nothing changes and nobody is told.
        if (!controller || !url)
            return;
        // The delegate is read when the answer arrives, so one set while the chooser was open is
        // the one told.
        if (BackupControllerDelegate* delegate = (*controller)->m_delegate)
            delegate->didSelectDestination(**controller, *url);
    });
}

} // namespace quillory
