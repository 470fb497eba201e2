#pragma once

#include "core/controllers/ApplicationController.h"
#include "core/controllers/IconController.h"
#include "core/controllers/InfoPropertyListController.h"
#include "core/controllers/MachineController.h"
#include "core/controllers/MergeBase.h"
#include "core/controllers/NotificationController.h"
#include "core/controllers/OperationController.h"
#include "core/controllers/OperationFactory.h"
#include "core/controllers/PreferencesController.h"
#include "core/controllers/PreferencesHistory.h"
#include "core/controllers/QuietPeriodPusher.h"
#include "core/controllers/SyncController.h"
#include "core/platform/NotificationCenter.h"
#include "core/platform/PlistUserDefaults.h"
#include "support/FakeHost.h"
#include "support/FakeIdleTimeSource.h"
#include "support/FakeSystemFolders.h"
#include "support/FakeWorkspace.h"
#include "support/ManualDispatch.h"
#include "support/RecordingDockTile.h"
#include "support/RecordingNotificationCenter.h"
#include "support/RecordingShellController.h"
#include "support/TemporaryTree.h"

#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace quillory::test {

// Computers that share one destination folder and one virtual clock, as the sync engine sees them: each has
// its own home folder with Library/Preferences, host name, registry, workspace, operation queue, user
// notifications, badge and engine. Nothing runs until the test moves the clock (run()).
class SyncFixture final {
public:
    // The "Theme" setting of a preferences file, the one setting the tests change, so a failed comparison
    // reads plainly; "<unreadable>" or "<no theme>" otherwise.
    static QString theme(const QString& path);

    class Computer final {
    public:
        Computer(SyncFixture& fixture, const QString& hostName);
        ~Computer();
        Q_DISABLE_COPY_MOVE(Computer)

        // The folder name in the Sync folder, as the registry derives it from the host name.
        QString name() const { return m_machines->machine().name(); }
        QString home() const { return m_home; }
        QString syncFolder() const;

        // A catalogue entry whose preferences file holds {"Theme": "Light"} unless told otherwise.
        Application install(const QString& identifier, const QString& bundleName,
                            PreferenceKind kind = PreferenceKind::library,
                            const PlistValue::Dictionary& preferences = defaultPreferences(),
                            BundleLayout layout = BundleLayout::contents);
        // Puts an entry into the catalogue as it is, whatever its files, and hands the catalogue to the
        // engine.
        void addToCatalogue(const Application& application);
        // The catalogue entry; the test fails hard when there is none.
        Application application(const QString& identifier) const;
        QString preferencesPath(const QString& identifier) const;
        // The preferences file as it is on disk now; nothing when it does not read as a dictionary.
        std::optional<PlistValue::Dictionary> preferences(const QString& identifier) const;
        // What the application does when the user changes a setting: rewrites its preferences file.
        void changePreference(const QString& identifier, const QString& key, const PlistValue& value);

        std::expected<void, FileSystem::Error> sync(const QString& identifier);
        bool hasSynced(const QString& identifier) const;

        // The desktop moves the focus; the engine hears of it at once.
        void bringToFront(const std::optional<QString>& identifier) { m_workspace.bringToFront(identifier); }
        void setRunning(const QStringList& identifiers) { m_workspace.setRunning(identifiers); }
        // The registry notices the user left (or came back) and the launch coordinator tells the engine.
        void becomeIdle();
        void becomeActive();

        // "subtitle: body" of every notification posted so far, in order.
        QStringList notifications() const;
        // The desktop's side of them: what was shown, and its buttons to press.
        RecordingNotificationCenter& userNotifications() { return m_userNotifications; }

        SyncController& engine() const { return *m_engine; }
        ApplicationController& applicationController() { return m_applicationController; }
        NotificationController& notificationController() { return m_notifications; }
        // Destroys the engine the way the composition root would at exit, with work possibly still queued.
        void shutDown() {
            m_quietPeriods.reset();
            m_engine.reset();
        }
        // The desktop stops saying which application is in front (a Wayland session): the engine is made
        // again, as the composition root makes it there, with the pusher that follows the stores through
        // `monitor`, and the catalogue handed to both.
        void followStores(PreferencesChangeMonitor& monitor);
        QuietPeriodPusher& quietPeriods() const { return *m_quietPeriods; }

        FakeWorkspace& workspace() { return m_workspace; }
        IconController& icons() { return m_icons; }
        PlistUserDefaults& defaults() { return m_defaults; }
        const FakeSystemFolders& folders() const { return m_folders; }
        MachineController& machines() const { return *m_machines; }
        // This computer's history, on the fixture's virtual clock.
        const PreferencesHistory& history() const { return m_history; }
        // What this computer last had in common with the others.
        const MergeBase& bases() const { return m_bases; }
        OperationController& operations() { return m_operations; }
        OperationFactory& operationFactory() { return m_factory; }
        NotificationCenter& notificationCenter() { return m_notificationCenter; }
        const RecordingDockTile& dockTile() const { return m_dockTile; }
        const RecordingShellController& shell() const { return m_shell; }
        RecordingShellController& shell() { return m_shell; }

        static PlistValue::Dictionary defaultPreferences();

    private:
        void reportState(double idleSeconds);

        SyncFixture& m_fixture;
        QString m_home;
        FakeHost m_host;
        FakeSystemFolders m_folders;
        FakeWorkspace m_workspace;
        FakeIdleTimeSource m_idle;
        PlistUserDefaults m_defaults;
        IconController m_icons;
        RecordingNotificationCenter m_userNotifications;
        NotificationController m_notifications;
        std::unique_ptr<MachineController> m_machines;
        RecordingShellController m_shell;
        PreferencesController m_preferencesController;
        InfoPropertyListController m_infoPlistController;
        ApplicationController m_applicationController;
        OperationController m_operations;
        OperationFactory m_factory;
        NotificationCenter m_notificationCenter;
        RecordingDockTile m_dockTile;
        PreferencesHistory m_history;
        MergeBase m_bases;
        // What discovery would have found; kept here so it outlives the engine.
        QList<Application> m_catalogue;
        std::unique_ptr<SyncController> m_engine;
        std::unique_ptr<QuietPeriodPusher> m_quietPeriods;
    };

    // One computer per host name, sharing {tree}/{destination}/Sync.
    explicit SyncFixture(const QStringList& hostNames = {QStringLiteral("studio"), QStringLiteral("laptop")},
                         const QString& destination = QStringLiteral("Cloud"));
    ~SyncFixture();
    Q_DISABLE_COPY_MOVE(SyncFixture)

    Computer& a() const { return computer(0); }
    Computer& b() const { return computer(1); }
    Computer& computer(std::size_t index) const { return *m_computers.at(index); }
    Computer& addComputer(const QString& hostName);
    // The folder every computer shares; the Sync folder lies in it.
    const QString& destination() const { return m_destination; }

    const TemporaryTree& tree() const { return m_tree; }
    ManualDispatch& dispatch() { return m_dispatch; }
    // The wall clock of every computer: a fixed start moved on by the virtual time.
    QDateTime now() const;
    QString syncFolder() const;

    // Runs what is ready, then moves the shared clock on, running everything that falls due.
    void run(std::chrono::milliseconds duration = std::chrono::milliseconds{0}) {
        m_dispatch.advance(duration);
    }

    // Every name in the folder's Pending folder, hidden ones included, so half-written leftovers show.
    QStringList pendingFilesOf(const Computer& computer) const { return pendingFilesOf(computer.name()); }
    QStringList pendingFilesOf(const QString& folderName) const;
    QString pendingFile(const QString& folderName, const QString& fileName) const;
    // A Backup mark in a Sync sub-folder that no engine of the fixture owns.
    void markSynced(const QString& folderName, const QString& fileName) const;
    // A file waiting in a folder's Pending folder, as another computer would have left it.
    void leavePending(const QString& folderName, const QString& fileName,
                      const PlistValue::Dictionary& contents) const;

private:
    TemporaryTree m_tree;
    QString m_destination;
    ManualDispatch m_dispatch;
    std::vector<std::unique_ptr<Computer>> m_computers;
};

} // namespace quillory::test
