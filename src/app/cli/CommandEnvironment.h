#pragma once

#include "app/composition/SystemServices.h"

#include <QTextStream>

namespace quillory {

class CommandEventLoop;
class EngineSession;

// What a subcommand may touch: the system (the command line's from the Linux platform, tests' from fakes) and
// the terminal.
struct CommandEnvironment : SystemServices {
    CommandEventLoop& eventLoop;
    QTextStream& out;
    QTextStream& err;
    // The session's one engine, claimed by the agent only.
    EngineSession& session;
};

} // namespace quillory
