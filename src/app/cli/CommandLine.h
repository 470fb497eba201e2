#pragma once

#include "app/cli/CommandEnvironment.h"

#include <QStringList>

namespace quillory {

// The command-line companion: picks the subcommand and runs it without any window.
class CommandLine final {
public:
    // Runs with the Linux platform and the process's standard streams.
    static int main(int argc, char* argv[]);
    // arguments excludes the program name.
    static int run(const QStringList& arguments, CommandEnvironment& environment);
};

} // namespace quillory
