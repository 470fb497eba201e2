#include "platform/linux/LinuxWorkspace.h"

#include "core/platform/ApplicationBundleFinder.h"
#include "core/platform/BundleIconLocator.h"
#include "core/platform/BundleInfo.h"
#include "platform/linux/BundleProcessScanner.h"
#include "platform/linux/DesktopApplicationFinder.h"
#include "platform/linux/DesktopEntryCommand.h"
#include "platform/linux/DesktopEntryIcon.h"
#include "platform/linux/X11ActiveWindow.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// Whether a process with this identifier exists, whoever it belongs to.
bool processExists(qint64 pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Stops the deliveries of one observer; harmless once the workspace has gone.
class FrontmostObservation final : public ObservationToken {
public:
    FrontmostObservation(std::weak_ptr<X11ActiveWindow> activeWindow, quint64 watch)
        : m_activeWindow(std::move(activeWindow)), m_watch(watch) {}
    ~FrontmostObservation() override {
        if (const auto activeWindow = m_activeWindow.lock())
            activeWindow->unwatch(m_watch);
    }
    Q_DISABLE_COPY_MOVE(FrontmostObservation)

private:
    std::weak_ptr<X11ActiveWindow> m_activeWindow;
    quint64 m_watch;
};

// Startup-notification ids end in the time of the user's action that caused the launch; 0 tells a window
// manager that none did, so the new window should not be given the focus.
QString backgroundStartupId() {
    static QAtomicInteger<quint64> counter;
    return u"quillory-%1-%2_TIME0"_s.arg(::getpid()).arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

LinuxWorkspace::LinuxWorkspace() = default;

LinuxWorkspace::LinuxWorkspace(QStringList applicationFolders, QByteArray displayName)
    : m_applicationFolders(std::move(applicationFolders)), m_displayName(std::move(displayName)) {}

LinuxWorkspace::~LinuxWorkspace() {
    // A delivery under way keeps the connection alive until it returns; it must find no observer left.
    if (m_activeWindow)
        m_activeWindow->stop();
}

QImage LinuxWorkspace::iconForFile(const QString& path) const {
    // A desktop application is listed under its entry; its icon comes from the icon theme.
    if (path.endsWith(u".desktop"_s) && QFileInfo(path).isFile())
        return DesktopEntryIcon::image(path);
    // A folder is treated as an application bundle; without an icon of its own it gets the generic one.
    if (QFileInfo(path).isDir()) {
        const QImage own = BundleIconLocator::bundleIcon(path);
        return own.isNull() ? QImage(u":/icons/GenericApplication.png"_s) : own;
    }
    return BundleIconLocator::largestImageOfFile(path);
}

QList<DesktopApplication> LinuxWorkspace::desktopApplications() const {
    QList<DesktopApplication> applications = DesktopApplicationFinder::applications();
    BundleProcessScanner::DesktopPrograms programs;
    for (const DesktopApplication& application : std::as_const(applications)) {
        // The first entry that runs a program names its processes, as the first id wins in the catalogue.
        if (!application.executable.isEmpty() && !programs.contains(application.executable))
            programs.insert(application.executable, {application.identifier, application.desktopFile});
    }
    const std::lock_guard lock(m_desktopMutex);
    m_desktopPrograms = std::move(programs);
    return applications;
}

BundleProcessScanner::DesktopPrograms LinuxWorkspace::desktopPrograms() const {
    const std::lock_guard lock(m_desktopMutex);
    return m_desktopPrograms;
}

QImage LinuxWorkspace::genericComputerIcon() const {
    return QImage(u":/icons/GenericComputer.png"_s);
}

QList<RunningApplication> LinuxWorkspace::runningApplications() const {
    return BundleProcessScanner::runningApplications({}, desktopPrograms());
}

X11ActiveWindow* LinuxWorkspace::activeWindow() const {
    // In a Wayland session XWayland's active window is only ever an X client's: while the user works in a
    // native window, the last X application would stay in front for good.
    const bool wayland = m_displayName.isEmpty() && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (!std::exchange(m_displayTried, true) && !wayland)
        m_activeWindow = X11ActiveWindow::open(m_displayName);
    return m_activeWindow.get();
}

bool LinuxWorkspace::seesFrontmostApplication() const {
    return activeWindow() != nullptr;
}

QString LinuxWorkspace::unseenFrontmostApplicationNotice() {
    return u"This session does not show which window has the focus (a Wayland session, or no X display): "
           u"a synced application's preferences are pushed once they have been left unchanged for a few "
           u"seconds after a change. Idle time comes from the session's D-Bus services."_s;
}

std::optional<RunningApplication> LinuxWorkspace::frontmostApplication() const {
    X11ActiveWindow* window = activeWindow();
    if (window == nullptr)
        return std::nullopt;
    const std::optional<qint64> pid = window->activeProcess();
    if (!window->isConnected()) {
        m_frontmostBundle.clear();
        return std::nullopt;
    }
    // Only a window whose process can be told names the application in front: a moment of None between two
    // windows, a destroyed window whose id lingers, or a window without a live process of its own changes
    // nothing. A process outside any bundle is an application too, one that is none of ours.
    if (pid && processExists(*pid))
        m_frontmostBundle =
            BundleProcessScanner::bundleOfProcess(*pid, desktopPrograms()).value_or(QString());
    if (m_frontmostBundle.isEmpty())
        return std::nullopt;
    // The whole application, with all of its processes, as runningApplications() lists it.
    const QList<RunningApplication> running =
        BundleProcessScanner::runningApplications(m_frontmostBundle, desktopPrograms());
    if (running.isEmpty()) {
        // It has quit: once started again, it comes to the front anew.
        m_frontmostBundle.clear();
        return std::nullopt;
    }
    return running.constFirst();
}

std::unique_ptr<ObservationToken>
LinuxWorkspace::observeFrontmostApplication(std::function<void()> observer) {
    X11ActiveWindow* window = activeWindow();
    if (window == nullptr) {
        observer();
        return std::make_unique<ObservationToken>();
    }
    // The window manager announces every window it focuses, and may announce one twice: the observer hears
    // only of a different application (or of none).
    auto last = std::make_shared<QString>();
    const auto frontmostBundle = [this] {
        const std::optional<RunningApplication> application = frontmostApplication();
        return application ? application->bundlePath : QString();
    };
    // Listening starts before the first look, so no change in between is missed. The workspace stops every
    // watch before it goes.
    const quint64 watch = window->watch([observer, last, frontmostBundle] {
        const QString now = frontmostBundle();
        if (now == *last)
            return;
        *last = now;
        observer();
    });
    *last = frontmostBundle();
    observer();
    return std::make_unique<FrontmostObservation>(m_activeWindow, watch);
}

bool LinuxWorkspace::terminate(const RunningApplication& application) {
    bool delivered = false;
    for (const qint64 pid : application.processIdentifiers) {
        // A process identifier may have been reused since the list was made: only a process that still runs
        // from this bundle is asked. This also keeps 0 and negative values (process groups) away from kill.
        if (application.bundlePath.isEmpty() ||
            BundleProcessScanner::bundleOfProcess(pid, desktopPrograms()) != application.bundlePath)
            continue;
        if (::kill(static_cast<pid_t>(pid), SIGTERM) == 0)
            delivered = true;
    }
    return delivered;
}

Workspace::LaunchResult LinuxWorkspace::launchApplication(const QString& bundleIdentifier) {
    if (bundleIdentifier.isEmpty())
        return std::unexpected(LaunchError{u"the application has no bundle identifier"_s});
    std::optional<QString> program;
    // The catalogue's walk and its first match, so that what the list shows is what starts.
    const std::optional<QString> bundle =
        ApplicationBundleFinder::firstCandidate(m_applicationFolders, [&](const QString& candidate) {
            std::optional<BundleInfo> info = BundleInfo::locate(candidate);
            if (!info || !info->read() || info->bundleIdentifier() != bundleIdentifier)
                return false;
            program = info->executablePath();
            return true;
        });
    QStringList arguments;
    if (!bundle) {
        // A desktop application, started as its entry says, without the entry's field codes.
        QString desktopFile;
        for (const BundleProcessScanner::DesktopProgram& entry : desktopPrograms())
            if (entry.identifier == bundleIdentifier)
                desktopFile = entry.desktopFile;
        const auto command = desktopFile.isEmpty() ? std::nullopt : DesktopEntryCommand::of(desktopFile);
        if (!command)
            return std::unexpected(LaunchError{u"no application with the identifier "_s + bundleIdentifier +
                                               u" is installed"_s});
        program = command->constFirst();
        arguments = command->mid(1);
    } else if (!program) {
        // The first bundle with the identifier decides. Its Info is anyone's to write: the executable's name
        // must not lead out of the bundle.
        return std::unexpected(LaunchError{*bundle + u" names no executable of its own"_s});
    }
    const QFileInfo file(*program);
    if (!file.isFile() || !file.isExecutable())
        return std::unexpected(LaunchError{*program + u" is not an executable file"_s});

    QProcess process;
    process.setProgram(*program);
    process.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DESKTOP_STARTUP_ID"_s, backgroundStartupId());
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(u"/"_s);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Detached: a session of its own, and no zombie once it ends, since it is not our child.
    if (!process.startDetached())
        return std::unexpected(LaunchError{*program + u" could not be started: "_s + process.errorString()});
    return {};
}

} // namespace quillory
