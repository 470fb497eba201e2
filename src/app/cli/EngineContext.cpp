/*
 * Builds the dependency container that one command runs on: agent mode uses the caller's
 * environment and publishes, while one-off mode swaps in its own workspace and publishes nothing.
 */
#include "app/cli/EngineContext.h"

namespace quillory {

EngineContext::EngineContext(CommandEnvironment& environment)
    : m_unobservedWorkspace(environment.workspace) {}

std::unique_ptr<EngineContext> EngineContext::make(CommandEnvironment& environment, const QString& command,
                                                   Mode mode) {
    std::unique_ptr<EngineContext> context(new EngineContext(environment));
    const PlatformServices services{
        mode == Mode::agent ? environment : environment.withWorkspace(context->m_unobservedWorkspace),
        context->m_notificationCenter, context->m_directoryChooser};
    auto root =
        DependencyContainer::make(services, mode == Mode::agent ? DependencyContainer::Publication::publish
                                                                : DependencyContainer::Publication::none);
    if (!root) {
        environment.err << "quillory " << command << ": " << describe(root.error()) << '\n';
        return nullptr;
    }
    // m_root is the last member, so it is destroyed before the notification center and the chooser
    // it was built with.
    context->m_root = std::move(*root);
    return context;
}

} // namespace quillory
