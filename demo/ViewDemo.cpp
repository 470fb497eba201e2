// quillory_view_demo [--rows N] [--screenshot FILE]
// quillory_view_demo --welcome PAGE [--folder PATH] [--entering MS | --leaving MS] [--screenshot FILE]
// Shows the main window with N generated applications in the list, or the welcome window on page PAGE (1 to
// 3) with its entrance over, PATH as the chosen folder. --entering stops the page's entrance MS milliseconds
// in,
// --leaving presses the page's forward button and stops its exit MS milliseconds in. With --screenshot it
// writes the window to FILE as PNG once it has been laid out, and quits.
#include "core/controllers/BackupController.h"
#include "core/controllers/IconController.h"
#include "core/controllers/MachineController.h"
#include "core/controllers/NotificationController.h"
#include "core/models/Application.h"
#include "core/platform/NotificationCenter.h"
#include "core/platform/PlistUserDefaults.h"
#include "core/platform/QtDispatch.h"
#include "core/platform/UserNotificationCenter.h"
#include "gui/features/firstlaunch/DestinationViewController.h"
#include "gui/features/firstlaunch/FirstLaunchViewController.h"
#include "gui/features/firstlaunch/PermissionViewController.h"
#include "gui/features/firstlaunch/WelcomeViewController.h"
#include "gui/features/firstlaunch/WelcomeWindow.h"
#include "gui/views/collection/CollectionViewDelegate.h"
#include "gui/views/collection/CollectionViewLayoutFactory.h"
#include "gui/views/common/Button.h"
#include "gui/views/common/ViewController.h"
#include "gui/views/items/ApplicationListItemViewController.h"
#include "gui/views/window/MainWindow.h"
#include "gui/views/window/SplitViewItem.h"
#include "gui/views/window/WindowController.h"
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

const QStringList names{u"Calendar"_s, u"Notes"_s,  u"Sketchbook"_s, u"Terminal"_s,    u"Mail"_s,
                        u"Weather"_s,  u"Photos"_s, u"Music"_s,      u"Text Editor"_s, u"Maps"_s};

QList<ApplicationListItemModel> generatedRows(int count) {
    QList<ApplicationListItemModel> rows;
    for (int index = 0; index < count; ++index) {
        const QString name =
            names[index % names.size()] + (index < names.size() ? QString() : u" %1"_s.arg(index));
        const QString identifier = u"com.example.app%1"_s.arg(index);
        const QString version = u"%1.%2"_s.arg(1 + index % 4).arg(index % 10);
        const QString build = index % 3 == 0 ? QString::number(400 + index) : QString();
        const Application application(
            QUrl::fromLocalFile(u"/Applications/"_s + name + u".app"_s),
            ApplicationPropertyList(build, identifier, name, std::nullopt,
                                    u"/Applications/"_s + name + u".app/Contents/Info.plist"_s, version),
            Preferences(identifier + u".plist"_s, std::nullopt, PreferenceKind::library,
                        QUrl::fromLocalFile(u"/Library/Preferences/"_s + identifier + u".plist"_s)),
            false);
        const QString subtitle = build.isEmpty() ? version : version + u" ("_s + build + u')';
        rows.append(ApplicationListItemModel(name, subtitle, index % 4 == 1, application));
    }
    return rows;
}

// The list feature loads each row's icon when the row is about to show; the demo gives every row the generic
// one.
class GenericIcons final : public CollectionViewDelegate {
public:
    void willDisplayItem(CollectionView&, CollectionViewItem& item, int) override {
        if (auto* row = qobject_cast<ApplicationListItem*>(&item))
            row->setIcon(m_icon);
    }

private:
    QImage m_icon{u":/icons/GenericApplication.png"_s};
};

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
    const QCommandLineOption rowsOption(u"rows"_s, u"How many generated applications to list."_s, u"N"_s,
                                        u"40"_s);
    const QCommandLineOption screenshotOption(u"screenshot"_s, u"Write the window to FILE (PNG) and quit."_s,
                                              u"FILE"_s);
    const QCommandLineOption welcomeOption(u"welcome"_s, u"Show the welcome window on PAGE (1 to 3)."_s,
                                           u"PAGE"_s);
    const QCommandLineOption folderOption(u"folder"_s, u"The folder chosen on the destination page."_s,
                                          u"PATH"_s, u"/home/robin/Dropbox/Quillory"_s);
    const QCommandLineOption enteringOption(u"entering"_s, u"Stop the page's entrance MS milliseconds in."_s,
                                            u"MS"_s);
    const QCommandLineOption leavingOption(u"leaving"_s, u"Leave the page and stop MS milliseconds in."_s,
                                           u"MS"_s);
    parser.addOptions(
        {rowsOption, screenshotOption, welcomeOption, folderOption, enteringOption, leavingOption});
    parser.process(application);
    if (parser.isSet(welcomeOption))
        return showWelcome(application, parser, std::clamp(parser.value(welcomeOption).toInt(), 1, 3),
                           parser.value(folderOption), parser.value(screenshotOption));

    // The window keeps its frame in settings of its own, never in the user's.
    QTemporaryDir settings;
    PlistUserDefaults defaults(settings.filePath(u"demo.plist"_s));
    NotificationCenter notificationCenter;
    QtDispatch dispatch;
    LinuxSystemFolders folders;
    LinuxWorkspace workspace;
    IconController icons(folders, workspace, dispatch);

    auto* list = new ApplicationListItemViewController(std::nullopt,
                                                       CollectionViewLayoutFactory().listLayout(), icons);
    GenericIcons rowIcons;
    list->collectionView()->setDelegate(&rowIcons);
    auto* listItem = new SplitViewItem(list);
    listItem->setHoldingPriority(225);
    listItem->setMinimumThickness(225);
    listItem->setMaximumThickness(225);
    listItem->setCanCollapse(true);
    auto* detail = new ViewController;
    detail->setTitle(u"Quillory"_s);
    auto* detailItem = new SplitViewItem(detail);
    detailItem->setMinimumThickness(320);

    auto* window = new MainWindow(notificationCenter, defaults);
    window->configure();
    WindowController windowController(window, {listItem, detailItem});
    windowController.setFrameAutosaveName(u"QuilloryMainWindow"_s);
    window->resize(960, 600);
    list->reload(generatedRows(parser.value(rowsOption).toInt()));
    windowController.showWindow();
    list->collectionView()->selectItems({0}, CollectionView::ScrollPosition::nearestEdge);

    if (parser.isSet(screenshotOption)) {
        const QString file = parser.value(screenshotOption);
        QTimer::singleShot(800, &application, [&application, window, file] {
            application.exit(window->grab().save(file, "PNG") ? 0 : 1);
        });
    }
    return application.exec();
}
