#pragma once

namespace quillory {

class Dispatch;
class DirectoryChooser;
class DockTile;
class Host;
class IdleTimeSource;
class NotificationCenter;
class ShellController;
class SystemFolders;
class UserDefaults;
class UserNotificationCenter;
class Workspace;

// The outside world the controllers are built on: the Linux implementations in the program, fakes in tests.
struct PlatformServices {
    Dispatch& dispatch;
    UserDefaults& defaults;
    SystemFolders& folders;
    Host& host;
    ShellController& shell;
    Workspace& workspace;
    IdleTimeSource& idleTimeSource;
    UserNotificationCenter& userNotificationCenter;
    DockTile& dockTile;
    NotificationCenter& notificationCenter;
    DirectoryChooser& directoryChooser;
};

} // namespace quillory
