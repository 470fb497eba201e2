#pragma once

#include "core/controllers/OperationFactory.h"
#include "core/models/Application.h"
#include "core/models/Machine.h"
#include "core/platform/ConfinedFolder.h"
#include "core/platform/FileSystem.h"
#include "core/platform/ObservationToken.h"
#include "plist/PlistValue.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillory {

class ApplicationController;
class ApplyPassProgress;
class Dispatch;
class DockTile;
class MachineController;
class MergeBase;
class NotificationCenter;
class NotificationController;
class OperationController;
class PendingFile;
class PendingMerge;
class PreferencesHistory;
class ShellController;
class UserDefaults;
class UtilityOperation;
class Workspace;

// The sync engine. A computer has an application synced when its Backup folder in the Sync folder holds a
// copy of the application's preferences file. When the user leaves a synced application whose preferences
// changed, the file goes into the Pending folder of every other computer that has it synced; each computer
// moves the files waiting for it over its own preferences files, at its next change of the frontmost
// application for applications that are not running, and when it turns idle for the others.
class SyncController final {
public:
    static constexpr std::chrono::milliseconds badgeRefreshDelay{1000};
    static constexpr std::chrono::milliseconds replaceDelay{1000};
    static inline const QString syncedNotice = QStringLiteral("Application synced");
    // What a running application that was quit, updated and started again is announced with.
    static QString restartedNotice(const QString& bundleName) {
        return bundleName + QStringLiteral(" was updated and restarted");
    }

    struct Dependencies {
        // The Sync folder, {destination}/Sync.
        QString destination;
        ApplicationController& applicationController;
        MachineController& machineController;
        OperationController& operationController;
        OperationFactory& operationFactory;
        ShellController& shellController;
        NotificationController& notificationController;
        Workspace& workspace;
        NotificationCenter& notificationCenter;
        DockTile& dockTile;
        Dispatch& dispatch;
        // Where the local preferences go before an apply replaces them; without one nothing is kept.
        const PreferencesHistory* history = nullptr;
        // Where the user's excluded keys are; without settings only the defaults are excluded.
        UserDefaults* defaults = nullptr;
        // What this computer last had in common with the others; without it nothing is merged.
        const MergeBase* bases = nullptr;
        // Whether the session says which application is in front. Where it does not, pushes follow the
        // stores (see QuietPeriodPusher), and a store applied in place waits while its application runs,
        // since that may be the one in use.
        bool seesFrontmostApplication = true;
    };

    // Starts observing the frontmost application (delivered once at once) and the main window's "becomeKey".
    explicit SyncController(const Dependencies& dependencies);
    ~SyncController();
    Q_DISABLE_COPY_MOVE(SyncController)

    const QString& destination() const { return m_destination; }
    const QList<Application>& applications() const { return m_applications; }
    void setApplications(QList<Application> applications);

    std::optional<QDateTime> modificationDate(const Application& application) const;
    // Whether the computer of that folder name has the application synced: its Backup folder holds the
    // preferences file. A link or a folder in the file's place does not count, as for the pushes.
    bool isSynced(const Application& application, const QString& computerName) const;
    std::expected<void, FileSystem::Error> sync(const Application& application);
    std::expected<void, FileSystem::Error> unsync(const Application& application);

    void frontmostApplicationDidChange();

    // Where no application is known to be in front, the stores of the synced applications tell when to push.
    bool seesFrontmostApplication() const { return m_seesFrontmostApplication; }
    // The preferences of an application synced here as they are now: what its next change is compared with.
    void takeBaseline(const Application& application);
    // Its store changed: it is in use, so nothing of it goes out until the changes stop.
    void preferencesDidChange(const Application& application);
    // Its store has been quiet since it changed: its preferences go to the other computers, as when the user
    // leaves an application, and what went out is what the next change is compared with.
    void preferencesDidSettle(const Application& application);
    // Every few seconds where the stores are followed: the pushes of settled stores that could not go out
    // (this computer was idle, a folder refused) are tried again, then the waiting files of the applications
    // that are not running are applied.
    void retrySettledPushes();

    // This computer's Pending folder, and the files in it in listing order.
    QString pendingFolder() const;
    std::expected<QStringList, FileSystem::Error> pendingFiles() const;
    // The Pending folder, opened without following a link in its place, with its entries from one listing.
    struct PendingListing {
        ConfinedFolder folder;
        std::vector<ConfinedFolder::Entry> entries;
    };
    std::expected<PendingListing, FileSystem::Error> pendingListing() const;
    // The names of the regular files in this computer's Backup folder, from one listing: an application is
    // synced here when its preferences file's name is among them. No Backup folder yet means none.
    std::expected<QSet<QString>, FileSystem::Error> syncedFileNames() const;
    // The pending file `name` in `folder`, checked and applied by the application's store.
    static PendingFile pendingFileOf(const ConfinedFolder& folder, const QString& name,
                                     const Application& application);
    // The first catalogue entry whose preferences file has the pending file's name.
    std::optional<Application> applicationForPendingFile(const QString& path) const;
    // How a file for the application is applied: merged with the local changes, the excluded keys kept.
    std::shared_ptr<PendingMerge> mergeFor(const Application& application) const;
    // A pending file that could not be applied, and why.
    struct ApplyFailure {
        QString fileName;
        QString bundleName;
        QString reason;
    };
    // Why pending files could not be applied, since the engine was made.
    const QList<ApplyFailure>& applyFailures() const { return m_applyFailures; }
    // The pending files that another run (another `apply`, the agent) took first, since the engine was made:
    // no failure of this one.
    const QSet<QString>& takenByAnotherRun() const { return m_takenByAnotherRun; }
    // The waiting files left for the next pass because their local preferences changed while they were
    // applied.
    const QSet<QString>& changedWhileApplied() const { return m_changedWhileApplied; }
    // What an earlier run that was killed while applying left: its claims on pending files go back under
    // their names (those of runs still at work stay), and, once per catalogue, our old temporary files beside
    // the applications' preferences files go. The apply passes start with it.
    void recoverInterruptedApplies();
    // Removes our own temporary files older than `age` from this computer's folders in the Sync folder: what
    // an interrupted write left. Claims on pending files are never among them.
    int removeLeftovers(std::chrono::seconds age) const;
    void updateBadgeCounter();
    void mainWindowDidBecomeKey();

    // How long each replace operation stays at work after its file is in place, so that the steps after it
    // wait (replaceDelay unless set). A one-off apply of stopped applications, whose process ends once its
    // files are in place, sets none: no step of that pass follows the replace.
    void setReplaceDelay(std::chrono::milliseconds delay) { m_replaceDelay = delay; }
    std::expected<void, FileSystem::Error> applyPendingForStoppedApplications();
    // Whether every file of the last apply pass has told the main queue how it ended (its notification
    // posted, its failure recorded); the operations end before that.
    bool applyPassSettled() const;
    void applyPendingWhenIdle(Machine::State state);

private:
    // The local preferences file as the push pass under way read it: once for every computer.
    struct PushSource {
        std::expected<QByteArray, FileSystem::Error> content;
        std::optional<PlistValue::Dictionary> preferences;
        // Whether it went to a computer in this pass.
        bool pushed = false;
    };
    // Takes the snapshot of a synced application that comes to the front: what its leaving is compared with.
    void snapshotPreferences(const Application& application, const QString& backupPath);
    // Where the stores are followed: what went out, or came in, is what the next change is compared with.
    void rebaseline(const Application& application, const PushSource& source);
    // Pushes the change of every waiting application that is no longer in front, then applies what waits for
    // the applications that are not running.
    void processPendingApplications();
    std::expected<void, FileSystem::Error> pushPreferences(const Application& application);
    // Offers the change to one computer. True when that computer is done with it (offered, or nothing to
    // offer); false when it was not offered (not used since the snapshot, this computer idle, or refused
    // there); the failure when the copy failed. `source` is read here on first need.
    std::expected<bool, FileSystem::Error> pushPreferencesToComputer(const Application& application,
                                                                     const QString& pendingPath,
                                                                     const QString& computerName,
                                                                     std::optional<PushSource>& source);
    std::expected<ConfinedFolder, FileSystem::Error> openPendingFolder() const;
    // What an apply pass reads once for all of its files, not once a file: the settings' excluded keys and
    // the other computers' folders in the Sync folder.
    struct PassContext {
        std::optional<PlistValue> excludedKeys;
        std::optional<ConfinedFolder> sync;
        QStringList otherComputers;
    };
    // When the waiting files are applied: at a change of the frontmost application, to the applications
    // that are not running, or when this computer turns idle, to all of them.
    enum class ApplyPass { stoppedApplications, idle };
    // How one waiting file is applied.
    enum class ApplyStep {
        // Moved into place while its application runs: a store it follows.
        inPlace,
        // Moved into place, its domain read in no particular order: at a change of the frontmost application,
        // for an application that is not running or a store that a running one follows.
        besideDomainRead,
        // Moved into place, then its domain read: an application not running when this computer is idle.
        beforeDomainRead,
        // The running application quit, the file moved into place, the domain read, the application started.
        quitAndRestart,
    };
    // The one apply loop: every applicable file of the Pending folder, in listing order.
    std::expected<void, FileSystem::Error> applyPending(ApplyPass pass);
    // How that pass applies the application's file; nothing when it waits for another pass.
    std::optional<ApplyStep> applyStep(ApplyPass pass, const Application& application,
                                       const QSet<QString>& running) const;
    // The replaces of a pass that run as one group, and the steps that read their domains: after the group,
    // or in no order beside it.
    struct PassGroup {
        std::vector<OperationFactory::Replacement> replacements;
        std::vector<std::shared_ptr<UtilityOperation>> readDefaultsAfter;
        std::vector<std::shared_ptr<UtilityOperation>> readDefaultsBeside;
    };
    void addApplyOperations(ApplyStep step, const Application& application, const PendingFile& pendingFile,
                            const PassContext& context, PassGroup& group);
    void addQuitAndRestartOperations(const Application& application, const PendingFile& pendingFile,
                                     std::shared_ptr<PendingMerge> merge);
    // Whether applying the file would leave the local preferences as they are (only excluded keys differ, or
    // only this computer changed what it says): a running application is then not quit for it.
    bool leavesPreferencesAsTheyAre(const Application& application, const ConfinedFolder& folder,
                                    const QString& name, const PendingMerge& merge) const;

    // {Sync folder}/{name}, and this computer's Backup and Pending folders in it.
    QString machineFolder(const QString& name) const;
    QString backupFile(const Application& application) const;
    QString pendingFile(const QString& computerName, const QString& fileName) const;
    // Whether the Sync folder is made where there is none yet; the destination never is.
    enum class Creation { never, whereMissing };
    // The Sync folder, opened without following a link in its place.
    std::expected<ConfinedFolder, FileSystem::Error> syncFolder(Creation creation = Creation::never) const;
    // This computer's folder in the Sync folder, or a child of it, relative to the Sync folder.
    QString ownFolder(const QString& child) const;
    std::optional<QString> relativeToSyncFolder(const QString& path) const;
    bool isFrontmost(const Application& application) const;
    bool isThisComputersFolder(const QString& folderName) const;
    // A callback for any thread that runs `work` on the main queue if the engine still exists there.
    std::function<void()> onMainQueue(std::function<void(SyncController&)> work) const;
    PassContext passContext() const;
    std::shared_ptr<PendingMerge> mergeFor(const Application& application, const PassContext& context) const;
    // The other computer a pending file for the application came from, as far as the marks tell: the one
    // other computer that has it synced; "another computer" when there are several.
    QString senderOf(const Application& application, const PassContext& context) const;
    // Moves the pending file into place, or its merge with the local changes, the local file kept in the
    // history first; the pass's notice announces it only when it was moved. With `replaced`, it is not
    // announced but marked there: an application started again afterwards is announced once, by its restart.
    // `undoable` learns whether the local content changed (replaced or merged), which the announcement offers
    // to undo. `merge` decides what is written (mergeFor() when none is given), for a caller that announces
    // what it decided.
    OperationFactory::Replacement replacement(const Application& application, const PendingFile& pendingFile,
                                              bool logsSynced,
                                              std::shared_ptr<std::atomic<bool>> replaced = nullptr,
                                              std::shared_ptr<std::atomic<bool>> undoable = nullptr,
                                              std::shared_ptr<PendingMerge> merge = nullptr);
    std::shared_ptr<UtilityOperation> replaceOperation(const Application& application,
                                                       const PendingFile& pendingFile, bool logsSynced,
                                                       std::shared_ptr<std::atomic<bool>> replaced = nullptr,
                                                       std::shared_ptr<std::atomic<bool>> undoable = nullptr,
                                                       std::shared_ptr<PendingMerge> merge = nullptr);

    QString m_destination;
    ApplicationController& m_applicationController;
    ShellController& m_shellController;
    MachineController& m_machineController;
    OperationController& m_operationController;
    OperationFactory& m_operationFactory;
    Workspace& m_workspace;
    NotificationController& m_notificationController;
    NotificationCenter& m_notificationCenter;
    DockTile& m_dockTile;
    Dispatch& m_dispatch;
    const PreferencesHistory* m_history;
    UserDefaults* m_defaults;
    const MergeBase* m_bases;
    bool m_seesFrontmostApplication;
    QList<Application> m_applications;
    QSet<Application> m_applicationHasBeenActive;
    QSet<Application> m_pendingApplications;
    QHash<Application, PlistValue::Dictionary> m_plistHashDictionary;
    // Applications whose file was too large to push, once said so in the log.
    QSet<Application> m_oversizedApplications;
    // Applications whose file was too large when their snapshot was due.
    QSet<Application> m_snapshotTooLarge;
    // Applications whose merge kept changes of this computer that the others do not have yet: pushed at the
    // next push pass as a change.
    QSet<Application> m_unsentMerges;
    QList<ApplyFailure> m_applyFailures;
    QSet<QString> m_takenByAnotherRun;
    QSet<QString> m_changedWhileApplied;
    // Whether the folders of the current catalogue's preferences files have been rid of old temporaries.
    bool m_sweptPreferencesFolders = false;
    std::chrono::milliseconds m_replaceDelay = replaceDelay;
    // The progress of the last apply pass, which each of its replace operations reports to.
    std::shared_ptr<ApplyPassProgress> m_passProgress;
    // Whether a badge refresh waits on the main queue, where it lists the Pending folder.
    std::atomic<bool> m_badgeRefreshQueued = false;
    // Queued work holds this weakly, so it never keeps the engine alive.
    std::shared_ptr<SyncController*> m_lifetime;
    std::unique_ptr<ObservationToken> m_observation;
    std::unique_ptr<ObservationToken> m_becomeKeyObservation;
};

} // namespace quillory
