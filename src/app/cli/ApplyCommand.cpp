#include "app/cli/ApplyCommand.h"

#include "app/cli/CatalogueLoader.h"
#include "app/cli/CommandEventLoop.h"
#include "app/cli/EngineContext.h"
#include "app/cli/TerminalText.h"
#include "core/controllers/OperationController.h"
#include "core/controllers/SyncController.h"

using namespace Qt::StringLiterals;

namespace quillory {

QString ApplyCommand::name() const {
    return u"apply"_s;
}

QStringList ApplyCommand::usage() const {
    return {u"quillory apply                apply the waiting files of applications that are not running"_s};
}

int ApplyCommand::execute(const QStringList& arguments, CommandEnvironment& environment) {
    if (!arguments.isEmpty()) {
        environment.err << "quillory apply: unknown argument " << arguments.first() << " (it takes none)\n";
        return 2;
    }
    const std::unique_ptr<EngineContext> context = EngineContext::make(environment, name(), EngineContext::Mode::oneOff);
    if (!context)
        return 1;
    const std::optional<QList<Application>> catalogue = CatalogueLoader::load(environment, name());
    if (!catalogue)
        return 1;
    SyncController& engine = context->root().syncController();
    engine.setApplications(*catalogue);
    if (engine.pendingFiles().value_or(QStringList()).isEmpty()) {
        environment.out << "Nothing is waiting to be applied.\n";
        return 0;
    }
    if (auto started = engine.applyPendingForStoppedApplications(); !started) {
        environment.err << "quillory apply: " << TerminalText::escaped(started.error().description) << '\n';
        return 1;
    }
    const OperationController& operations = context->root().operationController();
    if (!environment.eventLoop.runUntil([&] { return !operations.isExecuting(); }, timeout))
        environment.err << "quillory apply: stopped waiting after " << timeout.count() / 1000 << " seconds\n";
    // The notifications of the last step are posted from the main queue.
    environment.eventLoop.runUntil([] { return false; }, std::chrono::milliseconds(100));

    const qsizetype left = engine.pendingFiles().value_or(QStringList()).size();
    if (left > 0)
        environment.out << left << (left == 1 ? " file is" : " files are")
                        << " still waiting: for running applications (applied when this computer is idle), or for"
                           " no installed application.\n";
    return 0;
}

} // namespace quillory
