// quillory_welcome_demo [--page PAGE] [--folder PATH] [--entering MS | --leaving MS] [--screenshot FILE]
// Shows the welcome window on page PAGE (1 to 3) with its entrance over, PATH as the chosen folder.
// --entering stops the page's entrance MS milliseconds in, --leaving presses the page's forward button and
// stops its exit MS milliseconds in. With --screenshot it writes the window to FILE as PNG once it has been
// laid out, and quits.
#include "core/controllers/BackupController.h"
#include "core/controllers/IconController.h"
#include "core/controllers/MachineController.h"
#include "core/controllers/NotificationController.h"
#include "core/platform/PlistUserDefaults.h"
#include "core/platform/QtDispatch.h"
#include "core/platform/UserNotificationCenter.h"
#include "gui/features/firstlaunch/DestinationViewController.h"
#include "gui/features/firstlaunch/FirstLaunchViewController.h"
#include "gui/features/firstlaunch/PermissionViewController.h"
#include "gui/features/firstlaunch/WelcomeViewController.h"
#include "gui/features/firstlaunch/WelcomeWindow.h"
#include "gui/views/common/Button.h"
#include "platform/linux/LinuxHost.h"
#include "platform/linux/LinuxSystemFolders.h"
#include "platform/linux/LinuxWorkspace.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

// The demo never asks: the folder given on the command line is the user's choice.
class GivenFolderChooser final : public DirectoryChooser {
public:
    explicit GivenFolderChooser(QString folder) : m_folder(std::move(folder)) {}
    void chooseDirectory(std::function<void(std::optional<QUrl>)> completion) override {
        completion(QUrl::fromLocalFile(m_folder));
    }

private:
    QString m_folder;
};

class NoIdleTime final : public IdleTimeSource {
public:
    std::optional<double> systemIdleTime() const override { return std::nullopt; }
};

class SilentNotifications final : public UserNotificationCenter {
public:
    void add(const UserNotification&) override {}
};

void finish(QAbstractAnimation* transaction) {
    if (transaction && transaction->state() != QAbstractAnimation::Stopped)
        transaction->setCurrentTime(transaction->totalDuration());
}

// Holds the running transaction still at `milliseconds`.
void freeze(QAbstractAnimation* transaction, int milliseconds) {
    if (!transaction)
        return;
    transaction->pause();
    transaction->setCurrentTime(milliseconds);
}

int showWelcome(QApplication& application, const QCommandLineParser& parser, int page, const QString& folder,
                const QString& screenshot) {
    QTemporaryDir settings;
    PlistUserDefaults defaults(settings.filePath(u"demo.plist"_s));
    QtDispatch dispatch;
    LinuxSystemFolders folders;
    LinuxWorkspace workspace;
    LinuxHost host;
    NoIdleTime idle;
    SilentNotifications notificationCenter;
    IconController icons(folders, workspace, dispatch);
    NotificationController notifications(icons, notificationCenter);
    auto machines = MachineController::create({host, icons, workspace, idle, defaults, dispatch});
    if (!machines)
        return 1;
    GivenFolderChooser chooser(folder);
    BackupController backup(**machines, notifications, chooser);
    FirstLaunchViewController flow(backup);
    // The launch coordinator stands between chooser and flow; here nothing is stored.
    backup.setDelegate(&flow);

    WelcomeWindow window;
    window.configure();
    window.setContentView(flow.view());
    window.show();
    window.move(window.screen()->availableGeometry().center() - window.rect().center());

    const bool leaving = parser.isSet(u"leaving"_s);
    const bool entering = parser.isSet(u"entering"_s);
    // Each page on the way runs its entrance to the end, except the one asked to stop in the middle.
    const auto enter = [&](FirstLaunchPageViewController* shown, int number) {
        if (number == page && entering)
            freeze(shown->transaction(), parser.value(u"entering"_s).toInt());
        else
            finish(shown->transaction());
    };
    enter(flow.welcomeViewController(), 1);
    if (page >= 2) {
        flow.welcomeViewController()->button()->click();
        finish(flow.welcomeViewController()->transaction());
        enter(flow.destinationViewController(), 2);
        if (parser.isSet(u"folder"_s) || page >= 3 || (page == 2 && leaving))
            flow.destinationViewController()->directoryButton()->click();
    }
    if (page >= 3) {
        flow.destinationViewController()->nextButton()->click();
        finish(flow.destinationViewController()->transaction());
        enter(flow.permissionViewController(), 3);
    }
    if (leaving && page == 1) {
        flow.welcomeViewController()->button()->click();
        freeze(flow.welcomeViewController()->transaction(), parser.value(u"leaving"_s).toInt());
    } else if (leaving && page == 2) {
        // "Next" has faded in by the time the exit starts.
        QTimer::singleShot(400, &application, [&flow, &parser] {
            flow.destinationViewController()->nextButton()->click();
            freeze(flow.destinationViewController()->transaction(), parser.value(u"leaving"_s).toInt());
        });
    }

    if (!screenshot.isEmpty()) {
        QTimer::singleShot(800, &application, [&application, &window, screenshot] {
            application.exit(window.grab().save(screenshot, "PNG") ? 0 : 1);
        });
    }
    return application.exec();
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption screenshotOption(u"screenshot"_s, u"Write the window to FILE (PNG) and quit."_s,
                                              u"FILE"_s);
    const QCommandLineOption pageOption(u"page"_s, u"Show the welcome window on PAGE (1 to 3)."_s, u"PAGE"_s,
                                        u"1"_s);
    const QCommandLineOption folderOption(u"folder"_s, u"The folder chosen on the destination page."_s,
                                          u"PATH"_s, u"/home/robin/Dropbox/Quillory"_s);
    const QCommandLineOption enteringOption(u"entering"_s, u"Stop the page's entrance MS milliseconds in."_s,
                                            u"MS"_s);
    const QCommandLineOption leavingOption(u"leaving"_s, u"Leave the page and stop MS milliseconds in."_s,
                                           u"MS"_s);
    parser.addOptions({screenshotOption, pageOption, folderOption, enteringOption, leavingOption});
    parser.process(application);
    return showWelcome(application, parser, std::clamp(parser.value(pageOption).toInt(), 1, 3),
                       parser.value(folderOption), parser.value(screenshotOption));
}
