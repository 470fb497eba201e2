/*
 * Puts an application's preferences back from a chosen source, or previews doing so. Most
 * arguments are checked before the engine context is built; then the local content is read, the
 * source taken from the history or from another computer's copy, and the two compared, which also
 * shows whether the source can be used. A dry run prints the comparison and stops. Otherwise
 * PreferencesRestorer starts the work, and execute runs the event loop until the operation
 * controller is idle and reports from the restorer's result and the comparison.
 */
#include "app/cli/RestoreCommand.h"

#include "app/cli/CatalogueLoader.h"
#include "app/cli/CommandEventLoop.h"
#include "app/cli/CommandParser.h"
#include "app/cli/DifferenceText.h"
#include "app/cli/EngineContext.h"
#include "app/cli/TerminalJson.h"
#include "app/cli/TerminalText.h"
#include "core/controllers/OperationController.h"
#include "core/controllers/PreferencesHistory.h"
#include "core/controllers/PreferencesRestorer.h"
#include "core/controllers/ReplacementContent.h"
#include "core/controllers/RestoreSource.h"
#include "core/platform/Log.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace quillory {

// Also goes to the parser and into the error messages, so undo and restore each report under their
// own name.
QString RestoreCommand::name() const {
    return m_kind == Kind::undo ? u"undo"_s : u"restore"_s;
}

QStringList RestoreCommand::usage() const {
    if (m_kind == Kind::undo)
        return {u"quillory undo BUNDLE_ID [--dry-run]  put back the preferences the last replace kept"_s};
    return {u"quillory restore BUNDLE_ID (--version N | --from COMPUTER | --backup COMPUTER) [--dry-run]"_s,
            u"                              put back a kept version, a computer's synced copy or backup"_s};
}

int RestoreCommand::execute(const QStringList& arguments, CommandEnvironment& environment) {
    const bool undo = m_kind == Kind::undo;
    CommandParser parser(
        name(),
        undo ? u"BUNDLE_ID [--dry-run]"_s
             : u"BUNDLE_ID (--version N | --from COMPUTER | --backup COMPUTER) [--dry-run]"_s,
        undo ? u"Puts back the version of an application's preferences that the last replace kept in this "
               u"computer's history."_s
             : u"Puts back a version of an application's preferences: one of this computer's history "
               u"(quillory "
               u"history numbers them, 1 the newest), another computer's synced copy (Sync/COMPUTER/Backup) "
               u"or "
               u"its backup."_s
               u"\nA running application is quit first and started again afterwards; the file it replaces "
               u"goes into the history, so the restore can be undone."_s);
    const QCommandLineOption dryRunOption(u"dry-run"_s, u"print what would change, change nothing"_s);
    const QCommandLineOption jsonOption(u"json"_s, u"with --dry-run: the difference as JSON"_s);
    const QCommandLineOption versionOption(u"version"_s, u"a version of the history"_s, u"N"_s);
    const QCommandLineOption fromOption(u"from"_s, u"another computer's synced copy"_s, u"COMPUTER"_s);
    const QCommandLineOption backupOption(u"backup"_s, u"another computer's backup"_s, u"COMPUTER"_s);
    parser.addOption(dryRunOption);
    parser.addOption(jsonOption);
    // Undo has a fixed source, so its parser is not given the three source options; the code below
    // asks about them on the restore path only.
    if (!undo) {
        parser.addOption(versionOption);
        parser.addOption(fromOption);
        parser.addOption(backupOption);
    }
    parser.addArgument(u"BUNDLE_ID"_s, u"the bundle identifier of the application"_s);
    if (const std::optional<int> status = parser.parse(arguments, environment))
        return *status;
    if (parser.arguments().size() != 1)
        return parser.usageError(environment, u"it takes exactly one bundle identifier"_s);
    const bool dryRun = parser.isSet(dryRunOption);
    const bool json = parser.isSet(jsonOption);
    if (json && !dryRun)
        return parser.usageError(environment, u"--json goes with --dry-run"_s);
    QString computer;
    if (!undo) {
        // Counts the sources given: none makes 0, --version 2 together with --from makes 2, and
        // both are refused.
        const int sources = int(parser.isSet(versionOption)) + int(parser.isSet(fromOption)) +
                            int(parser.isSet(backupOption));
        if (sources != 1)
            return parser.usageError(environment, u"it takes one of --version, --from and --backup"_s);
        if (!parser.isSet(versionOption)) {
            // Exactly one source is set by now, so when it is neither --version nor --from it is
            // --backup. The name is checked here, before it is used to find that computer's copy.
            computer = parser.value(parser.isSet(fromOption) ? fromOption : backupOption);
            if (!RestoreSource::isValidComputerName(computer))
                return parser.usageError(environment,
                                         u"not one plain folder name: "_s + TerminalText::escaped(computer));
        }
    }
    // Has to exist before the engine context, so that it covers the engine's work as well; it is
    // switched by --json, when standard output holds the JSON document.
    const Log::StandardErrorScope logToStandardError(json);
    const std::unique_ptr<EngineContext> context =
        EngineContext::make(environment, name(), EngineContext::Mode::oneOff);
    if (!context)
        return 1;
    const std::optional<QList<Application>> catalogue = CatalogueLoader::load(environment, name());
    if (!catalogue)
        return 1;
    const std::optional<Application> application =
        CatalogueLoader::find(*catalogue, parser.arguments().constFirst(), environment, name());
    if (!application)
        return 1;
    const QString bundleName = TerminalText::escaped(application->propertyList().bundleName());
    const PreferencesHistory& history = context->root().preferencesHistory();
    const QString identifier = PreferencesHistory::identifierFor(*application);
    // Escapes the whole message, so callers pass raw text such as propertyList().bundleName(); the
    // local bundleName is escaped already and would go through it twice.
    const auto fail = [&](const QString& message) {
        environment.err << "quillory " << name() << ": " << TerminalText::escaped(message) << '\n';
        return 1;
    };

    const auto local = PreferencesRestorer::localContent(*application);
    if (!local)
        return fail(local.error().description);
    std::expected<RestoreSource, QString> chosen;
    // Each branch puts either a source or a message for the user into chosen. Undo is tested first
    // because its parser does not know versionOption.
    if (undo) {
        chosen = RestoreSource::undo(history, *application, *local);
    } else if (parser.isSet(versionOption)) {
        bool valid = false;
        const int number = parser.value(versionOption).toInt(&valid);
        // Has to come before the cast and the subtraction below: -1 cast to std::size_t would be a
        // huge number, and 0 minus 1 would wrap around.
        if (!valid || number < 1)
            return parser.usageError(environment, u"--version takes a number from 1 (the newest)"_s);
        const auto versions = history.versions(identifier);
        if (!versions)
            return fail(versions.error().description);
        if (std::size_t(number) > versions->size())
            return fail(application->propertyList().bundleName() + u" has "_s +
                        QString::number(versions->size()) + u" versions in the history"_s);
        // Numbers start at 1 and the vector at 0: with 3 versions, --version 3 takes index 2, and
        // --version 4 has been refused above.
        chosen = RestoreSource::version(history, *application, versions->at(std::size_t(number) - 1));
    } else {
        chosen = RestoreSource::fromComputer(
            context->root().destination().toLocalFile(), *application, computer,
            parser.isSet(fromOption) ? RestoreSource::Copy::synced : RestoreSource::Copy::backup);
    }
    if (!chosen)
        return fail(chosen.error());
    const RestoreSource& source = *chosen;
    const ExcludedKeys excluded = ReplacementContent::excludedKeysOf(*application, &environment.defaults);
    // Worked out for a real restore too: content that cannot be used is turned down before the
    // restorer is started, and the counts printed at the end come from here.
    const auto expected = ReplacementContent::of(*application, excluded, *local, source.content);
    if (!expected) {
        const PreferenceKind kind = application->preferences().kind();
        const bool propertyList = kind == PreferenceKind::container || kind == PreferenceKind::library;
        return fail(source.description + u" is not "_s +
                    (propertyList ? u"a property-list dictionary"_s
                                  : u"content of its kind ("_s + expected.error().description + u')'));
    }
    const DifferenceText::Replacement replacement = DifferenceText::of(*expected);
    const std::vector<DictionaryDifference::Change>& changes = replacement.changes;

    // Both forms of the preview return before the restorer is made, so neither the application nor
    // its file is touched.
    if (dryRun) {
        if (json) {
            environment.out << TerminalJson::indented(QJsonDocument(
                QJsonObject{{u"bundleIdentifier"_s, application->propertyList().bundleIdentifier()},
                            {u"source"_s, source.description},
                            {u"changes"_s, DifferenceText::json(changes)},
                            {u"kept"_s, DifferenceText::keptJson(replacement.kept)}}));
            return 0;
        }
        environment.out << bundleName << " from " << TerminalText::escaped(source.description) << ": "
                        << DifferenceText::summary(replacement) << '\n';
        for (const QString& line :
             DifferenceText::lines(changes) + DifferenceText::keptLines(replacement.kept))
            environment.out << line << '\n';
        return 0;
    }

    PreferencesRestorer restorer({context->root().operationController(), context->root().operationFactory(),
                                  environment.workspace, environment.dispatch, history,
                                  &environment.defaults});
    // Has three states: no value while the callback has not run, a failed result, or a successful
    // one. That is why outcome and then *outcome are tested below.
    std::optional<PreferencesRestorer::Result> outcome;
    restorer.restore(*application, source.content, source.reason,
                     [&outcome](const PreferencesRestorer::Result& result) { outcome = result; });
    const OperationController& operations = context->root().operationController();
    // The restorer answers through the callback, so the event loop runs here while the work goes
    // on. The wait ends once no operation is executing, or after the timeout of 60000 ms, which
    // the message gives as 60 seconds.
    const bool finished = environment.eventLoop.runUntil([&] { return !operations.isExecuting(); }, timeout);
    if (!finished)
        return fail(u"stopped waiting after "_s + QString::number(timeout.count() / 1000) + u" seconds"_s);
    // The controller is idle but the callback has not run, which is reported as the application
    // not having quit.
    if (!outcome)
        return fail(application->propertyList().bundleName() + u" did not quit; nothing was changed"_s);
    if (!*outcome)
        return fail(outcome->error().description);
    // Builds one sentence in pieces, such as "Restored NAME from SOURCE (1 key changed, 2 excluded
    // keys kept); the file it replaced is in the history." The bracket opened here is closed by
    // the last piece.
    environment.out << (undo ? "Undid the last replace of " : "Restored ") << bundleName
                    << (undo ? "" : " from ")
                    << (undo ? QString() : TerminalText::escaped(source.description)) << " ("
                    << changes.size() << (changes.size() == 1 ? " key" : " keys") << " changed";
    if (!replacement.kept.empty())
        environment.out << ", " << replacement.kept.size()
                        << (replacement.kept.size() == 1 ? " excluded key kept" : " excluded keys kept");
    // When the comparison holds no content to write, the message says the local file stays instead
    // of pointing to the history.
    environment.out << (expected->content ? "); the file it replaced is in the history.\n"
                                          : "); the local file stays as it is.\n");
    return 0;
}

} // namespace quillory
