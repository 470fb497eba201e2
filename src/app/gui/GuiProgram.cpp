/*
 * Brings the desktop program up, runs its event loop and returns the exit code. The order is
 * fixed: signal handling first, then the application object, the platform services and the claim
 * on the session, and only then the delegate that builds windows. Each way of ending, whether
 * Quit, a signal or the session's end, is led to applicationWillTerminate() by connections made
 * before start().
 */
#include "app/gui/GuiProgram.h"

#include "app/composition/LazyIdleTimeSource.h"
#include "app/composition/LinuxServices.h"
#include "app/composition/StopSignals.h"
#include "app/gui/AppDelegate.h"
#include "core/controllers/ShellController.h"
#include "core/platform/Log.h"
#include "core/platform/NotificationCenter.h"
#include "core/platform/PlistUserDefaults.h"
#include "core/platform/ProgramBundle.h"
#include "core/platform/QtDispatch.h"
#include "gui/views/dialogs/FileDialogDirectoryChooser.h"
#include "platform/linux/DBusNotificationCenter.h"
#include "platform/linux/DesktopIdentity.h"
#include "platform/linux/LauncherEntryDockTile.h"
#include "platform/linux/LinuxHost.h"
#include "platform/linux/LinuxSystemFolders.h"
#include "platform/linux/LinuxWorkspace.h"
#include "platform/linux/SessionInstance.h"

#include <QApplication>
#include <QSessionManager>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace quillory {

bool GuiProgram::hasDisplay() {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    // Compared by prefix because Qt lets options follow the platform's name, so "vnc:size=800x600"
    // counts as well as "vnc".
    if (platform.startsWith(u"offscreen"_s) || platform.startsWith(u"minimal"_s) ||
        platform.startsWith(u"vnc"_s))
        return true;
    // A variable that is set but empty counts as no display: an empty DISPLAY with WAYLAND_DISPLAY
    // at "wayland-0" gives true, both empty give false.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int GuiProgram::main(int argc, char* argv[]) {
    // Caught from the start, so a SIGTERM while the program comes up still turns this computer off.
    const bool catchesSignals = StopSignals::install();
    QApplication application(argc, argv);
    QApplication::setApplicationName(ProgramBundle::name());
    QApplication::setApplicationVersion(ProgramBundle::version());
    QApplication::setDesktopFileName(DesktopIdentity::applicationId());
    // A status-bar program: closing its window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    const LinuxServices services;
    // One engine per session: a second start opens the first one's window instead.
    if (auto claimed = services.session().claim(SessionRole::program); !claimed) {
        switch (claimed.error().kind) {
        case SessionInstanceError::Kind::programRunning:
            // Handing over to the running program is a success for the user, so the exit code is
            // 0; if that program cannot be reached, the reason is printed and the code is 1.
            if (services.session().activateRunning())
                return 0;
            std::fprintf(stderr, "quillory: %s\n", qPrintable(claimed.error().description));
            return 1;
        // With an agent holding the session there is no attempt to activate it; the start ends
        // with the reason and code 1.
        case SessionInstanceError::Kind::agentRunning:
            std::fprintf(stderr, "quillory: %s\n", qPrintable(claimed.error().description));
            return 1;
        case SessionInstanceError::Kind::unavailable:
            // Nothing can tell whether another engine runs; starting is better than never starting.
            Log::write(Log::session(), claimed.error().description);
            break;
        }
    }
    // Declared before the delegate, like the services above, so that they are destroyed after it.
    NotificationCenter notificationCenter;
    FileDialogDirectoryChooser directoryChooser;
    const PlatformServices platform{services.dispatch(),       services.defaults(),      services.folders(),
                                    services.host(),           services.shell(),         services.workspace(),
                                    services.idleTimeSource(), services.notifications(), services.dockTile(),
                                    notificationCenter,        directoryChooser};
    AppDelegate delegate(platform);
    QObject::connect(&services.session(), &SessionInstance::activationRequested, &delegate,
                     [&delegate](const QString&) { delegate.openWindow(); });
    if (!services.workspace().seesFrontmostApplication()) {
        Log::write(Log::session(), LinuxWorkspace::unseenFrontmostApplicationNotice());
        delegate.setStatusNotice(LinuxWorkspace::unseenFrontmostApplicationNotice());
    }
    // Needs the application object for its signals, whereas install() ran before that existed.
    StopSignals stopSignals;
    // Quitting leaves exec() by way of aboutToQuit, so a signal needs no call of its own to turn
    // this computer off.
    if (catchesSignals)
        QObject::connect(&stopSignals, &StopSignals::stopRequested, &application, &QApplication::quit);
    // The end of the desktop session: the record says so before the session manager ends the process.
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &delegate,
                     [&delegate](QSessionManager&) { delegate.applicationWillTerminate(); });
    // At the end of a session this can follow commitDataRequest, so applicationWillTerminate() has
    // to bear being called twice.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.applicationWillTerminate(); });
    // Comes after the connections and the status notice, so the first launch already runs with
    // them in place.
    delegate.start();
    return QApplication::exec();
}

} // namespace quillory
