#pragma once

#include "core/platform/Workspace.h"
#include "platform/linux/BundleProcessScanner.h"

#include <QByteArray>
#include <QStringList>
#include <memory>
#include <mutex>

namespace quillory {

class X11ActiveWindow;

// The desktop as Linux has it. Icons come from the files themselves: a bundle's own icns through Qt's image
// plugins, else our generic artwork. Running applications are the user's processes whose executables lie in
// bundles (/proc); the frontmost one owns the X display's active window, and stays in front until a window of
// another application becomes active; launching looks for the bundle in the application folders.
class LinuxWorkspace final : public Workspace {
public:
    // For icons: no application folders, so nothing can be launched.
    LinuxWorkspace();
    // The application folders in search order; the X display by name, an empty name meaning $DISPLAY. The
    // display is opened at the first question about the frontmost application.
    explicit LinuxWorkspace(QStringList applicationFolders, QByteArray displayName = {});
    ~LinuxWorkspace() override;
    Q_DISABLE_COPY_MOVE(LinuxWorkspace)

    QImage iconForFile(const QString& path) const override;
    QImage genericComputerIcon() const override;
    QList<DesktopApplication> desktopApplications() const override;

    QList<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> frontmostApplication() const override;
    std::unique_ptr<ObservationToken> observeFrontmostApplication(std::function<void()> observer) override;
    // Whether this session shows which window has the focus: an X display answers and the session is no
    // Wayland session, whose own windows are invisible to X (XWayland shows only its X clients). Opens the
    // display like the questions above. Main thread.
    bool seesFrontmostApplication() const override;
    // What the agent logs once at start, and the program's status item shows, where it does not.
    static QString unseenFrontmostApplicationNotice();
    bool terminate(const RunningApplication& application) override;
    // Starts the executable (Contents/MacOS/<CFBundleExecutable>, or a GNUstep bundle's <NSExecutable>) of
    // the first bundle with the identifier, found the way the catalogue finds and names applications,
    // detached, with standard input and output on /dev/null and a startup id that asks the window manager not
    // to focus it.
    LaunchResult launchApplication(const QString& bundleIdentifier) override;

private:
    // Nothing without a display, or in a Wayland session when no display was named; tried once.
    X11ActiveWindow* activeWindow() const;
    // The programs of the desktop applications the catalogue last listed.
    BundleProcessScanner::DesktopPrograms desktopPrograms() const;

    QStringList m_applicationFolders;
    QByteArray m_displayName;
    mutable std::shared_ptr<X11ActiveWindow> m_activeWindow;
    mutable bool m_displayTried = false;
    // The bundle of the application last seen in front; empty for none.
    mutable QString m_frontmostBundle;
    mutable std::mutex m_desktopMutex;
    mutable BundleProcessScanner::DesktopPrograms m_desktopPrograms;
};

} // namespace quillory
