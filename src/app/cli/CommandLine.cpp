/*
 * Chooses a subcommand by the first argument, hands it the remaining ones and returns its exit
 * status. main() sets up the application object, the Linux services and the standard streams, then
 * calls run(), which uses only the environment it is given. run() tries the help and version words
 * first and the command names next; anything else becomes one line on err and status 2. One list
 * of commands serves the dispatch, the help text and the suggestions for a mistyped name.
 */
#include "app/cli/CommandLine.h"

#include "app/cli/AgentCommand.h"
#include "app/cli/ApplyCommand.h"
#include "app/cli/BackupCommand.h"
#include "app/cli/CloseMatches.h"
#include "app/cli/ComputersCommand.h"
#include "app/cli/ConfigCommand.h"
#include "app/cli/ExcludeCommand.h"
#include "app/cli/HistoryCommand.h"
#include "app/cli/ListCommand.h"
#include "app/cli/PendingCommand.h"
#include "app/cli/QtCommandEventLoop.h"
#include "app/cli/RestoreCommand.h"
#include "app/cli/SyncCommand.h"
#include "app/cli/TerminalText.h"
#include "app/composition/LinuxServices.h"
#include "core/platform/ProgramBundle.h"

#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// A command can be run, is shown in the help and is suggested only if it is in this list. The
// order here is the order of the usage lines. Some classes appear twice, with an enumerator that
// tells the two commands apart.
std::vector<std::unique_ptr<Command>> makeCommands() {
    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(std::make_unique<ListCommand>());
    commands.push_back(std::make_unique<BackupCommand>());
    commands.push_back(std::make_unique<SyncCommand>(SyncCommand::Direction::sync));
    commands.push_back(std::make_unique<SyncCommand>(SyncCommand::Direction::unsync));
    commands.push_back(std::make_unique<PendingCommand>());
    commands.push_back(std::make_unique<ApplyCommand>());
    commands.push_back(std::make_unique<HistoryCommand>());
    commands.push_back(std::make_unique<RestoreCommand>(RestoreCommand::Kind::undo));
    commands.push_back(std::make_unique<RestoreCommand>(RestoreCommand::Kind::restore));
    commands.push_back(std::make_unique<ExcludeCommand>(ExcludeCommand::Kind::exclude));
    commands.push_back(std::make_unique<ExcludeCommand>(ExcludeCommand::Kind::include));
    commands.push_back(std::make_unique<AgentCommand>());
    commands.push_back(std::make_unique<ComputersCommand>());
    commands.push_back(std::make_unique<ConfigCommand>());
    return commands;
}

void printUsage(const std::vector<std::unique_ptr<Command>>& commands, QTextStream& stream) {
    stream << "Usage:\n";
    for (const auto& command : commands)
        for (const QString& line : command->usage())
            stream << "  " << line << '\n';
    stream << "  quillory COMMAND --help       show the usage and options of one command\n"
           << "  quillory --help               show this help\n"
           << "  quillory --version            show the version\n";
}

} // namespace

int CommandLine::run(const QStringList& arguments, CommandEnvironment& environment) {
    const auto commands = makeCommands();
    // value(0) gives an empty string when there are no arguments, which ends below in the message
    // that a subcommand is needed.
    const QString first = arguments.value(0);
    if (first == u"--help"_s || first == u"-h"_s || first == u"help"_s) {
        // `quillory help list` is `quillory list --help`.
        for (const auto& command : commands)
            if (first == u"help"_s && arguments.size() == 2 && command->name() == arguments[1])
                return command->execute({u"--help"_s}, environment);
        // Also reached by `quillory help` with a name that no command has, or with more than one
        // name; the status is still 0.
        printUsage(commands, environment.out);
        return 0;
    }
    if (first == u"--version"_s) {
        environment.out << ProgramBundle::name().toLower() << ' ' << ProgramBundle::version() << '\n';
        return 0;
    }
    for (const auto& command : commands) {
        // The command gets only what follows its name: for `backup a b` that is "a" and "b".
        if (command->name() == first)
            return command->execute(arguments.mid(1), environment);
    }
    // One line, as every usage error is: the full usage is one --help away.
    if (first.isEmpty()) {
        environment.err << "quillory: a subcommand is needed (quillory --help lists them)\n";
    } else if (first.startsWith(u'-')) {
        environment.err << "quillory: unknown option " << TerminalText::escaped(first)
                        << " (accepted: --help, --version)\n";
    } else {
        // Each command is known by one name, which is also what is offered, so `lsit` leads to
        // "list".
        QList<CloseMatches::Candidate> names;
        for (const auto& command : commands)
            names.append({{command->name()}, command->name()});
        const QStringList suggestions = CloseMatches::find(first, names);
        environment.err << "quillory: unknown subcommand " << TerminalText::escaped(first);
        if (!suggestions.isEmpty())
            environment.err << "; did you mean " << CloseMatches::listed(suggestions) << '?';
        environment.err << " (quillory --help lists the subcommands)\n";
    }
    // Only the three usage errors above get here, as the other paths have returned.
    return 2;
}

int CommandLine::main(int argc, char* argv[]) {
    // Has to exist before the event loop is used and before QCoreApplication::arguments() is
    // called below.
    const QCoreApplication application(argc, argv);
    // Both streams buffer their text; what is left is written when they are destroyed as main()
    // returns. A command that needs its output seen earlier has to flush.
    QTextStream out(stdout);
    QTextStream err(stderr);
    const LinuxServices services;
    QtCommandEventLoop eventLoop;
    // The first value fills the SystemServices base, the others the members in the order they are
    // declared. out and err have the same type, so exchanging them would still compile and send
    // the output to the wrong stream.
    CommandEnvironment environment{services.system(), eventLoop, out, err, services.session()};
    return run(QCoreApplication::arguments().mid(1), environment);
}

} // namespace quillory
