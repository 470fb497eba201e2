/*
 * Previews what each waiting file would do without applying it. A file is matched by name to an
 * application, read, and compared with the local preferences through ReplacementContent; where the
 * engine decides on a merge with changes made here, the merged result takes the place of the plain
 * replacement. Entries are printed one by one as text, or gathered into one JSON array printed at
 * the end. A file that cannot be compared gets a problem text, and the loop goes on with the next.
 */
#include "app/cli/PendingDifferences.h"

#include "app/cli/DifferenceText.h"
#include "app/cli/TerminalJson.h"
#include "app/cli/TerminalText.h"
#include "core/controllers/PendingFile.h"
#include "core/controllers/PendingMerge.h"
#include "core/controllers/PreferencesRestorer.h"
#include "core/controllers/ReplacementContent.h"
#include "core/controllers/SyncController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// Joins the parts of each path with a slash, so {"Window", "Width"} becomes "Window/Width"; the
// text is not escaped for the terminal here, as it is in pathsText.
QJsonArray pathsJson(const std::vector<QStringList>& paths) {
    QJsonArray array;
    for (const QStringList& path : paths)
        array.append(path.join(u'/'));
    return array;
}

// An empty list gives "nothing", so the merge line still reads as a sentence: "kept nothing;
// replaced Window/Width".
QString pathsText(const std::vector<QStringList>& paths) {
    if (paths.empty())
        return u"nothing"_s;
    QStringList names;
    for (const QStringList& path : paths)
        names.append(TerminalText::escaped(path.join(u'/')));
    return names.join(u", "_s);
}

} // namespace

int PendingDifferences::print(const SyncController& engine, const QList<Application>& catalogue, bool json,
                              const QString& command, CommandEnvironment& environment) {
    const auto listing = engine.pendingListing();
    // A folder that does not exist passes as nothing waiting; another error ends the command with
    // status 1.
    if (!listing && listing.error().code != ENOENT) {
        environment.err << "quillory " << command << ": "
                        << TerminalText::escaped(listing.error().description) << '\n';
        return 1;
    }
    QJsonArray array;
    int count = 0;
    // Without a listing the loop runs over an empty vector, so the body can use listing->folder
    // without checking listing again.
    for (const ConfinedFolder::Entry& entry :
         listing ? listing->entries : std::vector<ConfinedFolder::Entry>()) {
        ++count;
        const auto application = std::ranges::find_if(catalogue, [&](const Application& candidate) {
            return candidate.preferences().fileName() == entry.name;
        });
        QJsonObject object{{u"fileName"_s, entry.name}};
        QString problem;
        DifferenceText::Replacement replacement;
        // What a merge with the changes made here would keep and replace of them.
        std::optional<PendingMerge::Decision> merge;
        if (application == catalogue.end()) {
            problem = u"for no installed application"_s;
        } else {
            object.insert(u"bundleIdentifier"_s, application->propertyList().bundleIdentifier());
            const auto content = listing->folder.readFile(entry.name, PendingFile::maxSize);
            const auto local = PreferencesRestorer::localContent(*application);
            // The comparison needs both contents. When one is missing, outcome is a default-built
            // expected, which counts as a success, so the chain below has to test content and
            // local before it.
            const auto outcome = content && local
                                     ? ReplacementContent::of(*application,
                                                              ReplacementContent::excludedKeysOf(
                                                                  *application, &environment.defaults),
                                                              *local, *content)
                                     : std::expected<ReplacementContent::Outcome, FileSystem::Error>();
            if (!content)
                problem = content.error().description;
            else if (!local)
                problem = local.error().description;
            else if (!outcome)
                problem = outcome.error().description;
            else
                replacement = DifferenceText::of(*outcome);
            if (problem.isEmpty()) {
                // Decides on the same two contents as the comparison above. With no decision, or
                // with another outcome than these two, the plain replacement stays as the preview.
                auto decision = engine.mergeFor(*application)->decide(*local, *content);
                if (decision && (decision->outcome == PendingMerge::Outcome::merged ||
                                 decision->outcome == PendingMerge::Outcome::keptLocal)) {
                    // Measured from the same local content as the plain replacement, but to the
                    // merged result; replacement.kept stays as it was. This has to come before the
                    // move below, which may leave decision->result empty.
                    replacement.changes = DictionaryDifference::between(outcome->local, decision->result);
                    merge = std::move(*decision);
                }
            }
        }
        if (json) {
            if (problem.isEmpty()) {
                object.insert(u"changes"_s, DifferenceText::json(replacement.changes));
                object.insert(u"kept"_s, DifferenceText::keptJson(replacement.kept));
                if (merge)
                    object.insert(u"merge"_s, QJsonObject{{u"kept"_s, pathsJson(merge->kept)},
                                                          {u"replaced"_s, pathsJson(merge->replaced)}});
            } else
                object.insert(u"problem"_s, problem);
            array.append(object);
            continue;
        }
        environment.out << TerminalText::escaped(entry.name);
        if (application != catalogue.end())
            environment.out << " (" << TerminalText::escaped(application->propertyList().bundleIdentifier())
                            << ')';
        if (!problem.isEmpty()) {
            environment.out << ": " << TerminalText::escaped(problem) << '\n';
            continue;
        }
        environment.out << ": " << DifferenceText::summary(replacement) << '\n';
        if (merge)
            environment.out << "  merged with the changes made here: kept " << pathsText(merge->kept)
                            << "; replaced " << pathsText(merge->replaced) << '\n';
        for (const QString& line :
             DifferenceText::lines(replacement.changes) + DifferenceText::keptLines(replacement.kept))
            environment.out << line << '\n';
    }
    // JSON output is an array even when nothing waits, then an empty one; the text output has a
    // sentence for that case.
    if (json)
        environment.out << TerminalJson::indented(QJsonDocument(array));
    else if (count == 0)
        environment.out << "Nothing is waiting to be applied.\n";
    // A problem with a single file shows in its entry and leaves the exit status at 0.
    return 0;
}

} // namespace quillory
