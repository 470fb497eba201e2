#include "core/controllers/ApplicationController.h"

#include "core/controllers/ShellController.h"
#include "core/platform/ApplicationBundleFinder.h"
#include "core/platform/ParallelLoop.h"
#include "core/platform/Workspace.h"

#include <QSet>
#include <cerrno>
#include <thread>

using namespace Qt::StringLiterals;

namespace quillory {

ApplicationController::ApplicationController(PreferencesController& preferencesController,
                                             ShellController& shellController,
                                             InfoPropertyListController& infoPlistController,
                                             Dispatch& dispatch, std::unique_ptr<DispatchQueue> queue)
    : m_preferencesController(preferencesController), m_shellController(shellController),
      m_infoPlistController(infoPlistController), m_dispatch(dispatch),
      m_lifetime(std::make_shared<ApplicationController*>(this)), m_queue(std::move(queue)) {}

ApplicationController::~ApplicationController() {
    // Stop queued deliveries first; the queue member then waits for a load that is running.
    m_lifetime.reset();
    m_queue.reset();
}

std::expected<QList<QUrl>, SystemFolderError>
ApplicationController::applicationDirectories(const SystemFolders& folders) {
    const auto user = folders.userApplicationsDirectory();
    if (!user)
        return std::unexpected(user.error());
    const auto local = folders.localApplicationsDirectory();
    if (!local)
        return std::unexpected(local.error());
    QList<QUrl> result;
    for (const QString& path :
         {*user, *local, folders.homeDirectory(), u"/System/Library/CoreServices"_s,
          u"/Developer/Applications"_s, u"/Network/Applications"_s, u"/Network/Developer/Applications"_s,
          u"/Users/Shared/Applications"_s, u"/System/Applications"_s})
        result.append(QUrl::fromLocalFile(path));
    // After the nine, so that nothing found there changes.
    for (const QString& path : folders.gnustepApplicationsDirectories()) {
        const QUrl url = QUrl::fromLocalFile(path);
        if (!result.contains(url))
            result.append(url);
    }
    return result;
}

void ApplicationController::load(const QList<QUrl>& directories) {
    if (!m_queue) {
        loadApplications(directories);
        return;
    }
    m_queue->async([weak = std::weak_ptr(m_lifetime), directories] {
        // The queue outlives no controller (it is destroyed first), so a live token means a live controller.
        if (const auto controller = weak.lock())
            (*controller)->loadApplications(directories);
    });
}

void ApplicationController::loadApplications(const QList<QUrl>& urls) {
    // The desktop's entries are read beside the folders' walk and bundles, on a thread of their own: neither
    // depends on the other until they are put together below. With one core the thread would only take
    // turns with this one, so they are read after the bundles instead.
    QList<Application> desktop;
    std::jthread desktopReader;
    const bool desktopBeside = m_desktop && ParallelLoop::availableCores() > 1;
    if (desktopBeside)
        desktopReader = std::jthread([&] { desktop = desktopApplications(); });
    std::vector<ApplicationBundleFinder::Candidate> candidates;
    for (const QUrl& folder : urls)
        ApplicationBundleFinder::visitCandidates(folder.toLocalFile(),
                                                 [&](const ApplicationBundleFinder::Candidate& candidate) {
                                                     candidates.push_back(candidate);
                                                     return true;
                                                 });
    m_verdicts.beginLoad();
    QList<Application> result = applications(candidates, nullptr, &m_verdicts);
    // Only the files this load met keep their verdicts.
    m_verdicts.endLoad();
    // The walk's folders close with their last candidate.
    candidates.clear();
    if (desktopReader.joinable())
        desktopReader.join();
    else if (m_desktop)
        desktop = desktopApplications();
    // After every folder, so that nothing found there changes; the same de-duplication by identifier.
    QSet<QString> seen;
    for (const Application& application : std::as_const(result))
        seen.insert(application.propertyList().bundleIdentifier());
    for (Application& application : desktop) {
        if (seen.contains(application.propertyList().bundleIdentifier()))
            continue;
        seen.insert(application.propertyList().bundleIdentifier());
        result.append(std::move(application));
    }

    if (!m_queue) {
        if (m_delegate)
            m_delegate->didLoadApplications(result);
        return;
    }
    m_dispatch.mainQueue().async([weak = std::weak_ptr(m_lifetime), result = std::move(result)] {
        const auto controller = weak.lock();
        if (controller && (*controller)->m_delegate)
            (*controller)->m_delegate->didLoadApplications(result);
    });
}

QList<QUrl> ApplicationController::applicationURLs(const QUrl& folder) const {
    QList<QUrl> result;
    ApplicationBundleFinder::visitCandidates(folder.toLocalFile(), [&](const QString& candidate) {
        result.append(QUrl::fromLocalFile(candidate));
        return true;
    });
    return result;
}

QList<Application> ApplicationController::applications(const QList<QUrl>& candidates) {
    std::vector<ApplicationBundleFinder::Candidate> paths;
    paths.reserve(static_cast<size_t>(candidates.size()));
    for (const QUrl& candidate : candidates)
        paths.push_back({candidate.toLocalFile()});
    return applications(paths, &candidates);
}

QList<Application>
ApplicationController::applications(const std::vector<ApplicationBundleFinder::Candidate>& candidates,
                                    const QList<QUrl>* urls, PropertyListVerdictCache* verdicts) {
    // Reading candidates is independent work, so it is spread over the cores; filtering and de-duplication
    // then run in discovery order. The filter words look only at the Info.plist path, so filtered
    // candidates are never read. Inside the bundle the path of either layout's Info file holds no filter
    // word, so the Contents path decides for GNUstep bundles too.
    std::vector<std::optional<Read>> reads(candidates.size());
    PreferencesController::SharedReads shared;
    shared.verdicts = verdicts;
    // The first read that needs the protection check's answer asks for it on a thread of its own, so that
    // the reads go on while its command runs instead of waiting for it.
    std::once_flag asked;
    std::jthread asking;
    const auto readCandidate = [&](size_t index) {
        const ApplicationBundleFinder::Candidate& candidate = candidates[index];
        if (ApplicationBundleFinder::isFiltered(ApplicationBundleFinder::infoPlistPath(candidate.path)))
            return;
        const QUrl url = urls ? (*urls)[static_cast<qsizetype>(index)] : QUrl::fromLocalFile(candidate.path);
        auto read = this->read(url, candidate, shared);
        if (!read)
            return;
        std::call_once(asked, [&] {
            if (!protectionAnswered())
                asking = std::jthread([this] { SIPIsEnabled(); });
        });
        reads[index] = std::move(*read);
    };
    ParallelLoop::run(reads.size(), readCandidate);
    if (asking.joinable())
        asking.join();

    QList<Application> result;
    QSet<QString> seen;
    for (std::optional<Read>& read : reads) {
        // The first application found with a bundle identifier wins.
        if (!read || seen.contains(read->propertyList.bundleIdentifier()))
            continue;
        seen.insert(read->propertyList.bundleIdentifier());
        result.append(marked(std::move(*read)));
    }
    return result;
}

std::expected<Application, ApplicationError> ApplicationController::application(const QUrl& url) {
    PreferencesController::SharedReads shared;
    return application(url, shared);
}

std::expected<Application, ApplicationError>
ApplicationController::application(const QUrl& url, PreferencesController::SharedReads& shared) {
    return application(url, ApplicationBundleFinder::Candidate{url.toLocalFile()}, shared);
}

std::expected<Application, ApplicationError>
ApplicationController::application(const QUrl& url, const ApplicationBundleFinder::Candidate& candidate,
                                   PreferencesController::SharedReads& shared) {
    auto read = this->read(url, candidate, shared);
    if (!read)
        return std::unexpected(read.error());
    return marked(std::move(*read));
}

std::expected<ApplicationController::Read, ApplicationError>
ApplicationController::read(const QUrl& url, const ApplicationBundleFinder::Candidate& candidate,
                            PreferencesController::SharedReads& shared) const {
    auto propertyList = m_infoPlistController.bundlePropertyList(candidate, shared.verdicts);
    if (!propertyList)
        return std::unexpected(propertyList.error());
    // The one read of the preferences file also tells whether it opens and whether it is a dictionary.
    PreferencesController::FileCheck file;
    auto preferences = m_preferencesController.preferences(*propertyList, shared, &file);
    if (!preferences)
        return std::unexpected(preferences.error());
    return Read{url, std::move(*propertyList), std::move(*preferences), file};
}

Application ApplicationController::marked(Read read) {
    bool needsFullDiskAccess = false;
    bool damaged = false;
    const PreferencesController::FileCheck& file = read.file;
    if (SIPIsEnabled()) {
        needsFullDiskAccess = file.exists && !file.isDictionary;
    } else if (!protectionCheckAnswers() && read.preferences.url().isLocalFile() && file.exists) {
        // No such check here: only a file this user may not open is out of reach; one that opens but does
        // not read as a dictionary is damaged, and no permission would mend it.
        needsFullDiskAccess = file.openError == EACCES || file.openError == EPERM;
        const PreferenceKind kind = read.preferences.kind();
        const bool propertyList = kind == PreferenceKind::library || kind == PreferenceKind::container;
        damaged = propertyList && !needsFullDiskAccess && !file.isDictionary;
    }
    return Application(std::move(read.url), std::move(read.propertyList), std::move(read.preferences),
                       needsFullDiskAccess, damaged);
}

QList<Application> ApplicationController::desktopApplications() const {
    QList<Application> result;
    if (!m_desktop)
        return result;
    for (const DesktopApplication& desktopApplication : m_desktop->desktopApplications())
        result.append(application(desktopApplication));
    return result;
}

Application ApplicationController::application(const DesktopApplication& desktopApplication) {
    ApplicationPropertyList propertyList(QString(), desktopApplication.identifier, desktopApplication.name,
                                         std::nullopt, desktopApplication.desktopFile,
                                         desktopApplication.version, BundleLayout::desktopEntry,
                                         desktopApplication.preferencesDomain);
    const PreferenceKind kind = desktopApplication.kind == DesktopApplication::Store::gsettings
                                    ? PreferenceKind::gsettings
                                    : PreferenceKind::kconfig;
    Preferences preferences(desktopApplication.fileName, std::nullopt, kind,
                            desktopApplication.preferencesUrl, desktopApplication.store);
    return Application(QUrl::fromLocalFile(desktopApplication.desktopFile), std::move(propertyList),
                       std::move(preferences), false);
}

bool ApplicationController::SIPIsEnabled() {
    // Candidates are read in parallel; the first to get here asks, the others wait for the answer.
    const std::lock_guard lock(m_SIPMutex);
    if (!m_SIPIsEnabled) {
        m_protectionCheckAnswers = m_shellController.findsCommand(u"csrutil"_s);
        m_SIPIsEnabled = *m_protectionCheckAnswers &&
                         m_shellController.runCommand(u"csrutil status"_s, {}, u"."_s).contains(u"enabled"_s);
    }
    return *m_SIPIsEnabled;
}

bool ApplicationController::protectionAnswered() {
    const std::lock_guard lock(m_SIPMutex);
    return m_SIPIsEnabled.has_value();
}

bool ApplicationController::protectionCheckAnswers() {
    SIPIsEnabled();
    const std::lock_guard lock(m_SIPMutex);
    return *m_protectionCheckAnswers;
}

} // namespace quillory
