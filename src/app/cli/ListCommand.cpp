/*
 * Lists the installed applications as a table, as JSON or as lines for shell completion. execute
 * loads the catalogue, reads the names of the files in this computer's Backup folder once, and
 * wraps them in isSynced, which all three print methods ask about each application. An application
 * counts as synced when a file with the name of its preferences file is in that folder; the
 * contents are not compared. JSON keeps the catalogue order, while the other two forms follow the
 * listSort setting.
 */
#include "app/cli/ListCommand.h"

#include "app/cli/CatalogueLoader.h"
#include "app/cli/CommandParser.h"
#include "app/cli/TerminalJson.h"
#include "app/cli/TerminalText.h"
#include "app/cli/TextTable.h"
#include "core/controllers/MachineController.h"
#include "core/models/ApplicationOrdering.h"
#include "core/models/Settings.h"
#include "core/platform/ConfinedFolder.h"
#include "core/platform/FileSystem.h"
#include "core/platform/Host.h"
#include "core/platform/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

QString versionText(const ApplicationPropertyList& propertyList) {
    QString text = propertyList.versionString();
    if (!propertyList.buildVersion().isEmpty() && propertyList.buildVersion() != propertyList.versionString())
        text += u" ("_s + propertyList.buildVersion() + u')';
    return text;
}

// An absent value becomes an explicit null, so every application's object has the same members.
QJsonValue optionalString(const std::optional<QString>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// The folder that really holds the preferences file (GNUstep's defaults folder for a GNUstep application),
// with the home folder written "~".
QString preferencesFolder(const Preferences& preferences, const QString& home) {
    // A store that is not a file has no folder to cut from a path, so its own description of the
    // place is shown unchanged.
    if (!preferences.store().isFile())
        return preferences.location();
    const QString folder = QFileInfo(preferences.url().toLocalFile()).path();
    const QString homeFolder = QDir::cleanPath(home);
    // The slash is added so that only whole folder names match: with the home /home/a,
    // /home/a/.config becomes ~/.config, but /home/ab stays as it is. An empty home is left out
    // because every absolute path would begin with the bare slash, and a home of / because the
    // root would then show as ~.
    if (!homeFolder.isEmpty() && homeFolder != u"/"_s &&
        (folder == homeFolder || folder.startsWith(homeFolder + u'/')))
        return u'~' + folder.mid(homeFolder.size());
    return folder;
}

} // namespace

QString ListCommand::name() const {
    return u"list"_s;
}

QStringList ListCommand::usage() const {
    return {u"quillory list [--json]        list the installed applications and their preferences files"_s};
}

int ListCommand::execute(const QStringList& arguments, CommandEnvironment& environment) {
    CommandParser parser(
        name(), u"[--json]"_s,
        u"The installed applications and their preferences files, sorted as the listSort setting "
        u"says, and whether each one is synced on this computer."_s);
    const QCommandLineOption jsonOption(u"json"_s,
                                        u"every field of every application as JSON, in catalogue order"_s);
    parser.addOption(jsonOption);
    // For the shell's completion: one line per application, nothing a terminal or the shell could misread.
    QCommandLineOption completionOption(u"completion"_s, u"the bundle identifiers, for the shell"_s);
    completionOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(completionOption);
    if (const std::optional<int> status = parser.parse(arguments, environment))
        return *status;
    // With both options given, JSON wins, because it is handled first below.
    const bool json = parser.isSet(jsonOption);
    // The document on standard output is for another program: log lines must not land in it.
    const Log::StandardErrorScope logToStandardError(json || parser.isSet(completionOption));

    // The catalogue is loaded after the log scope is opened, so messages from loading are covered
    // too.
    const std::optional<QList<Application>> applications = CatalogueLoader::load(environment, name());
    if (!applications)
        return 1;

    const Settings settings(environment.defaults);
    const std::optional<QUrl> destination = settings.destination();
    const QString hostName = MachineController::machineName(environment.host.name());
    // One listing of this computer's Backup folder, never following a link there.
    const auto syncedFileNames = [&] {
        QSet<QString> names;
        // Without a local destination there is no folder to look in, and every application shows
        // as not synced. The host name becomes part of the path below, so it has to be a single
        // component that cannot lead to another folder.
        if (!destination || !destination->isLocalFile() || !FileSystem::isSinglePathComponent(hostName))
            return names;
        const auto folder = ConfinedFolder::open(destination->toLocalFile());
        // A failure to open the destination is carried along instead of being reported: backup
        // takes over the error of folder, and entries that of backup.
        const auto backup = folder ? folder->folder(u"Sync/"_s + hostName + u"/Backup"_s) : folder;
        const auto entries = backup ? backup->entries() : std::unexpected(backup.error());
        // An error becomes an empty list here, so a computer that has never synced gets an
        // ordinary listing with nothing synced. Only entries of the file kind count, not folders
        // or links.
        for (const ConfinedFolder::Entry& entry : entries.value_or(std::vector<ConfinedFolder::Entry>()))
            if (entry.kind == ConfinedFolder::Kind::file)
                names.insert(entry.name);
        return names;
    };
    const QSet<QString> syncedFiles = syncedFileNames();
    // The function holds syncedFiles by reference, so it must not outlive this method; the print
    // methods use it only while they run.
    const std::function<bool(const Application&)> isSynced = [&](const Application& application) {
        return syncedFiles.contains(application.preferences().fileName());
    };

    // This comes before the sorting, so the listSort setting has no effect on the JSON.
    if (json) {
        printJson(*applications, isSynced, environment.out);
        return 0;
    }
    // An unset listSort is not equal to synced and so falls to the order by name, the same default
    // that the config command shows.
    const QList<Application> sorted = settings.listSort() == ListSort::synced
                                          ? ApplicationOrdering::syncedFirst(*applications, isSynced)
                                          : ApplicationOrdering::byName(*applications);
    if (parser.isSet(completionOption))
        printCompletion(sorted, isSynced, environment.out);
    else
        printTable(sorted, isSynced, environment.folders.homeDirectory(), environment.out);
    return 0;
}

void ListCommand::printJson(const QList<Application>& applications,
                            const std::function<bool(const Application&)>& isSynced, QTextStream& out) {
    QJsonArray array;
    for (const Application& application : applications) {
        const ApplicationPropertyList& propertyList = application.propertyList();
        const Preferences& preferences = application.preferences();
        // null means that the preferences have no record of key equivalents, while an empty object
        // means that there is a record with no entries.
        QJsonValue keyEquivalents(QJsonValue::Null);
        if (preferences.keyEquivalents()) {
            QJsonObject object;
            for (auto it = preferences.keyEquivalents()->cbegin(); it != preferences.keyEquivalents()->cend();
                 ++it)
                object.insert(it.key(), it.value());
            keyEquivalents = object;
        }
        array.append(QJsonObject{
            {u"bundleName"_s, propertyList.bundleName()},
            {u"bundleIdentifier"_s, propertyList.bundleIdentifier()},
            {u"versionString"_s, propertyList.versionString()},
            {u"buildVersion"_s, propertyList.buildVersion()},
            {u"defaultsDomain"_s, optionalString(propertyList.defaultsDomain())},
            {u"url"_s, application.url().toLocalFile()},
            {u"infoPlistPath"_s, propertyList.path()},
            {u"preferences"_s,
             QJsonObject{{u"kind"_s, rawValue(preferences.kind())},
                         {u"fileName"_s, preferences.fileName()},
                         // A path, or where a store that is no file keeps them.
                         {u"url"_s, preferences.store().isFile() ? preferences.url().toLocalFile()
                                                                 : preferences.location()},
                         {u"keyEquivalents"_s, keyEquivalents}}},
            {u"needsFullDiskAccess"_s, application.needsFullDiskAccess()},
            {u"synced"_s, isSynced(application)},
            {u"gnustep"_s, propertyList.isGnustep()},
        });
    }
    out << TerminalJson::indented(QJsonDocument(array));
}

// Each line is the state, a tab and the identifier, such as "synced", a tab and
// org.example.editor, so the shell can split at the tab and use the state as a description.
void ListCommand::printCompletion(const QList<Application>& applications,
                                  const std::function<bool(const Application&)>& isSynced, QTextStream& out) {
    for (const Application& application : applications) {
        const QString& identifier = application.propertyList().bundleIdentifier();
        // One that cannot stand on a line of its own, or that a terminal would show as something else, is
        // left out rather than offered in a form the command would not know.
        if (identifier.isEmpty() || TerminalText::escaped(identifier) != identifier)
            continue;
        out << (isSynced(application) ? "synced\t" : "unsynced\t") << identifier << '\n';
    }
}

void ListCommand::printTable(const QList<Application>& applications,
                             const std::function<bool(const Application&)>& isSynced, const QString& home,
                             QTextStream& out) {
    // The cells of each row below have to follow the order of these headings, since nothing but
    // their position ties them together.
    QList<QStringList> rows{{u"NAME"_s, u"VERSION"_s, u"BUNDLE IDENTIFIER"_s, u"PREFERENCES"_s, u"KIND"_s,
                             u"SYNCED"_s, u"GNUSTEP"_s}};
    for (const Application& application : applications)
        rows.append({application.propertyList().bundleName(), versionText(application.propertyList()),
                     application.propertyList().bundleIdentifier(),
                     preferencesFolder(application.preferences(), home),
                     application.preferences().store().kindName(), isSynced(application) ? u"yes"_s : u"no"_s,
                     application.propertyList().isGnustep() ? u"yes"_s : u"no"_s});
    TextTable::print(rows, out);
    // The count leaves out the heading row, as it is taken from the applications and not from
    // rows; an empty catalogue gives the headings and "0 applications".
    out << applications.size() << (applications.size() == 1 ? " application\n" : " applications\n");
}

} // namespace quillory
