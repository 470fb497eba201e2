#pragma once

#include "app/composition/SystemServices.h"

#include <QColor>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

namespace quillory {

class DBusNotificationCenter;
class EngineSession;
class LauncherEntryDockTile;
class LazyIdleTimeSource;
class LinuxHost;
class LinuxPreferencesChangeMonitor;
class LinuxSystemFolders;
class LinuxWorkspace;
class PlistUserDefaults;
class PreferencesChangeMonitor;
class QtDispatch;
class SessionInstance;
class ShellController;

// The Linux side of the outside world, built once for whichever front end runs: the event loop's dispatch,
// the settings file, the folders, the host, the shell, the workspace, idle time, desktop notifications and
// the launcher badge, and the session's one engine (claimed by whichever front end runs it). Needs the Qt
// application object. The front ends see only the interfaces: this is the one place that names the Linux
// implementations.
class LinuxServices final {
public:
    LinuxServices();
    ~LinuxServices();
    Q_DISABLE_COPY_MOVE(LinuxServices)

    // Everything but the session, as the front ends hand it on: the one place that puts it together.
    SystemServices system() const;
    EngineSession& session() const;
    PreferencesChangeMonitor& preferencesChangeMonitor() const;

    // The colour the status bar says it draws its own icons in, where it embeds items as X11 windows and
    // says so; asking opens the display.
    static std::optional<QColor> statusBarForeground();
    // Whether the session shows which window has the focus; asking opens the display.
    bool seesFrontmostApplication() const;
    // The log line and status notice for a session that does not.
    static QString unseenFrontmostApplicationNotice();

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
    std::unique_ptr<LinuxPreferencesChangeMonitor> m_preferencesChangeMonitor;
};

} // namespace quillory
