#pragma once

#include <QTextStream>

namespace quillory {

class Dispatch;
class Host;
class IdleTimeSource;
class Workspace;
class ShellController;
class SystemFolders;
class UserDefaults;

// What a subcommand may touch; the command line builds it from the Linux platform, tests from fakes.
struct CommandEnvironment {
    Dispatch& dispatch;
    UserDefaults& defaults;
    SystemFolders& folders;
    Host& host;
    ShellController& shell;
    Workspace& workspace;
    IdleTimeSource& idleTimeSource;
    QTextStream& out;
    QTextStream& err;
};

} // namespace quillory
