#pragma once

namespace quillory {

class Dispatch;
class DockTile;
class Host;
class IdleTimeSource;
class PreferencesChangeMonitor;
class ShellController;
class SystemFolders;
class UserDefaults;
class UserNotificationCenter;
class Workspace;

// The system the program runs on, as the core's interfaces: LinuxServices::system() in the program, fakes in
// tests. Filled in by name where it is put together, never by position.
struct SystemServices {
    Dispatch& dispatch;
    UserDefaults& defaults;
    SystemFolders& folders;
    Host& host;
    ShellController& shell;
    Workspace& workspace;
    IdleTimeSource& idleTimeSource;
    UserNotificationCenter& userNotificationCenter;
    DockTile& dockTile;
    // Where the workspace does not say which application is in front, what says that preferences changed.
    PreferencesChangeMonitor& preferencesChangeMonitor;

    // The same system with another workspace: one that a front end watches differently, say.
    SystemServices withWorkspace(Workspace& other) const {
        return {.dispatch = dispatch,
                .defaults = defaults,
                .folders = folders,
                .host = host,
                .shell = shell,
                .workspace = other,
                .idleTimeSource = idleTimeSource,
                .userNotificationCenter = userNotificationCenter,
                .dockTile = dockTile,
                .preferencesChangeMonitor = preferencesChangeMonitor};
    }
};

} // namespace quillory
