/*
 * Carries out both commands with one class: the direction fixed at construction picks the name,
 * the usage line, the help text and the engine call. execute() goes through parsing, the
 * composition root, the catalogue and the application before it reaches the sync engine, and a
 * stage that fails returns an exit status before the next one starts. Results go to `out`, the
 * failures reported here to `err`.
 */
#include "app/cli/SyncCommand.h"

#include "app/cli/CatalogueLoader.h"
#include "app/cli/CommandParser.h"
#include "app/cli/EngineContext.h"
#include "app/cli/TerminalText.h"
#include "core/controllers/SyncController.h"

#include <cerrno>

using namespace Qt::StringLiterals;

namespace quillory {

QString SyncCommand::name() const {
    return m_direction == Direction::sync ? u"sync"_s : u"unsync"_s;
}

QStringList SyncCommand::usage() const {
    if (m_direction == Direction::sync)
        return {
            u"quillory sync BUNDLE_ID       sync an application's preferences with the other computers"_s};
    return {u"quillory unsync BUNDLE_ID     stop syncing an application on this computer"_s};
}

int SyncCommand::execute(const QStringList& arguments, CommandEnvironment& environment) {
    const bool syncing = m_direction == Direction::sync;
    // The help text is chosen here as well, so the parser describes only the direction being run.
    CommandParser parser(
        name(), u"BUNDLE_ID"_s,
        syncing
            ? u"Syncs an application on this computer: its preferences file is copied into this computer's "
              u"Backup folder, and from then on, when you leave the application after a change, the file "
              u"goes "
              u"to every other computer that syncs it."_s
            : u"Stops syncing an application on this computer: its file leaves this computer's Backup "
              u"folder, "
              u"and the other computers no longer send it here."_s);
    parser.addArgument(u"BUNDLE_ID"_s, syncing
                                           ? u"the bundle identifier of the application to sync"_s
                                           : u"the bundle identifier of the application to stop syncing"_s);
    // A status from the parser means the run ends here, with that value as the exit code; an empty
    // optional means carry on.
    if (const std::optional<int> status = parser.parse(arguments, environment))
        return *status;
    // Checked before the engine context is built, so none or two identifiers cost only a usage
    // error, and constFirst() below has an element to return.
    if (parser.arguments().size() != 1)
        return parser.usageError(environment, u"it takes exactly one bundle identifier"_s);
    const QString identifier = parser.arguments().constFirst();
    const std::unique_ptr<EngineContext> context =
        EngineContext::make(environment, name(), EngineContext::Mode::oneOff);
    if (!context)
        return 1;
    const std::optional<QList<Application>> catalogue = CatalogueLoader::load(environment, name());
    if (!catalogue)
        return 1;
    const std::optional<Application> application =
        CatalogueLoader::find(*catalogue, identifier, environment, name());
    if (!application)
        return 1;

    // Borrowed through `context`, which has to stay in scope until the last use of `engine`.
    SyncController& engine = context->root().syncController();
    // Escaped once, because each message below prints it.
    const QString bundleName = TerminalText::escaped(application->propertyList().bundleName());
    if (syncing) {
        if (auto synced = engine.sync(*application); !synced) {
            environment.err << "quillory sync: " << bundleName
                            << " could not be synced: " << TerminalText::escaped(synced.error().description)
                            << '\n';
            return 1;
        }
        environment.out << bundleName << " is synced on this computer.\n";
        return 0;
    }
    if (auto unsynced = engine.unsync(*application); !unsynced) {
        // ENOENT is worded as "not synced" instead of as a file error, but the command still exits
        // with 1.
        if (unsynced.error().code == ENOENT)
            environment.err << "quillory unsync: " << bundleName << " is not synced on this computer\n";
        else
            environment.err << "quillory unsync: " << bundleName << " could not be unsynced: "
                            << TerminalText::escaped(unsynced.error().description) << '\n';
        return 1;
    }
    environment.out << bundleName << " is no longer synced on this computer.\n";
    return 0;
}

} // namespace quillory
