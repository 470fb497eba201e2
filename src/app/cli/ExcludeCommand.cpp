/*
 * Lists, extends and shortens the user's list of excluded preference keys for one application. One
 * class serves both exclude and include, and the kind given at construction selects the options,
 * the help text and the final step. execute checks all words before it loads the catalogue, finds
 * the application, reads its stored list from Settings, and only then lists, adds or removes. Keys
 * excluded by default come from ExcludedKeys and are not written to the stored list, so include
 * cannot take them off.
 */
#include "app/cli/ExcludeCommand.h"

#include "app/cli/CatalogueLoader.h"
#include "app/cli/CommandParser.h"
#include "app/cli/TerminalJson.h"
#include "app/cli/TerminalText.h"
#include "app/cli/TextTable.h"
#include "core/models/ExcludedKeys.h"
#include "core/models/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

int list(const Application& application, const QStringList& names, bool json,
         CommandEnvironment& environment) {
    // The defaults depend on the kind of preferences the application has, so two applications may
    // show different ones.
    const QList<ExcludedKeys::Default> defaults = ExcludedKeys::defaults(application.preferences().kind());
    if (json) {
        QJsonArray shownDefaults;
        for (const ExcludedKeys::Default& entry : defaults)
            shownDefaults.append(
                QJsonObject{{u"key"_s, entry.pattern}, {u"description"_s, entry.description}});
        environment.out << TerminalJson::indented(
            QJsonDocument(QJsonObject{{u"bundleIdentifier"_s, application.propertyList().bundleIdentifier()},
                                      {u"kind"_s, application.preferences().store().kindName()},
                                      {u"excludedKeys"_s, QJsonArray::fromStringList(names)},
                                      {u"defaults"_s, shownDefaults}}));
        return 0;
    }
    environment.out << TerminalText::escaped(application.propertyList().bundleName())
                    << " keeps this computer's value of these keys:\n";
    QList<QStringList> rows{{u"KEY"_s, u"EXCLUDED BY"_s}};
    // The user's own keys come first and the defaults after them; the second column tells them
    // apart, as the two separate arrays do in the JSON.
    for (const QString& name : names)
        rows.append({name, u"you"_s});
    for (const ExcludedKeys::Default& entry : defaults)
        rows.append({entry.pattern, u"default: "_s + entry.description});
    TextTable::print(rows, environment.out);
    return 0;
}

} // namespace

QString ExcludeCommand::name() const {
    return m_kind == Kind::exclude ? u"exclude"_s : u"include"_s;
}

QStringList ExcludeCommand::usage() const {
    if (m_kind == Kind::exclude)
        return {u"quillory exclude BUNDLE_ID [KEY...] [--json]"_s,
                u"                              keep this computer's value of keys; alone: list them"_s};
    return {u"quillory include BUNDLE_ID KEY...  sync excluded keys again"_s};
}

int ExcludeCommand::execute(const QStringList& arguments, CommandEnvironment& environment) {
    const bool excluding = m_kind == Kind::exclude;
    CommandParser parser(
        name(), excluding ? u"BUNDLE_ID [KEY...] [--json]"_s : u"BUNDLE_ID KEY..."_s,
        excluding
            ? u"Excludes keys of an application's preferences from syncing: every apply, restore and undo "
              u"keeps this computer's value of them, and a key this computer does not have stays absent. "
              u"A KEY is a key's name, a nested key's path (Group/Key), or a prefix ending in * (quote it "
              u"for the shell). Without a KEY, lists the excluded keys, those that are always excluded "
              u"(window sizes and positions) among them. A KEY that starts with - goes after --."_s
            : u"Takes keys off an application's list of excluded keys, so that they sync again. A KEY is "
              u"given as it was excluded; the keys excluded by default always stay excluded."_s);
    const QCommandLineOption jsonOption(u"json"_s, u"without a KEY: the list as JSON"_s);
    if (excluding)
        parser.addOption(jsonOption);
    parser.addArgument(u"BUNDLE_ID"_s, u"the bundle identifier of the application"_s);
    parser.addArgument(u"KEY..."_s, excluding ? u"the keys to exclude"_s : u"the keys to sync again"_s);
    if (const std::optional<int> status = parser.parse(arguments, environment))
        return *status;
    const QStringList words = parser.arguments();
    if (words.isEmpty())
        return parser.usageError(environment, u"it takes a bundle identifier"_s);
    const QStringList keys = words.mid(1);
    if (!excluding && keys.isEmpty())
        return parser.usageError(environment, u"it takes a bundle identifier and at least one key"_s);
    // The option is registered for exclude alone, so the parser is asked about it only in that
    // case.
    const bool json = excluding && parser.isSet(jsonOption);
    if (json && !keys.isEmpty())
        return parser.usageError(environment, u"--json goes with the list, without a KEY"_s);
    // Every key is checked before anything is loaded or stored, so one refused key stops the whole
    // command with the list untouched.
    for (const QString& key : keys) {
        if (const std::optional<QString> refusal = ExcludedKeys::refusal(key))
            return parser.usageError(environment, *refusal);
    }

    const std::optional<QList<Application>> catalogue = CatalogueLoader::load(environment, name());
    if (!catalogue)
        return 1;
    const std::optional<Application> application =
        CatalogueLoader::find(*catalogue, words.constFirst(), environment, name());
    if (!application)
        return 1;
    const QString& identifier = application->propertyList().bundleIdentifier();
    const QString bundleName = TerminalText::escaped(application->propertyList().bundleName());
    // Messages are escaped here, once, so callers pass keys and names as they are. bundleName
    // above is already escaped and is meant for direct output.
    const auto fail = [&](const QString& message) {
        environment.err << "quillory " << name() << ": " << TerminalText::escaped(message) << '\n';
        return 1;
    };
    Settings settings(environment.defaults);
    const auto listed = settings.excludedKeys(identifier);
    if (!listed)
        return fail(listed.error().description);
    if (keys.isEmpty())
        return list(*application, *listed, json, environment);

    // This is built from the list as it was stored before the command, so keys added in the loop
    // below do not affect its answers.
    const ExcludedKeys current(application->preferences().kind(), *listed);
    if (excluding) {
        QStringList added;
        QStringList lines;
        for (const QString& key : keys) {
            const QString shown = bundleName + u": "_s + TerminalText::escaped(key);
            // The second test catches a key given twice: for Foo Foo the first is added and the
            // second is reported as already excluded, so it is stored once.
            if (listed->contains(key) || added.contains(key)) {
                lines.append(shown + u" was already excluded."_s);
            } else if (const auto byDefault = current.excludingDefault(key.split(u'/'))) {
                // A key that a default covers is reported but not stored. The path is split for
                // the lookup, so Group/Key is matched as Group and then Key.
                lines.append(shown + u" is excluded by default ("_s + byDefault->pattern + u", "_s +
                             byDefault->description + u")."_s);
            } else {
                added.append(key);
                lines.append(shown + u" is excluded; this computer keeps its own value."_s);
            }
        }
        // The keys are stored before any line is printed, so a failed write never follows a
        // message that says a key is excluded. When every key was covered already, nothing is
        // written.
        if (!added.isEmpty()) {
            if (auto stored = settings.addExcludedKeys(identifier, added); !stored)
                return fail(stored.error().description);
        }
        for (const QString& line : std::as_const(lines))
            environment.out << line << '\n';
        return 0;
    }

    // All or nothing: a name that is not on the list says the user meant something else.
    for (const QString& key : keys) {
        if (listed->contains(key))
            continue;
        // The key stays unescaped here, unlike in the exclude branch, because fail escapes the
        // whole message.
        const QString& shown = key;
        if (const auto byDefault = current.excludingDefault(key.split(u'/')))
            return fail(shown + u" is excluded by default ("_s + byDefault->pattern + u", "_s +
                        byDefault->description + u") and stays excluded; nothing was changed"_s);
        QString message =
            shown + u" is not on the list of excluded keys of "_s + application->propertyList().bundleName();
        // With Window* on the list, WindowSize is not itself an entry but is still excluded. The
        // hint tells the user that the prefix is what has to be included again.
        if (current.excludes(key.split(u'/')))
            message += u" (a prefix on it excludes it)"_s;
        return fail(message + u"; nothing was changed"_s);
    }
    // This point is reached only when every key is on the stored list by its exact name, so they
    // are removed in one call.
    if (auto stored = settings.removeExcludedKeys(identifier, keys); !stored)
        return fail(stored.error().description);
    for (const QString& key : keys)
        environment.out << bundleName << ": " << TerminalText::escaped(key) << " syncs again.\n";
    return 0;
}

} // namespace quillory
