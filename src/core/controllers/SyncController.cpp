#include "core/controllers/SyncController.h"

#include "core/controllers/ApplyPassProgress.h"
#include "core/controllers/DestinationFolder.h"
#include "core/controllers/MachineController.h"
#include "core/controllers/MergeBase.h"
#include "core/controllers/NotificationController.h"
#include "core/controllers/OperationController.h"
#include "core/controllers/OperationFactory.h"
#include "core/controllers/PendingClaim.h"
#include "core/controllers/PendingFile.h"
#include "core/controllers/PendingFileGroup.h"
#include "core/controllers/PendingMerge.h"
#include "core/controllers/PreferencesHistory.h"
#include "core/controllers/PreferencesRestorer.h"
#include "core/controllers/ReplacementContent.h"
#include "core/models/AppliedReplace.h"
#include "core/models/DestinationLayout.h"
#include "core/models/Settings.h"
#include "core/platform/Dispatch.h"
#include "core/platform/DockTile.h"
#include "core/platform/Log.h"
#include "core/platform/NotificationCenter.h"
#include "core/platform/Workspace.h"
#include "plist/PropertyListReader.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// A file left for the next pass because the preferences changed while it was applied is no failure.
QString notSynced(const QString& bundleName, const FileSystem::Error& error) {
    return (error.code == PendingFile::localChangedMeanwhile ? u"🍫 Not synced yet "_s
                                                             : u"🍫 Could not sync "_s) +
           bundleName + u": "_s + error.description;
}

// Links are not resolved here; callers that need the target's own name or date do that themselves.
QString localPath(const Application& application) {
    return application.preferences().url().toLocalFile();
}

// The local preferences as their store reads them: no larger than another computer would apply, a bigger
// file refused (EFBIG) before anything of it is read, since no computer would take it.
std::expected<QByteArray, FileSystem::Error> readLocalContent(const Application& application) {
    const Preferences& preferences = application.preferences();
    return preferences.store().read(preferences.url());
}

// That content as a dictionary to compare.
std::optional<PlistValue::Dictionary> preferencesOf(const Application& application,
                                                    const QByteArray& content) {
    const Preferences& preferences = application.preferences();
    auto dictionary = preferences.store().dictionary(content, preferences.url());
    if (!dictionary)
        return std::nullopt;
    return std::move(*dictionary);
}

// Preferences waiting in another computer's Pending folder, read no larger than ones we would apply.
std::optional<PlistValue::Dictionary>
readWaitingPreferences(const ConfinedFolder& sync, const QString& relative, const Application& application) {
    const auto content = sync.readFile(relative, PendingFile::maxSize);
    if (!content)
        return std::nullopt;
    const Preferences& preferences = application.preferences();
    auto dictionary = preferences.store().dictionary(*content, preferences.url());
    if (!dictionary)
        return std::nullopt;
    return std::move(*dictionary);
}

// The local preferences file, as the file its links point to; only a regular file is copied.
std::expected<FileDescriptor, FileSystem::Error> openLocalFile(const QString& path) {
    auto opened = FileSystem::openRegularFile(path);
    if (!opened)
        return std::unexpected(opened.error());
    if (!*opened)
        return std::unexpected(FileSystem::Error{u"Not a regular file: "_s + path, EINVAL});
    return std::move((*opened)->descriptor);
}

// Writes the preferences into the Sync folder: a file store's file byte for byte, another store's content.
std::expected<ConfinedFolder::WriteResult, FileSystem::Error>
copyPreferences(const Application& application, const ConfinedFolder& folder, const QString& relative,
                const ConfinedFolder::WriteOptions& options) {
    const Preferences& preferences = application.preferences();
    if (preferences.store().isFile()) {
        const auto source = openLocalFile(FileSystem::resolvingSymlinks(localPath(application)));
        if (!source)
            return std::unexpected(source.error());
        return folder.copyFile(source->get(), relative, options);
    }
    const auto content = preferences.store().read(preferences.url());
    if (!content)
        return std::unexpected(content.error());
    return folder.writeFile(relative, *content, options);
}

// The name the preferences travel under.
QString travellingName(const Application& application) {
    const Preferences& preferences = application.preferences();
    return preferences.store().isFile()
               ? QFileInfo(FileSystem::resolvingSymlinks(localPath(application))).fileName()
               : preferences.fileName();
}

// Whether the apply changed the local content, so that what it replaced can be put back.
bool changesLocal(const PendingMerge& merge) {
    const PendingMerge::Outcome outcome = merge.decision().outcome;
    return outcome == PendingMerge::Outcome::replaced || outcome == PendingMerge::Outcome::merged;
}

// What the Undo on the apply's notification puts back; none when it replaced nothing that was kept.
std::optional<AppliedReplace> undoOf(const PendingMerge& merge) {
    if (!changesLocal(merge) || !merge.kept() || !merge.decision().content)
        return std::nullopt;
    return AppliedReplace{*merge.kept(), PreferencesHistory::hashOf(*merge.decision().content)};
}

} // namespace

SyncController::SyncController(const Dependencies& dependencies)
    : m_destination(dependencies.destination), m_applicationController(dependencies.applicationController),
      m_shellController(dependencies.shellController), m_machineController(dependencies.machineController),
      m_operationController(dependencies.operationController),
      m_operationFactory(dependencies.operationFactory), m_workspace(dependencies.workspace),
      m_notificationController(dependencies.notificationController),
      m_notificationCenter(dependencies.notificationCenter), m_dockTile(dependencies.dockTile),
      m_dispatch(dependencies.dispatch), m_history(dependencies.history), m_defaults(dependencies.defaults),
      m_bases(dependencies.bases), m_seesFrontmostApplication(dependencies.seesFrontmostApplication),
      m_lifetime(std::make_shared<SyncController*>(this)) {
    // The first delivery comes at once, while the catalogue is still empty, and so does nothing.
    m_observation = m_workspace.observeFrontmostApplication([weak = std::weak_ptr(m_lifetime)] {
        if (const auto engine = weak.lock())
            (*engine)->frontmostApplicationDidChange();
    });
    m_becomeKeyObservation =
        m_notificationCenter.addObserver(NotificationCenter::becomeKey, [weak = std::weak_ptr(m_lifetime)] {
            if (const auto engine = weak.lock())
                (*engine)->mainWindowDidBecomeKey();
        });
}

SyncController::~SyncController() = default;

void SyncController::setApplications(QList<Application> applications) {
    m_applications = std::move(applications);
    m_sweptPreferencesFolders = false;
}

// Joins strings only: the folder need not exist. Paths built from it are absolute, while
// ownFolder() gives the same place relative to the sync folder.
QString SyncController::machineFolder(const QString& name) const {
    return m_destination + u'/' + name;
}

// The absolute path of this computer's mark for the application. snapshotPreferences() turns it
// back into a relative one before it touches the disk.
QString SyncController::backupFile(const Application& application) const {
    return machineFolder(m_machineController.machine().name()) + u'/' + DestinationLayout::backupFolderName +
           u'/' + application.preferences().fileName();
}

std::expected<ConfinedFolder, FileSystem::Error> SyncController::syncFolder(Creation creation) const {
    // The destination is the user's choice and may itself be a link; the Sync folder in it is not followed.
    // Only the Sync folder is ever created, never the destination.
    const QFileInfo sync(m_destination);
    auto destination = DestinationFolder::open(sync.path());
    if (!destination)
        return destination;
    return creation == Creation::whereMissing ? destination->createFolderIfNeeded(sync.fileName())
                                              : destination->folder(sync.fileName());
}

// Relative to the sync folder, as the calls on ConfinedFolder expect.
QString SyncController::ownFolder(const QString& child) const {
    return m_machineController.machine().name() + u'/' + child;
}

std::optional<QString> SyncController::relativeToSyncFolder(const QString& path) const {
    // The slash belongs to the prefix: with destination /data/Sync the path
    // /data/Sync/desk/a.plist becomes desk/a.plist, while /data/Sync2/a.plist is turned down and
    // not taken for a file inside.
    const QString prefix = m_destination + u'/';
    if (!path.startsWith(prefix))
        return std::nullopt;
    return path.mid(prefix.size());
}

QString SyncController::pendingFolder() const {
    return machineFolder(m_machineController.machine().name()) + u'/' + DestinationLayout::pendingFolderName;
}

std::optional<QDateTime> SyncController::modificationDate(const Application& application) const {
    return application.preferences().store().modificationDate(application.preferences().url());
}

bool SyncController::isSynced(const Application& application, const QString& computerName) const {
    const QString& fileName = application.preferences().fileName();
    if (!FileSystem::isSinglePathComponent(computerName) || !FileSystem::isSinglePathComponent(fileName))
        return false;
    const auto sync = syncFolder();
    return sync && sync->kind(computerName + u'/' + DestinationLayout::backupFolderName + u'/' + fileName) ==
                       ConfinedFolder::Kind::file;
}

std::expected<void, FileSystem::Error> SyncController::sync(const Application& application) {
    const auto sync = syncFolder(Creation::whereMissing);
    if (!sync)
        return std::unexpected(sync.error());
    const auto backup = sync->createFolderIfNeeded(ownFolder(DestinationLayout::backupFolderName));
    if (!backup)
        return std::unexpected(backup.error());
    // Written whole and renamed into place, so the mark is never a partial copy. An existing copy stays: the
    // first one made is the mark.
    const QString fileName = travellingName(application);
    ConfinedFolder::WriteOptions options{ConfinedFolder::Replacement::keepExisting, 0600, true};
    const auto copied = copyPreferences(application, *backup, fileName, options);
    if (!copied)
        return std::unexpected(copied.error());
    if (*copied == ConfinedFolder::WriteResult::alreadyExisted) {
        // Only a regular file marks. A link or a special file in its place is replaced itself, never written
        // through; a folder is not ours to remove.
        const ConfinedFolder::Kind kind = backup->kind(fileName);
        if (kind == ConfinedFolder::Kind::folder)
            return std::unexpected(
                FileSystem::refused(ConfinedFolder::refusalOfKind(kind), backup->pathOf(fileName), EISDIR));
        if (kind != ConfinedFolder::Kind::file) {
            options.replacement = ConfinedFolder::Replacement::replaceExisting;
            if (auto replaced = copyPreferences(application, *backup, fileName, options); !replaced)
                return std::unexpected(replaced.error());
        }
    }
    if (auto pending = sync->createFolderIfNeeded(ownFolder(DestinationLayout::pendingFolderName)); !pending)
        return std::unexpected(pending.error());
    m_pendingApplications.insert(application);
    return {};
}

std::expected<void, FileSystem::Error> SyncController::unsync(const Application& application) {
    const auto sync = syncFolder();
    if (!sync)
        return std::unexpected(sync.error());
    if (auto removed = sync->removeFile(ownFolder(DestinationLayout::backupFolderName) + u'/' +
                                        application.preferences().fileName());
        !removed)
        return removed;
    m_pendingApplications.remove(application);
    return {};
}

void SyncController::frontmostApplicationDidChange() {
    // Where the session does not say which application is in front, what it does say (an X client under
    // XWayland) would move the baselines that the stores' changes are compared with.
    if (!m_seesFrontmostApplication)
        return;
    const std::optional<RunningApplication> frontmost = m_workspace.frontmostApplication();
    if (!frontmost || frontmost->bundleIdentifier.isEmpty())
        return;
    const auto found = std::ranges::find_if(m_applications, [&](const Application& application) {
        return application.propertyList().bundleIdentifier() == frontmost->bundleIdentifier;
    });
    if (found == m_applications.end())
        return;
    // A copy: the catalogue may be replaced while we work.
    const Application application = *found;
    snapshotPreferences(application, backupFile(application));
    processPendingApplications();
}

void SyncController::snapshotPreferences(const Application& application, const QString& backupPath) {
    const auto relative = relativeToSyncFolder(backupPath);
    const auto sync = syncFolder();
    if (!relative || !sync || sync->kind(*relative) != ConfinedFolder::Kind::file)
        return;
    // The same bounded read as the push: a file no computer would take leaves no snapshot to hold, only the
    // mark that it was too large, so that a file which fits when the user leaves counts as changed.
    const auto content = readLocalContent(application);
    if (!content && content.error().code == EFBIG) {
        m_plistHashDictionary.remove(application);
        m_snapshotTooLarge.insert(application);
    } else if (auto preferences = content ? preferencesOf(application, *content) : std::nullopt) {
        m_plistHashDictionary.insert(application, std::move(*preferences));
        m_snapshotTooLarge.remove(application);
    }
    m_pendingApplications.insert(application);
}

void SyncController::takeBaseline(const Application& application) {
    snapshotPreferences(application, backupFile(application));
}

void SyncController::preferencesDidChange(const Application& application) {
    m_applicationHasBeenActive.remove(application);
}

void SyncController::preferencesDidSettle(const Application& application) {
    // Only an application synced here has a baseline, or the mark that its file was too large for one.
    if (!m_plistHashDictionary.contains(application) && !m_snapshotTooLarge.contains(application))
        return;
    m_applicationHasBeenActive.insert(application);
    m_pendingApplications.insert(application);
    (void)pushPreferences(application);
}

void SyncController::retrySettledPushes() {
    processPendingApplications();
}

bool SyncController::isFrontmost(const Application& application) const {
    if (!m_seesFrontmostApplication)
        return false;
    const std::optional<RunningApplication> frontmost = m_workspace.frontmostApplication();
    return frontmost && !frontmost->bundleIdentifier.isEmpty() &&
           frontmost->bundleIdentifier == application.propertyList().bundleIdentifier();
}

void SyncController::processPendingApplications() {
    const QSet<Application> pending = m_pendingApplications;
    for (const Application& application : pending) {
        // Where the stores are followed, only a store that has settled since it changed has anything to push.
        if (!m_seesFrontmostApplication && !m_applicationHasBeenActive.contains(application))
            continue;
        if (isFrontmost(application))
            m_applicationHasBeenActive.insert(application);
        else
            (void)pushPreferences(application);
    }
    (void)applyPendingForStoppedApplications();
}

bool SyncController::isThisComputersFolder(const QString& folderName) const {
    const QString& name = m_machineController.machine().name();
    // The folder named exactly after us is ours even when the name has capitals, which the lower-case test
    // below would miss.
    if (folderName == name)
        return true;
    // The test runs on the URL as it is written out, percent-encoded.
    return QUrl::fromLocalFile(machineFolder(folderName))
        .toString(QUrl::FullyEncoded)
        .contains(name.toLower());
}

std::expected<void, FileSystem::Error> SyncController::pushPreferences(const Application& application) {
    const auto sync = syncFolder();
    if (!sync)
        return std::unexpected(sync.error());
    const auto entries = sync->entries();
    if (!entries)
        return std::unexpected(entries.error());

    const QString& fileName = application.preferences().fileName();
    bool handled = false;
    // The first failure; the computers after it still get the change.
    std::optional<FileSystem::Error> failure;
    // Read at the first computer that needs it, for all of them.
    std::optional<PushSource> source;
    for (const ConfinedFolder::Entry& entry : *entries) {
        // Only folders are computers; a link in their place is never followed.
        if (entry.kind != ConfinedFolder::Kind::folder || isThisComputersFolder(entry.name))
            continue;
        if (sync->kind(entry.name + u'/' + DestinationLayout::backupFolderName + u'/' + fileName) !=
            ConfinedFolder::Kind::file)
            continue;
        const QString pending = entry.name + u'/' + DestinationLayout::pendingFolderName;
        if (auto created = sync->createFolderIfNeeded(pending); !created) {
            // A Pending folder of the wrong kind (a conflict copy, a link) refuses that computer alone; the
            // handle logs it once. Anything else is a failure, tried again at the next change.
            const ConfinedFolder::Kind kind = sync->kind(pending);
            if (kind != ConfinedFolder::Kind::absent && kind != ConfinedFolder::Kind::folder)
                continue;
            Log::write(Log::sync(), u"🍫 Could not add "_s + application.propertyList().bundleName() +
                                        u" to "_s + entry.name + u": "_s + created.error().description);
            if (!failure)
                failure = created.error();
            continue;
        }
        const auto offered =
            pushPreferencesToComputer(application, pendingFile(entry.name, fileName), entry.name, source);
        if (!offered && !failure)
            failure = offered.error();
        else if (offered && *offered)
            handled = true;
    }
    if (failure) {
        // Tried again at the next change of the frontmost application, as after a failed listing.
        m_pendingApplications.insert(application);
        return std::unexpected(*failure);
    }
    // Forgotten once every computer was offered the change: dropped after the first, the computers after it
    // that had no waiting file would never get it.
    if (handled) {
        m_applicationHasBeenActive.remove(application);
        if (m_seesFrontmostApplication) {
            m_plistHashDictionary.remove(application);
            m_snapshotTooLarge.remove(application);
        } else if (source) {
            // The store is followed all along: what went out is the baseline of its next change.
            rebaseline(application, *source);
        }
        m_unsentMerges.remove(application);
    }
    if (m_bases && source && source->pushed && source->content) {
        const QString identifier = PreferencesHistory::identifierFor(application);
        if (auto remembered = m_bases->rememberPushed(identifier, *source->content); !remembered)
            Log::write(Log::sync(), u"Could not remember the merge base "_s + m_bases->pathOf(identifier) +
                                        u": "_s + remembered.error().description);
    }
    return {};
}

void SyncController::rebaseline(const Application& application, const PushSource& source) {
    if (source.preferences) {
        m_plistHashDictionary.insert(application, *source.preferences);
        m_snapshotTooLarge.remove(application);
    } else if (!source.content && source.content.error().code == EFBIG) {
        m_plistHashDictionary.remove(application);
        m_snapshotTooLarge.insert(application);
    }
    // Content that does not read leaves the baseline as it was, so the next good version counts as changed.
}

// The file keeps its name in every computer's folder, since the receiving side finds the
// application by that name alone.
QString SyncController::pendingFile(const QString& computerName, const QString& fileName) const {
    return machineFolder(computerName) + u'/' + DestinationLayout::pendingFolderName + u'/' + fileName;
}

std::expected<bool, FileSystem::Error>
SyncController::pushPreferencesToComputer(const Application& candidate, const QString& pendingPath,
                                          const QString& computerName, std::optional<PushSource>& source) {
    // A copy: the caller may hand us an element of the very sets this changes.
    const Application application = candidate;
    if (!m_applicationHasBeenActive.contains(application))
        return false;
    if (m_machineController.machine().state() != Machine::State::active)
        return false;

    const QString bundleName = application.propertyList().bundleName();
    const auto sync = syncFolder();
    const auto relative = relativeToSyncFolder(pendingPath);
    // Atomic, so the other computer never applies a file that is still being written. True when it was,
    // false when that computer refused it.
    const auto offer = [&]() -> std::expected<bool, FileSystem::Error> {
        std::expected<ConfinedFolder::WriteResult, FileSystem::Error> copied =
            std::unexpected(FileSystem::Error{u"Not in the Sync folder: "_s + pendingPath, EINVAL});
        if (!sync)
            copied = std::unexpected(sync.error());
        else if (relative)
            // The very content compared below.
            copied = sync->writeFile(*relative, *source->content, {});
        if (!copied) {
            // A folder in the file's place refuses that computer alone; reading it logged that once.
            if (sync && relative && sync->kind(*relative) == ConfinedFolder::Kind::folder)
                return false;
            Log::write(Log::sync(), u"🍫 Could not add "_s + bundleName + u" to "_s + computerName + u": "_s +
                                        copied.error().description);
            return std::unexpected(copied.error());
        }
        Log::write(Log::sync(), u"🍫 Added "_s + bundleName + u" to "_s + computerName + u" (pending)."_s);
        source->pushed = true;
        return true;
    };
    // Offered, and so no longer waiting to be pushed.
    const auto offered = [&]() -> std::expected<bool, FileSystem::Error> {
        const auto done = offer();
        if (done && *done)
            m_pendingApplications.remove(application);
        return done;
    };

    if (!source) {
        auto content = readLocalContent(application);
        auto preferences = content ? preferencesOf(application, *content) : std::nullopt;
        source = PushSource{std::move(content), std::move(preferences)};
    }
    if (!source->content && source->content.error().code == EFBIG) {
        // Said once, until the file fits again; the change counts as handled, as nothing can go out.
        if (!m_oversizedApplications.contains(application)) {
            m_oversizedApplications.insert(application);
            Log::write(Log::sync(), u"🍫 Not adding "_s + bundleName +
                                        u" to other computers: its preferences file is larger than "_s +
                                        QString::number(PendingFile::maxSize) +
                                        u" bytes, which no computer applies"_s);
        }
        return true;
    }
    m_oversizedApplications.remove(application);

    const std::optional<PlistValue::Dictionary>& current = source->preferences;
    const auto waiting =
        current && sync && relative ? readWaitingPreferences(*sync, *relative, application) : std::nullopt;
    if (current && waiting)
        return *current == *waiting ? true : offered();

    const auto snapshot = m_plistHashDictionary.constFind(application);
    // Unreadable local preferences are no change.
    const bool changed =
        current && (m_unsentMerges.contains(application) || (snapshot != m_plistHashDictionary.constEnd()
                                                                 ? *current != *snapshot
                                                                 : m_snapshotTooLarge.contains(application)));
    if (changed)
        return offered();

    Log::write(Log::sync(), u"🍫 Nothing changed "_s + bundleName);
    return true;
}

std::expected<ConfinedFolder, FileSystem::Error> SyncController::openPendingFolder() const {
    const auto sync = syncFolder();
    if (!sync)
        return sync;
    return sync->folder(ownFolder(DestinationLayout::pendingFolderName));
}

std::expected<SyncController::PendingListing, FileSystem::Error> SyncController::pendingListing() const {
    auto folder = openPendingFolder();
    if (!folder)
        return std::unexpected(folder.error());
    auto entries = folder->entries();
    if (!entries)
        return std::unexpected(entries.error());
    return PendingListing{std::move(*folder), std::move(*entries)};
}

std::expected<QStringList, FileSystem::Error> SyncController::pendingFiles() const {
    const auto listing = pendingListing();
    if (!listing)
        return std::unexpected(listing.error());
    const QString path = pendingFolder();
    QStringList files;
    files.reserve(qsizetype(listing->entries.size()));
    for (const ConfinedFolder::Entry& entry : listing->entries)
        files.append(path + u'/' + entry.name);
    return files;
}

std::expected<QSet<QString>, FileSystem::Error> SyncController::syncedFileNames() const {
    const auto sync = syncFolder();
    if (!sync) {
        if (sync.error().code == ENOENT)
            return QSet<QString>();
        return std::unexpected(sync.error());
    }
    const auto backup = sync->folder(ownFolder(DestinationLayout::backupFolderName));
    if (!backup) {
        if (backup.error().code == ENOENT)
            return QSet<QString>();
        return std::unexpected(backup.error());
    }
    const auto entries = backup->entries();
    if (!entries)
        return std::unexpected(entries.error());
    QSet<QString> names;
    names.reserve(qsizetype(entries->size()));
    // A link or a folder under the name marks nothing, as for the other computers' marks.
    for (const ConfinedFolder::Entry& entry : *entries) {
        if (entry.kind == ConfinedFolder::Kind::file)
            names.insert(entry.name);
    }
    return names;
}

int SyncController::removeLeftovers(std::chrono::seconds age) const {
    const auto sync = syncFolder();
    if (!sync)
        return 0;
    int removed = 0;
    for (const QString& child :
         {QString(), DestinationLayout::backupFolderName, DestinationLayout::pendingFolderName}) {
        const auto folder = child.isEmpty() ? sync->folder(m_machineController.machine().name())
                                            : sync->folder(ownFolder(child));
        if (folder)
            removed += folder->removeStaleTemporaries(age);
    }
    return removed;
}

void SyncController::recoverInterruptedApplies() {
    if (const auto folder = openPendingFolder())
        (void)PendingClaim::recoverAbandoned(*folder);
    if (m_sweptPreferencesFolders || m_applications.isEmpty())
        return;
    m_sweptPreferencesFolders = true;
    // The folders an apply writes into: Library/Preferences, each container's, GNUstep's defaults folder.
    QSet<QString> folders;
    for (const Application& application : std::as_const(m_applications)) {
        if (application.preferences().store().isFile() && application.preferences().url().isLocalFile())
            folders.insert(QFileInfo(localPath(application)).path());
    }
    for (const QString& path : std::as_const(folders)) {
        if (const auto folder = ConfinedFolder::open(path))
            (void)folder->removeStaleTemporaries(ConfinedFolder::staleTemporaryAge);
    }
}

void SyncController::updateBadgeCounter() {
    // A refresh already queued lists the folder after this call: every file applied in a pass asks for
    // one, and each listing reads the whole folder.
    if (m_badgeRefreshQueued.exchange(true))
        return;
    m_dispatch.mainQueue().async([weak = std::weak_ptr(m_lifetime)] {
        const auto engine = weak.lock();
        if (!engine)
            return;
        (*engine)->m_badgeRefreshQueued.store(false);
        const auto files = (*engine)->pendingFiles();
        (*engine)->m_dockTile.setBadgeLabel(files && !files->isEmpty() ? QString::number(files->size())
                                                                       : QString());
    });
}

void SyncController::mainWindowDidBecomeKey() {
    // Each call schedules its own refresh; none is merged or cancelled. After the delay
    // updateBadgeCounter() queues once more on the main queue.
    m_dispatch.asyncAfter(badgeRefreshDelay, m_dispatch.mainQueue(), [weak = std::weak_ptr(m_lifetime)] {
        if (const auto engine = weak.lock())
            (*engine)->updateBadgeCounter();
    });
}

// Wraps work in a function that may be handed to an operation and called after the engine is gone.
// It keeps a reference to the dispatch object, which must therefore outlive the returned function.
std::function<void()> SyncController::onMainQueue(std::function<void(SyncController&)> work) const {
    // Completions arrive on worker threads. The engine is destroyed on the main thread, so only a check made
    // there can tell that it is still alive for the whole of the work.
    return [&dispatch = m_dispatch, weak = std::weak_ptr(m_lifetime), work = std::move(work)] {
        dispatch.mainQueue().async([weak, work] {
            if (const auto engine = weak.lock())
                work(**engine);
        });
    };
}

PendingFile SyncController::pendingFileOf(const ConfinedFolder& folder, const QString& name,
                                          const Application& application) {
    const Preferences& preferences = application.preferences();
    return PendingFile(folder, name, preferences.sharedStore(), preferences.url());
}

std::optional<Application> SyncController::applicationForPendingFile(const QString& path) const {
    // Takes a full path or a bare name: /data/Sync/desk/pending/a.plist and a.plist both give
    // a.plist.
    const QString fileName = path.section(u'/', -1);
    // The file name is the only link to the application; if two in the catalogue share one, the
    // first is chosen.
    const auto found = std::ranges::find_if(m_applications, [&](const Application& application) {
        return application.preferences().fileName() == fileName;
    });
    if (found == m_applications.end())
        return std::nullopt;
    return *found;
}

SyncController::PassContext SyncController::passContext() const {
    PassContext context;
    if (m_defaults)
        context.excludedKeys = Settings(*m_defaults).excludedKeysEntry();
    auto sync = syncFolder();
    if (!sync)
        return context;
    if (const auto entries = sync->entries()) {
        for (const ConfinedFolder::Entry& entry : *entries) {
            if (entry.kind == ConfinedFolder::Kind::folder && !isThisComputersFolder(entry.name) &&
                FileSystem::isSinglePathComponent(entry.name))
                context.otherComputers.append(entry.name);
        }
    }
    context.sync = std::move(*sync);
    return context;
}

QString SyncController::senderOf(const Application& application, const PassContext& context) const {
    const QString& fileName = application.preferences().fileName();
    QStringList senders;
    if (context.sync && FileSystem::isSinglePathComponent(fileName)) {
        for (const QString& computer : context.otherComputers) {
            if (context.sync->kind(computer + u'/' + DestinationLayout::backupFolderName + u'/' + fileName) ==
                ConfinedFolder::Kind::file)
                senders.append(computer);
        }
    }
    return senders.size() == 1 ? senders.first() : u"another computer"_s;
}

std::shared_ptr<PendingMerge> SyncController::mergeFor(const Application& application) const {
    return mergeFor(application, passContext());
}

std::shared_ptr<PendingMerge> SyncController::mergeFor(const Application& application,
                                                       const PassContext& context) const {
    return std::make_shared<PendingMerge>(PendingMerge::Dependencies{
        application,
        m_defaults ? ReplacementContent::excludedKeysIn(application, context.excludedKeys)
                   : ReplacementContent::excludedKeysOf(application, nullptr),
        m_history, m_bases, PreferencesHistory::identifierFor(application), senderOf(application, context)});
}

std::shared_ptr<UtilityOperation>
SyncController::replaceOperation(const Application& application, const PendingFile& pendingFile,
                                 bool logsSynced, std::shared_ptr<std::atomic<bool>> replaced,
                                 std::shared_ptr<std::atomic<bool>> undoable,
                                 std::shared_ptr<PendingMerge> given) {
    std::vector<OperationFactory::Replacement> replacements;
    replacements.push_back(replacement(application, pendingFile, logsSynced, std::move(replaced),
                                       std::move(undoable), std::move(given)));
    return m_operationFactory.replacePreferencesGroupOperation(std::move(replacements), m_replaceDelay);
}

OperationFactory::Replacement SyncController::replacement(const Application& application,
                                                          const PendingFile& pendingFile, bool logsSynced,
                                                          std::shared_ptr<std::atomic<bool>> replaced,
                                                          std::shared_ptr<std::atomic<bool>> undoable,
                                                          std::shared_ptr<PendingMerge> given) {
    const std::shared_ptr<PendingMerge> merge = given ? std::move(given) : mergeFor(application);
    // A file of an application started again is announced by its restart, not with the pass.
    const std::shared_ptr<ApplyPassProgress> progress = replaced ? nullptr : m_passProgress;
    if (progress)
        progress->expect();
    const auto announce = onMainQueue([application, progress, merge](SyncController& engine) {
        // The store's change that the apply causes is no change of the user's, to be sent back, whether the
        // baseline is the store followed all along or a snapshot held since before; what a merge kept of this
        // computer's goes out all the same, as an unsent merge.
        const std::optional<QByteArray>& written = merge->decision().content;
        if (written && (engine.m_plistHashDictionary.contains(application) ||
                        engine.m_snapshotTooLarge.contains(application))) {
            auto preferences = preferencesOf(application, *written);
            engine.rebaseline(application, PushSource{*written, std::move(preferences)});
        }
        if (progress) {
            engine.m_notificationController.postNotification(
                application,
                merge->decision().outcome == PendingMerge::Outcome::merged ? merge->notice() : syncedNotice,
                undoOf(*merge));
            progress->settle();
        }
        engine.updateBadgeCounter();
    });
    const auto moved = [announce, replaced, undoable, merge] {
        if (replaced)
            replaced->store(true);
        if (undoable)
            undoable->store(changesLocal(*merge));
        announce();
    };
    // The others lack what the merge kept of this computer's: it goes out as a change at the next pass.
    const auto keptChanges = onMainQueue([application, merge](SyncController& engine) {
        if (merge->decision().kept.empty())
            return;
        engine.m_unsentMerges.insert(application);
        engine.m_applicationHasBeenActive.insert(application);
        engine.m_pendingApplications.insert(application);
    });
    const QString bundleName = application.propertyList().bundleName();
    // Remembered on the main queue, where the command line asks for it.
    const auto notMoved = [&dispatch = m_dispatch, weak = std::weak_ptr(m_lifetime),
                           failure = ApplyFailure{pendingFile.name(), bundleName, {}},
                           progress](const FileSystem::Error& error) {
        dispatch.mainQueue().async([weak, failure, error, progress]() mutable {
            const auto engine = weak.lock();
            if (!engine)
                return;
            const bool failed = error.code != PendingClaim::takenByAnotherRun &&
                                error.code != PendingFile::localChangedMeanwhile;
            if (error.code == PendingClaim::takenByAnotherRun) {
                (*engine)->m_takenByAnotherRun.insert(failure.fileName);
            } else if (error.code == PendingFile::localChangedMeanwhile) {
                (*engine)->m_changedWhileApplied.insert(failure.fileName);
            } else {
                failure.reason = error.description;
                (*engine)->m_applyFailures.append(failure);
            }
            if (progress)
                progress->settle();
            if (failed)
                (*engine)->updateBadgeCounter();
        });
    };
    PendingFile::Preparation prepare = [merge](const std::optional<QByteArray>& local,
                                               const QByteArray& incoming,
                                               const PlistValue::Dictionary& incomingPreferences) {
        return merge->prepare(local, incoming, incomingPreferences);
    };
    return OperationFactory::Replacement{application, pendingFile,
                                         [bundleName, logsSynced, moved, notMoved, merge, keptChanges,
                                          update = onMainQueue([progress](SyncController& engine) {
                                              if (progress)
                                                  progress->settle();
                                              engine.updateBadgeCounter();
                                          })](const OperationFactory::ReplaceResult& result) {
                                             if (!result) {
                                                 // Another run applies it: its own log says how that went.
                                                 if (result.error().code != PendingClaim::takenByAnotherRun)
                                                     Log::write(Log::sync(),
                                                                notSynced(bundleName, result.error()));
                                                 notMoved(result.error());
                                                 return;
                                             }
                                             keptChanges();
                                             const PendingMerge::Outcome outcome = merge->decision().outcome;
                                             if (outcome != PendingMerge::Outcome::replaced)
                                                 Log::write(Log::sync(), merge->logLine());
                                             if (!merge->decision().content) {
                                                 // Nothing was written: no notification says otherwise.
                                                 update();
                                                 return;
                                             }
                                             if (logsSynced)
                                                 Log::write(Log::sync(), u"🍫 Synced "_s + bundleName);
                                             moved();
                                         },
                                         std::move(prepare)};
}

bool SyncController::leavesPreferencesAsTheyAre(const Application& application, const ConfinedFolder& folder,
                                                const QString& name, const PendingMerge& merge) const {
    const auto incoming = folder.readFile(name, PendingFile::maxSize);
    const auto local = PreferencesRestorer::localContent(application);
    if (!incoming || !local)
        return false;
    const auto decision = merge.decide(*local, *incoming);
    return decision && !decision->content;
}

bool SyncController::applyPassSettled() const {
    return !m_passProgress || m_passProgress->isSettled();
}

std::expected<void, FileSystem::Error> SyncController::applyPendingForStoppedApplications() {
    if (m_operationController.isExecuting())
        return {};
    return applyPending(ApplyPass::stoppedApplications);
}

void SyncController::applyPendingWhenIdle(Machine::State state) {
    if (state != Machine::State::idle)
        return;
    if (m_operationController.isExecuting())
        return;
    (void)applyPending(ApplyPass::idle);
}

std::expected<void, FileSystem::Error> SyncController::applyPending(ApplyPass pass) {
    recoverInterruptedApplies();
    const auto listing = pendingListing();
    if (!listing)
        return std::unexpected(listing.error());
    // One look at the running applications for the whole run: each look scans every process.
    QSet<QString> running;
    for (const RunningApplication& application : m_workspace.runningApplications()) {
        if (!application.bundleIdentifier.isEmpty())
            running.insert(application.bundleIdentifier);
    }
    m_passProgress = std::make_shared<ApplyPassProgress>();
    const PassContext context = passContext();
    // The files moved into place without quitting anything go together, so that their durable writes are
    // flushed together; the steps that read their domains wait on the group, or not, as each file's step
    // says.
    PassGroup group;
    for (const ConfinedFolder::Entry& entry : listing->entries) {
        const std::optional<Application> application = applicationForPendingFile(entry.name);
        if (!application)
            continue;
        const std::optional<ApplyStep> step = applyStep(pass, *application, running);
        if (!step)
            continue;
        const PendingFile pendingFile = pendingFileOf(listing->folder, entry.name, *application);
        // Still arriving, damaged or of the wrong kind: it stays for the next trigger, and nothing is quit
        // for a file that could not be applied anyway.
        if (!pendingFile.check())
            continue;
        // A file that leaves the local preferences as they are is used up without quitting anything.
        if (*step == ApplyStep::quitAndRestart &&
            leavesPreferencesAsTheyAre(*application, listing->folder, entry.name,
                                       *mergeFor(*application, context)))
            addApplyOperations(ApplyStep::beforeDomainRead, *application, pendingFile, context, group);
        else
            addApplyOperations(*step, *application, pendingFile, context, group);
    }
    if (!group.replacements.empty()) {
        const auto replace = m_operationFactory.replacePreferencesGroupOperation(
            std::move(group.replacements), m_replaceDelay);
        m_operationController.add(replace);
        for (const std::shared_ptr<UtilityOperation>& readDefaults : group.readDefaultsAfter) {
            readDefaults->addDependency(replace);
            m_operationController.add(readDefaults);
        }
        for (const std::shared_ptr<UtilityOperation>& readDefaults : group.readDefaultsBeside)
            m_operationController.add(readDefaults);
    }
    m_passProgress->seal();
    m_operationController.execute();
    return {};
}

std::optional<SyncController::ApplyStep> SyncController::applyStep(ApplyPass pass,
                                                                   const Application& application,
                                                                   const QSet<QString>& running) const {
    const bool inPlace = application.preferences().store().appliesInPlace();
    const bool isRunning = running.contains(application.propertyList().bundleIdentifier());
    if (pass == ApplyPass::stoppedApplications) {
        // A store that a running application follows is applied now, only not under the user's hands; where
        // no application is known to be in front, a running one may be in use, so it waits for idle.
        if (inPlace && m_seesFrontmostApplication ? isFrontmost(application) : isRunning)
            return std::nullopt;
        return ApplyStep::besideDomainRead;
    }
    // The running application sees the change at once: it is never quit for it.
    if (inPlace)
        return ApplyStep::inPlace;
    return isRunning ? ApplyStep::quitAndRestart : ApplyStep::beforeDomainRead;
}

void SyncController::addApplyOperations(ApplyStep step, const Application& application,
                                        const PendingFile& pendingFile, const PassContext& context,
                                        PassGroup& group) {
    switch (step) {
    case ApplyStep::inPlace:
        group.replacements.push_back(
            replacement(application, pendingFile, true, nullptr, nullptr, mergeFor(application, context)));
        return;
    case ApplyStep::besideDomainRead:
        group.replacements.push_back(
            replacement(application, pendingFile, true, nullptr, nullptr, mergeFor(application, context)));
        // No order between the two: the domain is read whenever the queue gets to it.
        group.readDefaultsBeside.push_back(
            m_operationFactory.readDefaultsOperation(application, OperationFactory::Quit::notRunning));
        return;
    case ApplyStep::beforeDomainRead:
        group.replacements.push_back(
            replacement(application, pendingFile, false, nullptr, nullptr, mergeFor(application, context)));
        group.readDefaultsAfter.push_back(
            m_operationFactory.readDefaultsOperation(application, OperationFactory::Quit::notRunning));
        return;
    case ApplyStep::quitAndRestart:
        addQuitAndRestartOperations(application, pendingFile, mergeFor(application, context));
        return;
    }
}

void SyncController::addQuitAndRestartOperations(const Application& target, const PendingFile& pendingFile,
                                                 std::shared_ptr<PendingMerge> merge) {
    // A running application is announced once, when it is back, with what happened to it.
    const auto replaced = std::make_shared<std::atomic<bool>>(false);
    // Whether the local content changed, and so can be undone.
    const auto undoable = std::make_shared<std::atomic<bool>>(false);
    const auto replace = replaceOperation(target, pendingFile, false, replaced, undoable, merge);
    const auto readDefaults =
        m_operationFactory.readDefaultsOperation(target, OperationFactory::Quit::quitFirst);
    const QString bundleName = target.propertyList().bundleName();
    const auto quit = m_operationFactory.quitApplicationOperation(
        target, onMainQueue([target, bundleName](SyncController& engine) {
            engine.m_notificationController.postNotification(target, u"Quit "_s + bundleName);
        }));
    // Updated only when its file was moved into place; it is started again either way.
    const auto restarted =
        onMainQueue([target, bundleName, replaced, undoable, merge](SyncController& engine) {
            const bool merged = merge->decision().outcome == PendingMerge::Outcome::merged;
            const auto undo = undoable->load() ? undoOf(*merge) : std::nullopt;
            engine.m_notificationController.postNotification(target,
                                                             !replaced->load() ? u"Restarted "_s + bundleName
                                                             : merged          ? merge->notice() + u"; "_s +
                                                                            bundleName + u" was restarted"_s
                                                                      : restartedNotice(bundleName),
                                                             undo);
        });
    // Not started again: what did happen is that it was synced, if it was.
    const auto notRestarted = onMainQueue([target, replaced, undoable, merge](SyncController& engine) {
        if (replaced->load())
            engine.m_notificationController.postNotification(
                target,
                merge->decision().outcome == PendingMerge::Outcome::merged ? merge->notice() : syncedNotice,
                undoable->load() ? undoOf(*merge) : std::nullopt);
    });
    const auto launch = m_operationFactory.launchApplicationOperation(
        target, [bundleName, restarted, notRestarted](const OperationFactory::LaunchResult& result) {
            if (!result) {
                Log::write(Log::sync(),
                           u"🍫 Could not restart "_s + bundleName + u": "_s + result.error().description);
                notRestarted();
                return;
            }
            restarted();
        });
    replace->addDependency(quit);
    readDefaults->addDependency(replace);
    launch->addDependency(readDefaults);
    m_operationController.add(quit);
    m_operationController.add(readDefaults);
    m_operationController.add(replace);
    m_operationController.add(launch);
}

} // namespace quillory
