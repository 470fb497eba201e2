#pragma once

#include "app/cli/CommandEnvironment.h"
#include "core/models/Application.h"

#include <QList>
#include <optional>

namespace quillory {

// Loads the catalogue once, on the calling thread, the way the program's list knows it.
class CatalogueLoader final {
public:
    // Nothing when the application folders cannot be found (reported on err).
    static std::optional<QList<Application>> load(CommandEnvironment& environment, const QString& command);
    // The first application with this bundle identifier; reports on err when there is none.
    static std::optional<Application> find(const QList<Application>& catalogue,
                                           const QString& bundleIdentifier, CommandEnvironment& environment,
                                           const QString& command);
};

} // namespace quillory
