#pragma once

#include <QIcon>

namespace quillory {

// `quillory` without a subcommand: the status-bar program, until Quit, SIGTERM, SIGINT or the end of the
// desktop session, each of which marks this computer turned off.
class GuiProgram final {
public:
    // Whether this process can open windows: a display to talk to, or a platform that needs none.
    static bool hasDisplay();
    // The program's icon in the sizes window managers and task lists ask for.
    static QIcon windowIcon();
    static int main(int argc, char* argv[]);
};

} // namespace quillory
