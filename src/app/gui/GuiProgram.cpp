#include "app/gui/GuiProgram.h"

#include "app/composition/LinuxServices.h"
#include "app/composition/StopSignals.h"
#include "app/gui/AppDelegate.h"
#include "core/models/Settings.h"
#include "core/platform/EngineSession.h"
#include "core/platform/Log.h"
#include "core/platform/NotificationCenter.h"
#include "core/platform/ProgramBundle.h"
#include "gui/views/dialogs/FileDialogDirectoryChooser.h"
#include "gui/views/style/NamedImage.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSessionManager>
#include <algorithm>
#include <cstdio>
#include <vector>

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

QIcon GuiProgram::windowIcon() {
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(NamedImage::image(u"AppIcon"_s, {side, side}, 1.0)));
    return icon;
}

int GuiProgram::main(int argc, char* argv[]) {
    // Caught from the start, so a SIGTERM while the program comes up still turns this computer off.
    const bool catchesSignals = StopSignals::install();
    // On X11 the windows' WM_CLASS instance is the desktop file's id, so that task lists and window switchers
    // match them to the launcher; the toolkit's own option sets it, and takes it out of the arguments again.
    QByteArray instanceName = ProgramBundle::identifier().toUtf8();
    QByteArray nameOption("-name");
    std::vector<char*> arguments(argv, argv + argc);
    arguments.insert(arguments.begin() + std::min(argc, 1), {nameOption.data(), instanceName.data()});
    int argumentCount = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    QApplication application(argumentCount, arguments.data());
    QApplication::setApplicationName(ProgramBundle::name());
    QApplication::setApplicationVersion(ProgramBundle::version());
    QApplication::setDesktopFileName(ProgramBundle::identifier());
    // Every window carries the program's icon (_NET_WM_ICON on X11), for task lists and Alt+Tab.
    QApplication::setWindowIcon(windowIcon());
    // A status-bar program: closing its window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    const LinuxServices services;
    // One engine per session: a second start opens the first one's window instead.
    if (auto claimed = services.session().claim(SessionRole::program); !claimed) {
        switch (claimed.error().kind) {
        case SessionInstanceError::Kind::programRunning:
            if (services.session().activateRunning())
                return 0;
            std::fprintf(stderr, "quillory: %s\n", qPrintable(claimed.error().description()));
            return 1;
        case SessionInstanceError::Kind::agentRunning:
            std::fprintf(stderr, "quillory: %s\n", qPrintable(claimed.error().description()));
            return 1;
        case SessionInstanceError::Kind::unavailable:
            // Nothing can tell whether another engine runs; starting is better than never starting.
            Log::write(Log::session(), claimed.error().description());
            break;
        }
    }
    NotificationCenter notificationCenter;
    FileDialogDirectoryChooser directoryChooser;
    // The chooser opens where the backups are now, not in the home folder.
    directoryChooser.setStartFolder([&defaults = services.system().defaults] {
        const std::optional<QUrl> destination = Settings(defaults).destination();
        return destination ? destination->toLocalFile() : QString();
    });
    const PlatformServices platform{services.system(), notificationCenter, directoryChooser};
    AppDelegate delegate(platform);
    delegate.setStatusBarForeground(&LinuxServices::statusBarForeground);
    QObject::connect(&services.session(), &EngineSession::activationRequested, &delegate,
                     [&delegate](const QString&) { delegate.openWindow(); });
    if (!services.seesFrontmostApplication()) {
        Log::write(Log::session(), LinuxServices::unseenFrontmostApplicationNotice());
        delegate.setStatusNotice(LinuxServices::unseenFrontmostApplicationNotice());
    }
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
