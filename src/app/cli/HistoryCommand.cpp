/*
 * Shows the stored versions of preferences for one application or for all that have a history.
 * execute builds a one-off engine context for the history, loads the catalogue to find the current
 * files, and then goes through the identifiers one at a time. For each version it counts the keys
 * that differ from the current file by way of DifferenceText. Tables are printed as the loop runs,
 * while the JSON is collected and printed at the end.
 */
#include "app/cli/HistoryCommand.h"

#include "app/cli/CatalogueLoader.h"
#include "app/cli/CommandParser.h"
#include "app/cli/DifferenceText.h"
#include "app/cli/EngineContext.h"
#include "app/cli/TerminalJson.h"
#include "app/cli/TerminalText.h"
#include "app/cli/TextTable.h"
#include "core/controllers/PreferencesHistory.h"
#include "core/controllers/PreferencesRestorer.h"
#include "core/platform/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace quillory {

QString HistoryCommand::name() const {
    return u"history"_s;
}

QStringList HistoryCommand::usage() const {
    return {u"quillory history [BUNDLE_ID] [--json]  the versions of preferences kept on this computer"_s};
}

int HistoryCommand::execute(const QStringList& arguments, CommandEnvironment& environment) {
    CommandParser parser(name(), u"[BUNDLE_ID] [--json]"_s,
                         u"The versions of each application's preferences that this computer kept before "
                         u"something replaced them, newest first: when (local time), why, their size and how "
                         u"many keys differ from the current file. Version 1 is the newest."_s);
    const QCommandLineOption jsonOption(u"json"_s, u"the versions as JSON"_s);
    parser.addOption(jsonOption);
    parser.addArgument(u"BUNDLE_ID"_s, u"only this application"_s);
    if (const std::optional<int> status = parser.parse(arguments, environment))
        return *status;
    if (parser.arguments().size() > 1)
        return parser.usageError(environment, u"it takes at most one bundle identifier"_s);
    const bool json = parser.isSet(jsonOption);
    // The scope is opened before the engine context and the catalogue so that what they log while
    // starting stays out of the JSON, and it lasts until the method returns.
    const Log::StandardErrorScope logToStandardError(json);
    const std::unique_ptr<EngineContext> context =
        EngineContext::make(environment, name(), EngineContext::Mode::oneOff);
    if (!context)
        return 1;
    // This is a reference into the container, so context has to stay alive for as long as history
    // is used.
    const PreferencesHistory& history = context->root().preferencesHistory();
    const std::optional<QList<Application>> catalogue = CatalogueLoader::load(environment, name());
    if (!catalogue)
        return 1;

    QStringList identifiers;
    if (!parser.arguments().isEmpty()) {
        // A named identifier need not belong to an application in the catalogue. Its versions are
        // still listed, only without a count of differing keys.
        identifiers = parser.arguments();
        if (!PreferencesHistory::isValidIdentifier(identifiers.first()))
            return parser.usageError(environment, u"not a bundle identifier: "_s +
                                                      TerminalText::escaped(identifiers.first()));
    } else if (auto all = history.identifiers()) {
        identifiers = *all;
    } else {
        environment.err << "quillory history: " << TerminalText::escaped(all.error().description) << '\n';
        return 1;
    }

    QJsonArray array;
    bool first = true;
    for (const QString& identifier : std::as_const(identifiers)) {
        const auto versions = history.versions(identifier);
        if (!versions) {
            environment.err << "quillory history: " << TerminalText::escaped(versions.error().description)
                            << '\n';
            return 1;
        }
        // The current file, for the count of keys that differ from each version.
        std::optional<std::optional<QByteArray>> current;
        // shown is set together with current, so a filled current means that shown may be
        // dereferenced. An empty current means that no application matched or its file could not
        // be read; a filled one that holds no content is compared as an empty file.
        const Application* shown = nullptr;
        for (const Application& application : *catalogue) {
            if (PreferencesHistory::identifierFor(application) == identifier) {
                if (auto local = PreferencesRestorer::localContent(application)) {
                    current = *local;
                    shown = &application;
                }
                break;
            }
        }
        QList<QStringList> rows{{u"VERSION"_s, u"TIME"_s, u"REASON"_s, u"SIZE"_s, u"KEYS DIFFERING"_s}};
        QJsonArray entries;
        int number = 0;
        for (const HistoryVersion& version : *versions) {
            // The number goes up for every version, including one whose content cannot be read, so
            // it always matches the place in the history.
            ++number;
            // This stays empty when either side cannot be read or compared, and shows as "-" in
            // the table and null in the JSON. Zero is a real count: no key differs.
            std::optional<qsizetype> differing;
            if (current) {
                if (const auto content = history.content(identifier, version)) {
                    if (const auto changes = DifferenceText::between(*shown, *current, *content))
                        differing = qsizetype(changes->size());
                }
            }
            // The table shows local time to the second; the JSON below keeps the version's own
            // time with milliseconds.
            const QString time = version.time.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
            rows.append({QString::number(number), time, version.reason, QString::number(version.size),
                         differing ? QString::number(*differing) : u"-"_s});
            entries.append(
                QJsonObject{{u"version"_s, number},
                            {u"time"_s, version.time.toString(Qt::ISODateWithMs)},
                            {u"reason"_s, version.reason},
                            {u"size"_s, double(version.size)},
                            {u"sha256"_s, version.hash},
                            {u"keysDiffering"_s, differing ? QJsonValue(double(*differing)) : QJsonValue()}});
        }
        // Since the document is printed only after the loop, an error at a later identifier leaves
        // no partial JSON on the output.
        if (json) {
            array.append(QJsonObject{{u"bundleIdentifier"_s, identifier}, {u"versions"_s, entries}});
            continue;
        }
        if (!first)
            environment.out << '\n';
        first = false;
        environment.out << TerminalText::escaped(identifier) << ": " << versions->size()
                        << (versions->size() == 1 ? " version\n" : " versions\n");
        // Without versions the line "0 versions" stands alone, with no table header under it.
        if (!versions->empty())
            TextTable::print(rows, environment.out);
    }
    if (json)
        environment.out << TerminalJson::indented(QJsonDocument(array));
    else if (identifiers.isEmpty())
        environment.out << "No history yet.\n";
    return 0;
}

} // namespace quillory
