#include "app/cli/CommandLine.h"

int main(int argc, char* argv[]) {
    return quillory::CommandLine::main(argc, argv);
}
