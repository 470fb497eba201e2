/*
 * Creates the Linux implementation of each platform service, owns them all, and lends them out as
 * one bundle. Construction happens once, in the initialiser list; the other methods hand out
 * references or pass a question on to the class that knows the answer. Controllers built from the
 * bundle refer back to these objects, so this object has to outlive them.
 */
#include "app/composition/LinuxServices.h"

#include "app/composition/LazyIdleTimeSource.h"
#include "core/controllers/ApplicationController.h"
#include "core/controllers/ShellController.h"
#include "core/platform/PlistUserDefaults.h"
#include "core/platform/QtDispatch.h"
#include "platform/linux/DBusNotificationCenter.h"
#include "platform/linux/LauncherEntryDockTile.h"
#include "platform/linux/LinuxHost.h"
#include "platform/linux/LinuxPreferencesChangeMonitor.h"
#include "platform/linux/LinuxSystemFolders.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/SessionInstance.h"
#include "platform/linux/X11SystemTrayColors.h"

namespace quillory {

namespace {

// The workspace launches bundles from the folders the catalogue searches.
QStringList applicationFolders(const SystemFolders& folders) {
    // If the folders cannot be determined, the list is empty and the workspace is still built,
    // with no folders given to it.
    QStringList paths;
    for (const QUrl& url : ApplicationController::applicationDirectories(folders).value_or(QList<QUrl>()))
        paths.append(url.toLocalFile());
    return paths;
}

} // namespace

// The workspace's folder list is worked out from `*m_folders` during construction. Members are
// initialised in the order the class declares them, not the order written here, so `m_folders`
// must be declared before `m_workspace`.
LinuxServices::LinuxServices()
    : m_dispatch(std::make_unique<QtDispatch>()), m_defaults(std::make_unique<PlistUserDefaults>()),
      m_folders(std::make_unique<LinuxSystemFolders>()), m_host(std::make_unique<LinuxHost>()),
      m_shell(std::make_unique<ShellController>()),
      m_workspace(std::make_unique<LinuxWorkspace>(applicationFolders(*m_folders))),
      m_idleTimeSource(std::make_unique<LazyIdleTimeSource>()),
      m_notifications(std::make_unique<DBusNotificationCenter>()),
      m_dockTile(std::make_unique<LauncherEntryDockTile>()), m_session(std::make_unique<SessionInstance>()),
      m_preferencesChangeMonitor(std::make_unique<LinuxPreferencesChangeMonitor>()) {}

LinuxServices::~LinuxServices() = default;

EngineSession& LinuxServices::session() const {
    return *m_session;
}

// The fields are named, and C++ requires them in the order the struct declares them, so a field
// moved there has to move here too. Ownership stays with this object.
SystemServices LinuxServices::system() const {
    return {.dispatch = *m_dispatch,
            .defaults = *m_defaults,
            .folders = *m_folders,
            .host = *m_host,
            .shell = *m_shell,
            .workspace = *m_workspace,
            .idleTimeSource = *m_idleTimeSource,
            .userNotificationCenter = *m_notifications,
            .dockTile = *m_dockTile,
            .preferencesChangeMonitor = *m_preferencesChangeMonitor};
}

std::optional<QColor> LinuxServices::statusBarForeground() {
    return X11SystemTrayColors::foreground();
}

// The composition root asks its workspace the same question when it decides whether to build the
// quiet period pusher.
bool LinuxServices::seesFrontmostApplication() const {
    return m_workspace->seesFrontmostApplication();
}

QString LinuxServices::unseenFrontmostApplicationNotice() {
    return LinuxWorkspace::unseenFrontmostApplicationNotice();
}

} // namespace quillory
