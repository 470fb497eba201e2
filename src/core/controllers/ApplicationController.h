#pragma once

#include "core/controllers/ApplicationControllerDelegate.h"
#include "core/controllers/InfoPropertyListController.h"
#include "core/controllers/PreferencesController.h"
#include "core/platform/ApplicationBundleFinder.h"
#include "core/platform/DesktopApplication.h"
#include "core/platform/Dispatch.h"
#include "core/platform/FileSystem.h"
#include "core/platform/SystemFolders.h"

#include <QList>
#include <QStringList>
#include <QUrl>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace quillory {

class ShellController;
class Workspace;

using ApplicationError = std::variant<InfoPropertyListError, PreferencesControllerError>;

// Builds the catalogue of installed applications: walks the application folders, reads every candidate's
// Info.plist and preferences file, and drops agents, installers and duplicates. Loads run on the serial
// queue and each one delivers a complete, fresh catalogue on the main thread.
class ApplicationController final {
public:
    // Without a queue, loads run at once on the calling thread.
    ApplicationController(PreferencesController& preferencesController, ShellController& shellController,
                          InfoPropertyListController& infoPlistController, Dispatch& dispatch,
                          std::unique_ptr<DispatchQueue> queue);
    ~ApplicationController();
    Q_DISABLE_COPY_MOVE(ApplicationController)

    ApplicationControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ApplicationControllerDelegate* delegate) { m_delegate = delegate; }
    DispatchQueue* queue() const { return m_queue.get(); }
    // The desktop whose entries are listed after the application folders; none lists none.
    void setDesktop(const Workspace* workspace) { m_desktop = workspace; }

    // The nine search folders, in search order, then GNUstep's application folders that are not among them.
    static std::expected<QList<QUrl>, SystemFolderError> applicationDirectories(const SystemFolders& folders);

    void load(const QList<QUrl>& directories);
    void loadApplications(const QList<QUrl>& urls);
    // The candidates below one folder, as ApplicationBundleFinder walks it; launching walks the same way.
    QList<QUrl> applicationURLs(const QUrl& folder) const;
    QList<Application> applications(const QList<QUrl>& candidates);
    std::expected<Application, ApplicationError> application(const QUrl& url);
    // The same within a load, with what the load reads once for all its candidates.
    std::expected<Application, ApplicationError> application(const QUrl& url,
                                                             PreferencesController::SharedReads& shared);
    // What the next whole load may take instead of reading a file again; a benchmark empties it to load cold.
    PropertyListVerdictCache& verdicts() { return m_verdicts; }
    // The desktop's applications, as catalogue entries.
    QList<Application> desktopApplications() const;
    static Application application(const DesktopApplication& desktopApplication);

private:
    // The candidates' applications, each at its url of `urls` when given, else at its path; the files'
    // verdicts taken from and kept in `verdicts` where given.
    QList<Application> applications(const std::vector<ApplicationBundleFinder::Candidate>& candidates,
                                    const QList<QUrl>* urls = nullptr,
                                    PropertyListVerdictCache* verdicts = nullptr);
    // The candidate read as the application at `url`, its path.
    std::expected<Application, ApplicationError>
    application(const QUrl& url, const ApplicationBundleFinder::Candidate& candidate,
                PreferencesController::SharedReads& shared);
    // A candidate read, before the protection check's answer sets its access and damage marks.
    struct Read {
        QUrl url;
        ApplicationPropertyList propertyList;
        Preferences preferences;
        PreferencesController::FileCheck file;
    };
    std::expected<Read, ApplicationError> read(const QUrl& url,
                                               const ApplicationBundleFinder::Candidate& candidate,
                                               PreferencesController::SharedReads& shared) const;
    // The application with its marks, asking the protection check first where it has not answered yet.
    Application marked(Read read);
    bool SIPIsEnabled();
    // Whether the protection check has answered for this controller.
    bool protectionAnswered();
    // Whether the protection check's command exists here; where it does not, an application needs access
    // when its preferences file exists and opening it for reading is refused.
    bool protectionCheckAnswers();

    ApplicationControllerDelegate* m_delegate = nullptr;
    PreferencesController& m_preferencesController;
    ShellController& m_shellController;
    InfoPropertyListController& m_infoPlistController;
    Dispatch& m_dispatch;
    const Workspace* m_desktop = nullptr;
    // What the whole loads of this controller took from each file, for the next load (the program's and the
    // agent's reloads, the list's refresh): an unchanged file is not read again.
    PropertyListVerdictCache m_verdicts;
    std::optional<bool> m_SIPIsEnabled;
    std::optional<bool> m_protectionCheckAnswers;
    std::mutex m_SIPMutex;
    // Queued tasks hold this weakly, so they never keep the controller alive.
    std::shared_ptr<ApplicationController*> m_lifetime;
    // Last, so it is destroyed first: that waits for a running load and drops the ones not started.
    std::unique_ptr<DispatchQueue> m_queue;
};

} // namespace quillory
