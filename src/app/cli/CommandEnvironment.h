#pragma once

#include <QTextStream>
#include <functional>

namespace quillory {

class CommandEventLoop;
class Dispatch;
class DockTile;
class EngineSession;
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
    // The session's one engine, claimed by the agent only.
    EngineSession& session;
    // Whether the session shows which window has the focus; asked by the agent only, since asking opens the
    // display.
    std::function<bool()> seesFrontmostApplication;
};

} // namespace quillory
