#include "app/cli/CommandLine.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

// `quillory`: the command line and the agent, built without any widget code, so that a command or an engine
// that runs for hours loads neither QtWidgets nor QtSvg. Without a subcommand it becomes the status-bar
// program, the executable installed beside it, in this same process.
int main(int argc, char* argv[]) {
    if (argc > 1)
        return quillory::CommandLine::main(argc, argv);
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    std::string program = (self.parent_path() / QUILLORY_PROGRAM_FILE_NAME).string();
    std::array<char*, 2> arguments{program.data(), nullptr};
    ::execv(program.c_str(), arguments.data());
    std::fprintf(stderr, "quillory: cannot start the program %s: %s\n", program.c_str(),
                 std::strerror(errno));
    return 1;
}
