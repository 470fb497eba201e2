#include "app/cli/CatalogueLoader.h"

#include "core/controllers/ApplicationController.h"
#include "core/controllers/InfoPropertyListController.h"
#include "core/controllers/PreferencesController.h"
#include "core/platform/SystemFolders.h"

namespace quillory {

namespace {

class Collector final : public ApplicationControllerDelegate {
public:
    void didLoadApplications(const QList<Application>& applications) override { m_applications = applications; }
    QList<Application> m_applications;
};

} // namespace

std::optional<QList<Application>> CatalogueLoader::load(CommandEnvironment& environment, const QString& command) {
    const auto directories = ApplicationController::applicationDirectories(environment.folders);
    if (!directories) {
        environment.err << "quillory " << command << ": the application folders could not be found\n";
        return std::nullopt;
    }
    PreferencesController preferencesController(environment.folders.libraryDirectory());
    InfoPropertyListController infoPlistController;
    Collector collector;
    // Without a queue the load runs here and reports at once.
    ApplicationController controller(preferencesController, environment.shell, infoPlistController,
                                     environment.dispatch, nullptr);
    controller.setDelegate(&collector);
    controller.load(*directories);
    return collector.m_applications;
}

} // namespace quillory
