#include "app/gui/GuiProgram.h"

#include "app/composition/LazyIdleTimeSource.h"
#include "app/composition/LinuxServices.h"
#include "app/composition/StopSignals.h"
#include "app/gui/AppDelegate.h"
#include "core/controllers/ShellController.h"
#include "core/platform/NotificationCenter.h"
#include "core/platform/PlistUserDefaults.h"
#include "core/platform/ProgramBundle.h"
#include "core/platform/QtDispatch.h"
#include "gui/views/dialogs/FileDialogDirectoryChooser.h"
#include "platform/linux/DBusNotificationCenter.h"
#include "platform/linux/LauncherEntryDockTile.h"
#include "platform/linux/LinuxHost.h"
#include "platform/linux/LinuxSystemFolders.h"
#include "platform/linux/LinuxWorkspace.h"

#include <QApplication>
#include <QSessionManager>

using namespace Qt::StringLiterals;

namespace quillory {

bool GuiProgram::hasDisplay() {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform.startsWith(u"offscreen"_s) || platform.startsWith(u"minimal"_s) ||
        platform.startsWith(u"vnc"_s))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int GuiProgram::main(int argc, char* argv[]) {
    // Caught from the start, so a SIGTERM while the program comes up still turns this computer off.
    const bool catchesSignals = StopSignals::install();
    QApplication application(argc, argv);
    QApplication::setApplicationName(ProgramBundle::name());
    QApplication::setApplicationVersion(ProgramBundle::version());
    QApplication::setDesktopFileName(ProgramBundle::identifier());
    // A status-bar program: closing its window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    const LinuxServices services;
    NotificationCenter notificationCenter;
    FileDialogDirectoryChooser directoryChooser;
    const PlatformServices platform{services.dispatch(),       services.defaults(),      services.folders(),
                                    services.host(),           services.shell(),         services.workspace(),
                                    services.idleTimeSource(), services.notifications(), services.dockTile(),
                                    notificationCenter,        directoryChooser};
    AppDelegate delegate(platform);
    StopSignals stopSignals;
    if (catchesSignals)
        QObject::connect(&stopSignals, &StopSignals::stopRequested, &application, &QApplication::quit);
    // The end of the desktop session: the record says so before the session manager ends the process.
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &delegate,
                     [&delegate](QSessionManager&) { delegate.applicationWillTerminate(); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.applicationWillTerminate(); });
    delegate.start();
    return QApplication::exec();
}

} // namespace quillory
