#pragma once

#include "app/cli/CommandEnvironment.h"
#include "app/cli/NoDirectoryChooser.h"
#include "app/cli/UnobservedWorkspace.h"
#include "app/composition/DependencyContainer.h"
#include "core/platform/NotificationCenter.h"

#include <memory>

namespace quillory {

// The composition root for one command, with what the command line supplies in place of windows.
class EngineContext final {
public:
    enum class Mode {
        // Leaves this computer's record alone and ignores the user switching applications.
        oneOff,
        // The running engine: publishes this computer and follows the frontmost application.
        agent,
    };

    // Nothing when the root cannot be built (reported on err).
    static std::unique_ptr<EngineContext> make(CommandEnvironment& environment, const QString& command,
                                               Mode mode);
    Q_DISABLE_COPY_MOVE(EngineContext)

    DependencyContainer& root() { return *m_root; }
    NotificationCenter& notificationCenter() { return m_notificationCenter; }

private:
    explicit EngineContext(CommandEnvironment& environment);

    NotificationCenter m_notificationCenter;
    NoDirectoryChooser m_directoryChooser;
    UnobservedWorkspace m_unobservedWorkspace;
    std::unique_ptr<DependencyContainer> m_root;
};

} // namespace quillory
