/*
 * Builds the list of installed applications for a command and looks up single entries in it.
 * load() drives an ApplicationController without a queue, so the list arrives through the delegate
 * before the call returns and can be handed back as a plain value. find() works on that list alone
 * and, when nothing fits, lets CloseMatches propose identifiers for the error line. Both put the
 * name of the calling command in front of what they report.
 */
#include "app/cli/CatalogueLoader.h"

#include "app/cli/CloseMatches.h"
#include "app/cli/TerminalText.h"
#include "core/controllers/ApplicationController.h"
#include "core/controllers/InfoPropertyListController.h"
#include "core/controllers/PreferencesController.h"
#include "core/platform/SystemFolders.h"

#include <algorithm>

namespace quillory {

namespace {

// Keeps the list the controller reports, so that load() can return it after the call.
class Collector final : public ApplicationControllerDelegate {
public:
    void didLoadApplications(const QList<Application>& applications) override {
        m_applications = applications;
    }
    QList<Application> m_applications;
};

// An application is known by its name, its identifier and the identifier's last part ("EdenMath" of
// "gnustep:EdenMath", "editor" of "com.example.editor").
QStringList closeMatches(const QList<Application>& catalogue, const QString& typed) {
    QList<CloseMatches::Candidate> candidates;
    for (const Application& application : catalogue) {
        const QString& identifier = application.propertyList().bundleIdentifier();
        // lastIndexOf() gives -1 for a separator that is absent. In "gnustep:EdenMath" the larger
        // of -1 and 7 is 7, and mid(8) gives "EdenMath"; with neither separator mid(0) gives the
        // whole identifier.
        const qsizetype lastSeparator = std::max(identifier.lastIndexOf(u'.'), identifier.lastIndexOf(u':'));
        candidates.append(
            {{application.propertyList().bundleName(), identifier, identifier.mid(lastSeparator + 1)},
             identifier});
    }
    return CloseMatches::find(typed, candidates);
}

} // namespace

std::optional<QList<Application>> CatalogueLoader::load(CommandEnvironment& environment,
                                                        const QString& command) {
    const auto directories = ApplicationController::applicationDirectories(environment.folders);
    if (!directories) {
        environment.err << "quillory " << command << ": the application folders could not be found\n";
        return std::nullopt;
    }
    PreferencesController preferencesController(environment.folders.libraryDirectory(),
                                                environment.folders.gnustepDefaultsDirectory());
    InfoPropertyListController infoPlistController;
    // Declared before the controller, which is given its address, so it is destroyed after it.
    Collector collector;
    // Without a queue the load runs here and reports at once.
    ApplicationController controller(preferencesController, environment.shell, infoPlistController,
                                     environment.dispatch, nullptr);
    // The delegate and the desktop have to be set before load(): the report comes during that
    // call, and a delegate set afterwards would miss it.
    controller.setDelegate(&collector);
    controller.setDesktop(&environment.workspace);
    controller.load(*directories);
    // An empty list is a valid answer; nullopt is kept for application folders that could not be
    // found.
    return collector.m_applications;
}

std::optional<Application> CatalogueLoader::find(const QList<Application>& catalogue,
                                                 const QString& bundleIdentifier,
                                                 CommandEnvironment& environment, const QString& command) {
    // The comparison is exact, letter case included. An identifier typed in another case is
    // therefore not accepted, but closeMatches() folds case and offers the right spelling.
    const auto found = std::ranges::find_if(catalogue, [&](const Application& application) {
        return application.propertyList().bundleIdentifier() == bundleIdentifier;
    });
    if (found == catalogue.end()) {
        environment.err << "quillory " << command << ": no installed application has the bundle identifier "
                        << TerminalText::escaped(bundleIdentifier);
        if (const QStringList suggestions = closeMatches(catalogue, bundleIdentifier); !suggestions.isEmpty())
            environment.err << "; did you mean " << TerminalText::escaped(CloseMatches::listed(suggestions))
                            << '?';
        environment.err << '\n';
        return std::nullopt;
    }
    return *found;
}

} // namespace quillory
