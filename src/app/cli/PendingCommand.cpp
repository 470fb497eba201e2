/*
 * Matches each file waiting in this computer's Pending folder by name to an application of the
 * catalogue and prints the result. Arguments are parsed first, then the engine context is built,
 * the folder listed and the catalogue loaded; a failure at one of these steps ends the command.
 * After that the files go out as a JSON array or as a table with a count, or, with --diff,
 * PendingDifferences takes over the output.
 */
#include "app/cli/PendingCommand.h"

#include "app/cli/CatalogueLoader.h"
#include "app/cli/CommandParser.h"
#include "app/cli/EngineContext.h"
#include "app/cli/PendingDifferences.h"
#include "app/cli/TerminalJson.h"
#include "app/cli/TerminalText.h"
#include "app/cli/TextTable.h"
#include "core/controllers/SyncController.h"
#include "core/platform/Log.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace quillory {

QString PendingCommand::name() const {
    return u"pending"_s;
}

QStringList PendingCommand::usage() const {
    return {
        u"quillory pending [--json] [--diff]  the files waiting to be applied here, or what they change"_s};
}

int PendingCommand::execute(const QStringList& arguments, CommandEnvironment& environment) {
    CommandParser parser(
        name(), u"[--json] [--diff]"_s,
        u"The preferences files other computers left in this computer's Pending folder, waiting to "
        u"be applied, and the application each one belongs to. With --diff, what applying each would "
        u"change, key by key; nothing is changed."_s);
    const QCommandLineOption jsonOption(u"json"_s, u"the files as JSON"_s);
    const QCommandLineOption diffOption(u"diff"_s, u"the key-level difference against the local files"_s);
    parser.addOption(jsonOption);
    parser.addOption(diffOption);
    if (const std::optional<int> status = parser.parse(arguments, environment))
        return *status;
    const bool json = parser.isSet(jsonOption);
    // Made before the engine context and held until execute returns, so it covers the work below;
    // --json switches it, since standard output then has to hold one JSON document.
    const Log::StandardErrorScope logToStandardError(json);
    const std::unique_ptr<EngineContext> context =
        EngineContext::make(environment, name(), EngineContext::Mode::oneOff);
    if (!context)
        return 1;
    const SyncController& engine = context->root().syncController();
    auto files = engine.pendingFiles();
    if (!files) {
        // Nothing has ever been sent to this computer when its Pending folder does not exist yet.
        if (files.error().code != ENOENT) {
            environment.err << "quillory pending: " << TerminalText::escaped(files.error().description)
                            << '\n';
            return 1;
        }
        // An absent folder counts as an empty list. From here on files holds a value, so the code
        // below dereferences it without another check.
        files = QStringList();
    }
    const std::optional<QList<Application>> catalogue = CatalogueLoader::load(environment, name());
    if (!catalogue)
        return 1;
    // PendingDifferences makes its own listing through engine; the one above has by now reported a
    // folder that cannot be read.
    if (parser.isSet(diffOption))
        return PendingDifferences::print(engine, *catalogue, json, name(), environment);

    // Takes the first application in catalogue order whose preferences file has exactly this name,
    // and gives no value when none matches.
    const auto owner = [&](const QString& fileName) -> std::optional<QString> {
        for (const Application& application : *catalogue) {
            if (application.preferences().fileName() == fileName)
                return application.propertyList().bundleIdentifier();
        }
        return std::nullopt;
    };
    if (json) {
        QJsonArray array;
        for (const QString& path : *files) {
            const QString fileName = QFileInfo(path).fileName();
            const std::optional<QString> identifier = owner(fileName);
            // Each object has a bundleIdentifier, null when no application matches, so a reader
            // can rely on the key being there.
            array.append(
                QJsonObject{{u"fileName"_s, fileName},
                            {u"path"_s, path},
                            {u"bundleIdentifier"_s, identifier ? QJsonValue(*identifier) : QJsonValue()}});
        }
        environment.out << TerminalJson::indented(QJsonDocument(array));
        return 0;
    }
    // Without files the table would be a heading alone, so it is left out and the output is just
    // "0 files waiting".
    if (!files->isEmpty()) {
        QList<QStringList> rows{{u"FILE"_s, u"APPLICATION"_s, u"PATH"_s}};
        for (const QString& path : *files) {
            const QString fileName = QFileInfo(path).fileName();
            rows.append({fileName, owner(fileName).value_or(u"-"_s), path});
        }
        TextTable::print(rows, environment.out);
    }
    environment.out << files->size() << (files->size() == 1 ? " file waiting\n" : " files waiting\n");
    return 0;
}

} // namespace quillory
