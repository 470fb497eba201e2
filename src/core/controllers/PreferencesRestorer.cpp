/*
 * Puts given content in place of an application's local preferences and tells the caller how that
 * went. restore() looks once at the running applications and builds a chain of operations from
 * that: replace, then a re-read of the defaults, with a quit before and a launch after when the
 * application is running. The replace step runs the static replace(), which reads the local
 * content, works out the replacement, keeps the old bytes in the history and only then writes. The
 * completion and a cancellation share one Report, so the callback goes to one of them only.
 */
#include "core/controllers/PreferencesRestorer.h"

#include "core/controllers/OperationController.h"
#include "core/controllers/OperationFactory.h"
#include "core/controllers/PendingFile.h"
#include "core/controllers/PreferencesHistory.h"
#include "core/controllers/ReplacementContent.h"
#include "core/controllers/UtilityOperation.h"
#include "core/platform/ConfinedFolder.h"
#include "core/platform/Workspace.h"

#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

using Done = std::function<void(const PreferencesRestorer::Result&)>;

// `done`, for whichever reports first: the completion, or a cancellation on another thread.
class Report final {
public:
    explicit Report(Done done) : m_done(std::move(done)) {}
    Done take() {
        const std::lock_guard lock(m_lock);
        // Leaves an empty function behind, so a second caller gets one that tests false. A plain
        // move would leave the member in an unspecified state.
        return std::exchange(m_done, {});
    }

private:
    std::mutex m_lock;
    Done m_done;
};

// The replace step. The quit step before it cancels it when the application does not quit, and so does a
// cancelled run; either way `done` hears of it, once.
class ReplaceOperation final : public DispatchOperation {
public:
    ReplaceOperation(Dispatch& dispatch, Closure closure, std::shared_ptr<Report> done, QString bundleName)
        : DispatchOperation(dispatch, std::move(closure)), m_done(std::move(done)),
          m_bundleName(std::move(bundleName)) {}

    // take() has released its lock by the time `done` runs, so the callback is not called under
    // it. A second cancel(), or one after the closure took `done`, finds it empty and reports
    // nothing.
    void cancel() override {
        DispatchOperation::cancel();
        if (const Done done = m_done->take())
            done(std::unexpected(PreferencesRestorer::Error{
                m_bundleName + u" did not quit; nothing was changed"_s, PreferencesRestorer::notReplaced}));
    }

private:
    std::shared_ptr<Report> m_done;
    QString m_bundleName;
};

} // namespace

// Only references and the `defaults` pointer are stored, so what they refer to must outlive this
// object.
PreferencesRestorer::PreferencesRestorer(const Dependencies& dependencies)
    : m_operationController(dependencies.operationController),
      m_operationFactory(dependencies.operationFactory), m_workspace(dependencies.workspace),
      m_dispatch(dependencies.dispatch), m_history(dependencies.history), m_defaults(dependencies.defaults) {}

std::expected<std::optional<QByteArray>, PreferencesRestorer::Error>
PreferencesRestorer::localContent(const Application& application) {
    const PreferencesStore& store = application.preferences().store();
    if (!store.isFile()) {
        auto content = store.read(application.preferences().url());
        if (!content)
            return std::unexpected(content.error());
        return std::optional<QByteArray>(std::move(*content));
    }
    const QFileInfo target(application.preferences().url().toLocalFile());
    const auto folder = ConfinedFolder::open(target.path());
    if (!folder) {
        // A folder that does not exist means no preferences yet, which is a valid answer; any
        // other failure to open it is an error.
        if (folder.error().code == ENOENT)
            return std::optional<QByteArray>();
        return std::unexpected(folder.error());
    }
    if (folder->kind(target.fileName()) != ConfinedFolder::Kind::file)
        return std::optional<QByteArray>();
    // The limit is the same as PreferencesHistory::maxContentSize, so what is read here is not too
    // big for the history to keep.
    auto content = folder->readFile(target.fileName(), PendingFile::maxLocalSize);
    if (!content)
        return std::unexpected(content.error());
    return std::optional<QByteArray>(std::move(*content));
}

PreferencesRestorer::Result PreferencesRestorer::replace(const PreferencesHistory& history,
                                                         const Application& application,
                                                         const ExcludedKeys& excluded,
                                                         const QByteArray& content, const QString& reason) {
    const PreferencesStore& store = application.preferences().store();
    const QFileInfo target(application.preferences().url().toLocalFile());
    // Stays empty for a store that is no file; the write below chooses its way by that.
    std::optional<ConfinedFolder> folder;
    if (store.isFile()) {
        // Opened before anything is read or kept, so a folder that cannot be opened or created
        // ends the replace with the history untouched.
        auto opened = ConfinedFolder::openCreating(target.path());
        if (!opened)
            return std::unexpected(opened.error());
        folder = std::move(*opened);
    }
    const auto local = localContent(application);
    if (!local)
        return std::unexpected(local.error());
    const auto outcome = ReplacementContent::of(application, excluded, *local, content);
    if (!outcome)
        return std::unexpected(outcome.error());
    // Only excluded keys differ: the local preferences stay as they are.
    if (!outcome->content)
        return Replaced{};
    const QByteArray& replacement = *outcome->content;
    Replaced replaced{true, std::nullopt};
    // With no local content there is nothing to keep, and equal content needs no copy. In both
    // cases the write still goes ahead and `written` is true with `kept` empty.
    if (*local && **local != replacement) {
        // Must come before the write: if the copy fails, the return below leaves the local
        // preferences as they were.
        auto kept = history.keep(PreferencesHistory::identifierFor(application), **local, reason);
        if (!kept)
            return std::unexpected(Error{u"Cannot keep a copy in the history: "_s + kept.error().description,
                                         kept.error().code});
        replaced.kept = std::move(*kept);
    }
    if (!folder) {
        if (auto written = store.write(application.preferences().url(), replacement); !written)
            return std::unexpected(written.error());
        return replaced;
    }
    const ConfinedFolder::WriteOptions options{ConfinedFolder::Replacement::replaceExisting, 0600, true};
    if (auto written = folder->writeFile(target.fileName(), replacement, options); !written)
        return std::unexpected(written.error());
    return replaced;
}

void PreferencesRestorer::restore(const Application& application, QByteArray content, QString reason,
                                  std::function<void(const Result&)> done) {
    // An application without an identifier counts as not running; otherwise it would match any
    // running entry that has none either.
    const QString& identifier = application.propertyList().bundleIdentifier();
    const QList<RunningApplication> running = m_workspace.runningApplications();
    // A running application sees content its store applies in place at once: it is never quit for it.
    const bool isRunning = !application.preferences().store().appliesInPlace() && !identifier.isEmpty() &&
                           std::ranges::any_of(running, [&](const RunningApplication& entry) {
                               return entry.bundleIdentifier == identifier;
                           });
    const auto once = std::make_shared<Report>(std::move(done));
    // The closure owns copies of the application, content and reason, and the excluded keys are
    // worked out now, not when the step runs. It does not capture this object, but it does refer
    // to the history, which must live until the step has run.
    const auto replace = std::make_shared<ReplaceOperation>(
        m_dispatch,
        [&history = m_history, application,
         excluded = ReplacementContent::excludedKeysOf(application, m_defaults), content = std::move(content),
         reason = std::move(reason), once](DispatchOperation& operation) {
            // Taken before the file changes: a cancellation from now on says nothing.
            Done done = once->take();
            const Result result =
                PreferencesRestorer::replace(history, application, excluded, content, reason);
            // Set before complete(), with the result held by value because the closure's locals
            // are gone by the time the block may run. `done` is empty if the caller gave none or a
            // cancellation took it first.
            operation.setCompletionBlock([done = std::move(done), result] {
                if (done)
                    done(result);
            });
            operation.complete();
        },
        once, application.propertyList().bundleName());
    const auto readDefaults = m_operationFactory.readDefaultsOperation(
        application, isRunning ? OperationFactory::Quit::quitFirst : OperationFactory::Quit::notRunning);
    // The re-read must see the new content, so it waits for the replace.
    readDefaults->addDependency(replace);
    if (!isRunning) {
        m_operationController.add(replace, readDefaults);
        m_operationController.execute();
        return;
    }
    const auto quit = m_operationFactory.quitApplicationOperation(application, {});
    const auto launch = m_operationFactory.launchApplicationOperation(application, {});
    // The quit has to finish first, as a running application could write its own preferences over
    // the new content.
    replace->addDependency(quit);
    // Depending on the re-read puts the launch behind the whole chain: quit, replace, re-read,
    // launch.
    launch->addDependency(readDefaults);
    m_operationController.add(quit);
    m_operationController.add(replace);
    m_operationController.add(readDefaults);
    m_operationController.add(launch);
    m_operationController.execute();
}

} // namespace quillory
