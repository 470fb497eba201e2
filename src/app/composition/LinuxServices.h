#pragma once

#include <QtGlobal>
#include <memory>

namespace quillory {

class DBusNotificationCenter;
class LauncherEntryDockTile;
class LazyIdleTimeSource;
class LinuxHost;
class LinuxSystemFolders;
class LinuxWorkspace;
class PlistUserDefaults;
class QtDispatch;
class SessionInstance;
class ShellController;

// The Linux side of the outside world, built once for whichever front end runs: the event loop's dispatch,
// the settings file, the folders, the host, the shell, the workspace, idle time, desktop notifications and
// the launcher badge, and the session's one engine (claimed by whichever front end runs it). Needs the Qt
// application object.
class LinuxServices final {
public:
    LinuxServices();
    ~LinuxServices();
    Q_DISABLE_COPY_MOVE(LinuxServices)

    QtDispatch& dispatch() const { return *m_dispatch; }
    PlistUserDefaults& defaults() const { return *m_defaults; }
    LinuxSystemFolders& folders() const { return *m_folders; }
    LinuxHost& host() const { return *m_host; }
    ShellController& shell() const { return *m_shell; }
    LinuxWorkspace& workspace() const { return *m_workspace; }
    LazyIdleTimeSource& idleTimeSource() const { return *m_idleTimeSource; }
    DBusNotificationCenter& notifications() const { return *m_notifications; }
    LauncherEntryDockTile& dockTile() const { return *m_dockTile; }
    SessionInstance& session() const { return *m_session; }

private:
    std::unique_ptr<QtDispatch> m_dispatch;
    std::unique_ptr<PlistUserDefaults> m_defaults;
    std::unique_ptr<LinuxSystemFolders> m_folders;
    std::unique_ptr<LinuxHost> m_host;
    std::unique_ptr<ShellController> m_shell;
    std::unique_ptr<LinuxWorkspace> m_workspace;
    std::unique_ptr<LazyIdleTimeSource> m_idleTimeSource;
    std::unique_ptr<DBusNotificationCenter> m_notifications;
    std::unique_ptr<LauncherEntryDockTile> m_dockTile;
    std::unique_ptr<SessionInstance> m_session;
};

} // namespace quillory
