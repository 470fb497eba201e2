#include "core/controllers/SyncController.h"

#include "core/controllers/MachineController.h"
#include "core/controllers/NotificationController.h"
#include "core/controllers/OperationController.h"
#include "core/controllers/OperationFactory.h"
#include "core/platform/Dispatch.h"
#include "core/platform/DockTile.h"
#include "core/platform/Log.h"
#include "core/platform/NotificationCenter.h"
#include "core/platform/PropertyListReader.h"
#include "core/platform/Workspace.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

const QString backupFolderName = u"Backup"_s;
const QString pendingFolderName = u"Pending"_s;

QString localPath(const Application& application) {
    return application.preferences().url().toLocalFile();
}

// A preferences file as the user's applications keep it: a property list whose root is a dictionary.
std::optional<PlistValue::Dictionary> readPreferences(const QString& path) {
    auto value = PropertyListReader::readFile(path);
    if (!value || !value->isDictionary())
        return std::nullopt;
    return value->dictionary();
}

// Validates the whole document without keeping any of it.
bool isPreferencesFile(const QString& path) {
    return PropertyListReader::readDictionaryFile(path, {}).has_value();
}

} // namespace

SyncController::SyncController(const Dependencies& dependencies)
    : m_destination(dependencies.destination), m_applicationController(dependencies.applicationController),
      m_shellController(dependencies.shellController), m_machineController(dependencies.machineController),
      m_operationController(dependencies.operationController), m_operationFactory(dependencies.operationFactory),
      m_workspace(dependencies.workspace), m_notificationController(dependencies.notificationController),
      m_notificationCenter(dependencies.notificationCenter), m_dockTile(dependencies.dockTile),
      m_dispatch(dependencies.dispatch), m_lifetime(std::make_shared<SyncController*>(this)) {
    // The first delivery comes at once, while the catalogue is still empty, and so does nothing.
    m_observation = m_workspace.observeFrontmostApplication([weak = std::weak_ptr(m_lifetime)] {
        if (const auto engine = weak.lock())
            (*engine)->frontmostApplicationDidChange();
    });
    m_becomeKeyObservation = m_notificationCenter.addObserver(NotificationCenter::becomeKey,
                                                              [weak = std::weak_ptr(m_lifetime)] {
                                                                  if (const auto engine = weak.lock())
                                                                      (*engine)->mainWindowDidBecomeKey();
                                                              });
}

SyncController::~SyncController() = default;

QString SyncController::machineFolder(const QString& name) const {
    return m_destination + u'/' + name;
}

QString SyncController::backupFolder() const {
    return machineFolder(m_machineController.machine().name()) + u'/' + backupFolderName;
}

QString SyncController::backupFile(const Application& application) const {
    return backupFolder() + u'/' + application.preferences().fileName();
}

QString SyncController::pendingFolder() const {
    return machineFolder(m_machineController.machine().name()) + u'/' + pendingFolderName;
}

std::optional<QDateTime> SyncController::modificationDate(const Application& application) const {
    const QString path = FileSystem::resolvingSymlinks(localPath(application));
    if (!FileSystem::exists(path))
        return std::nullopt;
    return FileSystem::modificationDate(path);
}

std::expected<void, FileSystem::Error> SyncController::sync(const Application& application) {
    const QString localFile = FileSystem::resolvingSymlinks(localPath(application));
    if (auto created = FileSystem::createFolderIfNeeded(backupFolder()); !created)
        return created;
    // An existing copy stays: the first one made is the mark.
    (void)FileSystem::copyFile(localFile, backupFolder() + u'/' + QFileInfo(localFile).fileName());
    if (auto created = FileSystem::createFolderIfNeeded(pendingFolder()); !created)
        return created;
    m_pendingApplications.insert(application);
    return {};
}

std::expected<void, FileSystem::Error> SyncController::unsync(const Application& application) {
    if (auto removed = FileSystem::removeItem(backupFile(application)); !removed)
        return removed;
    m_pendingApplications.remove(application);
    return {};
}

void SyncController::frontmostApplicationDidChange() {
    const std::optional<RunningApplication> frontmost = m_workspace.frontmostApplication();
    if (!frontmost || frontmost->bundleIdentifier.isEmpty())
        return;
    const auto found = std::ranges::find_if(m_applications, [&](const Application& application) {
        return application.propertyList().bundleIdentifier() == frontmost->bundleIdentifier;
    });
    if (found == m_applications.end())
        return;
    // A copy: the catalogue may be replaced while we work.
    const Application application = *found;
    snapshotPreferences(application, backupFile(application));
    processPendingApplications();
}

void SyncController::snapshotPreferences(const Application& application, const QString& backupPath) {
    if (!FileSystem::exists(backupPath))
        return;
    if (auto preferences = readPreferences(localPath(application)))
        m_plistHashDictionary.insert(application, std::move(*preferences));
    m_pendingApplications.insert(application);
}

bool SyncController::isFrontmost(const Application& application) const {
    const std::optional<RunningApplication> frontmost = m_workspace.frontmostApplication();
    return frontmost && !frontmost->bundleIdentifier.isEmpty() &&
           frontmost->bundleIdentifier == application.propertyList().bundleIdentifier();
}

void SyncController::processPendingApplications() {
    const QSet<Application> pending = m_pendingApplications;
    for (const Application& application : pending) {
        if (isFrontmost(application))
            m_applicationHasBeenActive.insert(application);
        else
            (void)pushPreferences(application);
    }
    (void)applyPendingForStoppedApplications();
}

bool SyncController::isThisComputersFolder(const QString& folderName) const {
    const QString& name = m_machineController.machine().name();
    // The folder named exactly after us is ours even when the name has capitals, which the lower-case test
    // below would miss.
    if (folderName == name)
        return true;
    return QUrl::fromLocalFile(machineFolder(folderName)).toString().contains(name.toLower());
}

std::expected<void, FileSystem::Error> SyncController::pushPreferences(const Application& application) {
    const auto entries = FileSystem::listDirectory(m_destination);
    if (!entries)
        return std::unexpected(FileSystem::Error{u"Cannot list "_s + m_destination});

    const QString& fileName = application.preferences().fileName();
    QList<Application> handled;
    for (const QString& entry : *entries) {
        if (isThisComputersFolder(entry))
            continue;
        const QString folder = machineFolder(entry);
        if (!FileSystem::exists(folder + u'/' + backupFolderName + u'/' + fileName))
            continue;
        const QString pending = folder + u'/' + pendingFolderName;
        if (auto created = FileSystem::createFolderIfNeeded(pending); !created)
            return created;
        if (auto result = pushPreferencesToComputer(application, pending + u'/' + fileName, entry))
            handled.append(*result);
    }
    for (const Application& result : std::as_const(handled))
        m_applicationHasBeenActive.remove(result);
    return {};
}

std::optional<Application> SyncController::pushPreferencesToComputer(const Application& candidate,
                                                                     const QString& pendingPath,
                                                                     const QString& computerName) {
    // A copy: the caller may hand us an element of the very sets this changes.
    const Application application = candidate;
    if (!m_applicationHasBeenActive.contains(application))
        return std::nullopt;
    if (m_machineController.machine().state() != Machine::State::active)
        return std::nullopt;

    const QString bundleName = application.propertyList().bundleName();
    const QString localFile = FileSystem::resolvingSymlinks(localPath(application));
    const auto added = [&] {
        // Atomic, so the other computer never applies a file that is still being written.
        (void)FileSystem::copyFileAtomically(localFile, pendingPath);
        Log::write(u"🍫 Added "_s + bundleName + u" to "_s + computerName + u" (pending)."_s);
    };

    const auto current = readPreferences(localPath(application));
    const auto waiting = current ? readPreferences(pendingPath) : std::nullopt;
    if (current && waiting) {
        if (*current == *waiting)
            return application;
        m_pendingApplications.remove(application);
        added();
        return application;
    }

    const auto latest = readPreferences(localPath(application));
    const auto snapshot = m_plistHashDictionary.constFind(application);
    if (latest && snapshot != m_plistHashDictionary.constEnd() && *latest != *snapshot) {
        m_pendingApplications.remove(application);
        m_plistHashDictionary.remove(application);
        added();
        return application;
    }

    Log::write(u"🍫 Nothing changed "_s + bundleName);
    return application;
}

std::expected<QStringList, FileSystem::Error> SyncController::pendingFiles() const {
    const QString folder = pendingFolder();
    const auto entries = FileSystem::listDirectory(folder);
    if (!entries)
        return std::unexpected(FileSystem::Error{u"Cannot list "_s + folder});
    QStringList files;
    files.reserve(qsizetype(entries->size()));
    for (const QString& entry : *entries)
        files.append(folder + u'/' + entry);
    return files;
}

void SyncController::updateBadgeCounter() {
    m_dispatch.mainQueue().async([weak = std::weak_ptr(m_lifetime)] {
        const auto engine = weak.lock();
        if (!engine)
            return;
        const auto files = (*engine)->pendingFiles();
        (*engine)->m_dockTile.setBadgeLabel(files && !files->isEmpty() ? QString::number(files->size()) : QString());
    });
}

void SyncController::mainWindowDidBecomeKey() {
    m_dispatch.asyncAfter(badgeRefreshDelay, m_dispatch.mainQueue(), [weak = std::weak_ptr(m_lifetime)] {
        if (const auto engine = weak.lock())
            (*engine)->updateBadgeCounter();
    });
}

std::function<void()> SyncController::onMainQueue(std::function<void(SyncController&)> work) const {
    // Completions arrive on worker threads. The engine is destroyed on the main thread, so only a check made
    // there can tell that it is still alive for the whole of the work.
    return [&dispatch = m_dispatch, weak = std::weak_ptr(m_lifetime), work = std::move(work)] {
        dispatch.mainQueue().async([weak, work] {
            if (const auto engine = weak.lock())
                work(**engine);
        });
    };
}

std::optional<Application> SyncController::applicationForPendingFile(const QString& path) const {
    const QString fileName = QFileInfo(path).fileName();
    const auto found = std::ranges::find_if(m_applications, [&](const Application& application) {
        return application.preferences().fileName() == fileName;
    });
    if (found == m_applications.end())
        return std::nullopt;
    return *found;
}

std::shared_ptr<UtilityOperation> SyncController::replaceOperation(const Application& application,
                                                                   const QString& pendingPath, bool logsSynced) {
    const auto moved = onMainQueue([application](SyncController& engine) {
        engine.m_notificationController.postNotification(application, u"Application synced"_s);
        engine.updateBadgeCounter();
    });
    const auto notMoved = onMainQueue([](SyncController& engine) { engine.updateBadgeCounter(); });
    const QString bundleName = application.propertyList().bundleName();
    return m_operationFactory.replacePreferencesOperation(
        application, pendingPath, replaceDelay,
        [bundleName, logsSynced, moved, notMoved](const OperationFactory::ReplaceResult& result) {
            if (!result) {
                Log::write(u"🍫 Could not sync "_s + bundleName + u": "_s + result.error().description);
                notMoved();
                return;
            }
            if (logsSynced)
                Log::write(u"🍫 Synced "_s + bundleName);
            moved();
        });
}

std::expected<void, FileSystem::Error> SyncController::applyPendingForStoppedApplications() {
    if (m_operationController.isExecuting())
        return {};
    QSet<QString> running;
    for (const RunningApplication& application : m_workspace.runningApplications()) {
        if (!application.bundleIdentifier.isEmpty())
            running.insert(application.bundleIdentifier);
    }
    const auto files = pendingFiles();
    if (!files)
        return std::unexpected(files.error());

    for (const QString& file : *files) {
        const std::optional<Application> application = applicationForPendingFile(file);
        if (!application || running.contains(application->propertyList().bundleIdentifier()))
            continue;
        // Still arriving or damaged: it stays for the next trigger.
        if (!isPreferencesFile(file))
            continue;
        const auto replace = replaceOperation(*application, file, true);
        const auto readDefaults = m_operationFactory.readDefaultsOperation(*application);
        // No order between the two: the domain is read whenever the queue gets to it.
        m_operationController.add(replace, readDefaults);
    }
    m_operationController.execute();
    return {};
}

void SyncController::applyPendingWhenIdle(Machine::State state) {
    if (state != Machine::State::idle)
        return;
    if (m_operationController.isExecuting())
        return;
    const auto files = pendingFiles();
    if (!files)
        return;

    // One look at the running applications for the whole run: each look scans every process.
    const QList<RunningApplication> runningApplications = m_workspace.runningApplications();
    for (const QString& file : *files) {
        const std::optional<Application> application = applicationForPendingFile(file);
        if (!application)
            continue;
        // Never quit an application for a file that could not be applied anyway.
        if (!isPreferencesFile(file))
            continue;
        const QString& identifier = application->propertyList().bundleIdentifier();
        const bool running =
            !identifier.isEmpty() && std::ranges::any_of(runningApplications, [&](const RunningApplication& entry) {
                return entry.bundleIdentifier == identifier;
            });

        const auto replace = replaceOperation(*application, file, false);
        const auto readDefaults = m_operationFactory.readDefaultsOperation(*application);
        if (running) {
            const QString bundleName = application->propertyList().bundleName();
            const Application& target = *application;
            const auto quit = m_operationFactory.quitApplicationOperation(
                target, onMainQueue([target, bundleName](SyncController& engine) {
                    engine.m_notificationController.postNotification(target, u"Quit "_s + bundleName);
                }));
            const auto restarted = onMainQueue([target, bundleName](SyncController& engine) {
                engine.m_notificationController.postNotification(target, u"Restarted "_s + bundleName);
            });
            const auto launch = m_operationFactory.launchApplicationOperation(
                target, [bundleName, restarted](const OperationFactory::LaunchResult& result) {
                    if (!result) {
                        Log::write(u"🍫 Could not restart "_s + bundleName + u": "_s +
                                   result.error().description);
                        return;
                    }
                    restarted();
                });
            replace->addDependency(quit);
            readDefaults->addDependency(replace);
            launch->addDependency(readDefaults);
            m_operationController.add(quit);
            m_operationController.add(readDefaults);
            m_operationController.add(replace);
            m_operationController.add(launch);
        } else {
            readDefaults->addDependency(replace);
            m_operationController.add(replace);
            m_operationController.add(readDefaults);
        }
    }
    m_operationController.execute();
}

} // namespace quillory
