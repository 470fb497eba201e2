#include "app/cli/CommandLine.h"
#include "app/gui/GuiProgram.h"

#include <cstdio>

// Without a subcommand the status-bar program starts; with one, the command line runs without a display.
int main(int argc, char* argv[]) {
    if (argc > 1)
        return quillory::CommandLine::main(argc, argv);
    if (!quillory::GuiProgram::hasDisplay()) {
        std::fputs("quillory: no display to show the program on; see quillory --help for the commands\n",
                   stderr);
        return 2;
    }
    return quillory::GuiProgram::main(argc, argv);
}
