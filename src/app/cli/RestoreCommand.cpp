#include "app/cli/RestoreCommand.h"

#include "app/cli/CatalogueLoader.h"
#include "app/cli/CommandEventLoop.h"
#include "app/cli/CommandParser.h"
#include "app/cli/DifferenceText.h"
#include "app/cli/EngineContext.h"
#include "app/cli/TerminalJson.h"
#include "app/cli/TerminalText.h"
#include "core/controllers/OperationController.h"
#include "core/controllers/PendingFile.h"
#include "core/controllers/PreferencesHistory.h"
#include "core/controllers/PreferencesRestorer.h"
#include "core/controllers/ReplacementContent.h"
#include "core/models/DestinationLayout.h"
#include "core/platform/ConfinedFolder.h"
#include "core/platform/Log.h"
#include "plist/PropertyListReader.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

struct Source {
    QByteArray content;
    // For the history and the messages: "undo", "restored from laptop's backup", ...
    QString reason;
    QString description;
};

QString hashOf(const QByteArray& content) {
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

// A file of another computer's folder in the destination, read without following a link.
std::expected<QByteArray, QString> readFromDestination(const QString& destination, const QString& relative) {
    const auto root = ConfinedFolder::open(destination);
    if (!root)
        return std::unexpected(root.error().description);
    auto content = root->readFile(relative, PendingFile::maxSize);
    if (!content)
        return std::unexpected(content.error().description);
    return std::move(*content);
}

} // namespace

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
        const int sources = int(parser.isSet(versionOption)) + int(parser.isSet(fromOption)) +
                            int(parser.isSet(backupOption));
        if (sources != 1)
            return parser.usageError(environment, u"it takes one of --version, --from and --backup"_s);
        if (!parser.isSet(versionOption)) {
            computer = parser.value(parser.isSet(fromOption) ? fromOption : backupOption);
            if (!FileSystem::isSinglePathComponent(computer) || computer.startsWith(u'.'))
                return parser.usageError(environment,
                                         u"not one plain folder name: "_s + TerminalText::escaped(computer));
        }
    }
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
    const auto fail = [&](const QString& message) {
        environment.err << "quillory " << name() << ": " << TerminalText::escaped(message) << '\n';
        return 1;
    };

    const auto local = PreferencesRestorer::localContent(*application);
    if (!local)
        return fail(local.error().description);
    Source source;
    if (undo || parser.isSet(versionOption)) {
        const auto versions = history.versions(identifier);
        if (!versions)
            return fail(versions.error().description);
        std::optional<HistoryVersion> chosen;
        if (undo) {
            // The newest version that differs from the file as it is: a second undo undoes the first.
            const QString current = *local ? hashOf(**local) : QString();
            for (const HistoryVersion& version : *versions) {
                if (version.hash != current) {
                    chosen = version;
                    break;
                }
            }
            if (!chosen)
                return fail(application->propertyList().bundleName() + u" has nothing to undo"_s);
        } else {
            bool valid = false;
            const int number = parser.value(versionOption).toInt(&valid);
            if (!valid || number < 1)
                return parser.usageError(environment, u"--version takes a number from 1 (the newest)"_s);
            if (std::size_t(number) > versions->size())
                return fail(application->propertyList().bundleName() + u" has "_s +
                            QString::number(versions->size()) + u" versions in the history"_s);
            chosen = versions->at(std::size_t(number) - 1);
        }
        auto content = history.content(identifier, *chosen);
        if (!content)
            return fail(content.error().description);
        source = {std::move(*content), undo ? u"undo"_s : u"restored from the history"_s,
                  u"the version of "_s + chosen->time.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s)};
    } else {
        const QString destination = context->root().destination().toLocalFile();
        const QString& fileName = application->preferences().fileName();
        const bool synced = parser.isSet(fromOption);
        const DestinationLayout layout(destination);
        const QString path = synced
                                 ? layout.syncBackupFile(computer, fileName)
                                 : layout.backupFile(computer, application->preferences().kind(), fileName);
        auto content = readFromDestination(destination, path.mid(destination.size() + 1));
        if (!content)
            return fail(content.error());
        source = {std::move(*content),
                  synced ? u"restored from "_s + computer + u"'s synced copy"_s
                         : u"restored from "_s + computer + u"'s backup"_s,
                  synced ? computer + u"'s synced copy"_s : computer + u"'s backup"_s};
    }
    const ExcludedKeys excluded = ReplacementContent::excludedKeysOf(*application, &environment.defaults);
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
    std::optional<PreferencesRestorer::Result> outcome;
    restorer.restore(*application, source.content, source.reason,
                     [&outcome](const PreferencesRestorer::Result& result) { outcome = result; });
    const OperationController& operations = context->root().operationController();
    const bool finished = environment.eventLoop.runUntil([&] { return !operations.isExecuting(); }, timeout);
    if (!finished)
        return fail(u"stopped waiting after "_s + QString::number(timeout.count() / 1000) + u" seconds"_s);
    if (!outcome)
        return fail(application->propertyList().bundleName() + u" did not quit; nothing was changed"_s);
    if (!*outcome)
        return fail(outcome->error().description);
    environment.out << (undo ? "Undid the last replace of " : "Restored ") << bundleName
                    << (undo ? "" : " from ")
                    << (undo ? QString() : TerminalText::escaped(source.description)) << " ("
                    << changes.size() << (changes.size() == 1 ? " key" : " keys") << " changed";
    if (!replacement.kept.empty())
        environment.out << ", " << replacement.kept.size()
                        << (replacement.kept.size() == 1 ? " excluded key kept" : " excluded keys kept");
    environment.out << (expected->content ? "); the file it replaced is in the history.\n"
                                          : "); the local file stays as it is.\n");
    return 0;
}

} // namespace quillory
