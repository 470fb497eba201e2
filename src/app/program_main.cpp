#include "app/gui/GuiProgram.h"

#include <cstdio>

// The status-bar program, which `quillory` without a subcommand starts; the desktop file starts it directly.
int main(int argc, char* argv[]) {
    if (!quillory::GuiProgram::hasDisplay()) {
        std::fputs("quillory: no display to show the program on; see quillory --help for the commands\n",
                   stderr);
        return 2;
    }
    return quillory::GuiProgram::main(argc, argv);
}
