#pragma once

#include <QTextStream>

namespace quillory {

class CommandEventLoop;
class Dispatch;
class DockTile;
class Host;
class IdleTimeSource;
class Workspace;
class ShellController;
class SystemFolders;
class UserDefaults;
class UserNotificationCenter;

// What a subcommand may touch; the command line builds it from the Linux platform, tests from fakes.
struct CommandEnvironment {
    Dispatch& dispatch;
    UserDefaults& defaults;
    SystemFolders& folders;
    Host& host;
    ShellController& shell;
    Workspace& workspace;
    IdleTimeSource& idleTimeSource;
    UserNotificationCenter& notifications;
    DockTile& dockTile;
    CommandEventLoop& eventLoop;
    QTextStream& out;
    QTextStream& err;
};

} // namespace quillory
