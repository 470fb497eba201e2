// The detail pane (offscreen) on the real controllers, with three computers sharing a generated destination
// and their icons already in the icon store's memory cache: a change of the selected application, from the
// call to the pane painted, against one 16 ms frame. The first application has a full history (50 kept
// versions), the second none: the pair of figures for the History row is a change between the two and a
// render of the one shown again, as after a change of this computer's activity, against a render of the
// application without history. Usage: bench_detail_render [selections]
#include "app/composition/DependencyContainer.h"
#include "app/gui/ViewControllerFactory.h"
#include "core/controllers/IconController.h"
#include "core/controllers/MachineController.h"
#include "core/controllers/PreferencesHistory.h"
#include "core/controllers/ShellController.h"
#include "core/models/DestinationLayout.h"
#include "core/models/Settings.h"
#include "core/platform/DirectoryChooser.h"
#include "core/platform/DockTile.h"
#include "core/platform/Host.h"
#include "core/platform/IdleTimeSource.h"
#include "core/platform/NotificationCenter.h"
#include "core/platform/PlistUserDefaults.h"
#include "core/platform/PreferencesChangeMonitor.h"
#include "core/platform/PropertyListFile.h"
#include "core/platform/QtDispatch.h"
#include "core/platform/UserNotificationCenter.h"
#include "gui/features/detail/ComputerDetailItem.h"
#include "gui/features/detail/DetailContainerViewController.h"
#include "gui/features/detail/HistoryRowReader.h"
#include "gui/views/collection/CollectionViewLayoutFactory.h"
#include "gui/views/common/ImageView.h"
#include "platform/linux/LinuxSystemFolders.h"
#include "platform/linux/LinuxWorkspace.h"
#include "plist/PropertyListWriter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

// Only divides the printed figures; nothing passes or fails on it. The format strings in main
// spell out 16 ms themselves, so a new value here needs a new text there.
constexpr double frameMilliseconds = 16.0;
// This computer plus the two whose records main writes, laptop and office. cardsShowIcons looks
// for exactly this many cards, so the constant and the list in main must change together.
constexpr int computerCount = 3;
// keepVersions spaces the versions one minute apart, so 50 of them reach back 3000 seconds. A
// count above 60 would put the oldest more than an hour back.
constexpr int keptVersions = 50;

// Gives fixed names, so the result does not depend on the computer the bench runs on. The name
// differs from laptop and office, the two records main writes to the destination.
class FixedHost final : public Host {
public:
    QString name() const override { return u"studio"_s; }
    QString localizedName() const override { return u"Studio"_s; }
};

// Reports that no idle time is known, so the length of a pause in user input cannot influence a
// run.
class NoIdleTime final : public IdleTimeSource {
public:
    std::optional<double> systemIdleTime() const override { return std::nullopt; }
};

class QuietNotifications final : public UserNotificationCenter {
public:
    void add(const UserNotification&) override {}
};

class NoBadge final : public DockTile {
public:
    void setBadgeLabel(const QString&) override {}
};

// Answers at once, inside the call, with no folder. The completion still runs, so a caller that
// waits for it is not left hanging.
class NoChooser final : public DirectoryChooser {
public:
    void chooseDirectory(std::function<void(std::optional<QUrl>)> completion) override {
        completion(std::nullopt);
    }
};

// Creates the parent folders first, and ends the run when the write fails, so that no figure is
// ever taken on an incomplete set of files.
void writePlist(const QString& path, const PlistValue::Dictionary& dictionary) {
    QDir().mkpath(QFileInfo(path).path());
    if (!PropertyListFile::write(path, dictionary, PropertyListFormat::xml))
        qFatal("cannot write %s", qPrintable(path));
}

// Writes a real preferences file under the given home, but the bundle is only a path: no
// application folder or Info.plist is created. Index 1 gives the identifier com.example.app1 and
// the file com.example.app1.plist.
Application makeApplication(const QString& home, int index) {
    const QString identifier = u"com.example.app%1"_s.arg(index);
    const QString name = u"Application %1"_s.arg(index);
    const QString bundle = home + u"/Applications/"_s + name + u".app"_s;
    const QString preferences = home + u"/Library/Preferences/"_s + identifier + u".plist"_s;
    writePlist(preferences, {{u"Theme"_s, u"Light"_s}});
    return Application(QUrl::fromLocalFile(bundle),
                       ApplicationPropertyList(u"450"_s, identifier, name, std::nullopt,
                                               bundle + u"/Contents/Info.plist"_s, u"2.1"_s),
                       Preferences(identifier + u".plist"_s, std::nullopt, PreferenceKind::library,
                                   QUrl::fromLocalFile(preferences)),
                       false);
}

// A preferences file of a few hundred keys, as an editor or a browser keeps, different for every version.
QByteArray preferencesContent(int version) {
    // The version number goes into every value, so two versions differ in all 300 keys: Key7 holds
    // "value 7 of version 3" in one and "value 7 of version 4" in the next.
    PlistValue::Dictionary dictionary;
    for (int key = 0; key < 300; ++key)
        dictionary.emplace(u"Key%1"_s.arg(key), u"value %1 of version %2"_s.arg(key).arg(version));
    return PropertyListWriter::write(dictionary, PropertyListFormat::xml);
}

// Fills the history through its own keep, with a clock passed in instead of the real time. The
// base time is read once, so the spacing is exact: version 0 is stamped 50 minutes ago, version 49
// one minute ago.
void keepVersions(const QString& dataHome, const QString& identifier) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int version = 0; version < keptVersions; ++version) {
        // All within the last hour, oldest first, so that every one stays.
        const PreferencesHistory history(PreferencesHistory::rootIn(dataHome),
                                         [&] { return now.addSecs(-60 * qint64(keptVersions - version)); });
        if (!history.keep(identifier, preferencesContent(version), u"applied from laptop"_s))
            qFatal("cannot keep a version of %s", qPrintable(identifier));
    }
}

// Reads the timer without stopping it, and keeps the fraction: 2,500,000 ns becomes 2.5 ms.
double millisecondsOf(QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// True only when every expected card exists, is a ComputerDetailItem and holds an image. A missing
// card counts as not ready rather than as an error, so the warm-up in main can poll this while the
// row is still being filled.
bool cardsShowIcons(DetailFeatureViewController& pane) {
    CollectionView* row = pane.containerViewController()->computersViewController()->collectionView();
    for (int index = 0; index < computerCount; ++index) {
        auto* card = qobject_cast<ComputerDetailItem*>(row->itemAt(index));
        if (!card || card->iconView()->image().isNull())
            return false;
    }
    return true;
}

// Sorts its own copy, so the caller's samples keep their order. For an even count it takes the
// upper of the two middle values: with 200 samples, index 100. The list must not be empty, which
// the minimum of two selections in main ensures.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform plugin when constructed. A
    // platform already set by the caller is kept, so the bench can also be run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // At least two, so that both applications get selected. Text that is not a number gives 0 from
    // atoi and so ends up as 2 as well.
    const int selections = argc > 1 ? std::max(2, std::atoi(argv[1])) : 200;
    QTemporaryDir root;
    // Home, cache and data all point into the temporary folder before the application object or
    // any controller exists, so the run neither reads nor changes the user's own files. The folder
    // is deleted when root goes out of scope.
    qputenv("HOME", root.filePath(u"home"_s).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", root.filePath(u"cache"_s).toLocal8Bit());
    qputenv("XDG_DATA_HOME", root.filePath(u"data"_s).toLocal8Bit());
    QApplication application(argc, argv);
    // Without animations a changed row takes its final state directly, so a painted frame does not
    // show a transition halfway.
    CollectionView::setAnimationDuration(0);

    const QString home = root.filePath(u"home"_s);
    const QString destination = root.filePath(u"Cloud"_s);
    const QList<Application> applications{makeApplication(home, 1), makeApplication(home, 2)};
    // Only the first application gets versions. The second stays without any and serves as the
    // baseline for the cost of the History row.
    keepVersions(root.filePath(u"data"_s), applications.first().propertyList().bundleIdentifier());
    // A history as the user has it: written a while ago, not within the last tick of the file system's clock.
    std::this_thread::sleep_for(HistoryRowReader::settledAge + std::chrono::milliseconds(100));
    const DestinationLayout layout(destination);
    for (const auto& [name, state] :
         {std::pair{u"laptop"_s, Machine::State::idle}, std::pair{u"office"_s, Machine::State::turnedOff}}) {
        writePlist(layout.computerRecord(name),
                   MachineController::record(Machine(name, name.toUpper(), state)));
        // The format is named in the save call below, so the data is PNG whatever extension the
        // layout gives the icon's path. QImage does not create folders, hence the mkpath before
        // it.
        QImage icon(256, 256, QImage::Format_ARGB32);
        icon.fill(Qt::darkCyan);
        QDir().mkpath(layout.infoFolder(name));
        icon.save(layout.computerIcon(name), "PNG");
        // The backup and the Sync copy below both use the first application's file name, so the
        // second application has neither on these computers.
        writePlist(
            layout.backupFile(name, PreferenceKind::library, applications.first().preferences().fileName()),
            {{u"Theme"_s, u"Dark"_s}});
        writePlist(layout.syncBackupFile(name, applications.first().preferences().fileName()),
                   {{u"Theme"_s, u"Dark"_s}});
    }

    QtDispatch dispatch;
    PlistUserDefaults defaults(root.filePath(u"defaults.plist"_s));
    // Stored before the container is built from the same defaults, so that the destination is
    // already there for its controllers.
    if (!Settings(defaults).setDestination(QUrl::fromLocalFile(destination)))
        qFatal("the destination could not be stored");
    LinuxSystemFolders folders;
    FixedHost host;
    ShellController shell;
    LinuxWorkspace workspace;
    NoIdleTime idle;
    QuietNotifications notifications;
    NoBadge badge;
    NotificationCenter notificationCenter;
    NoChooser chooser;
    PreferencesChangeMonitor preferencesChanges;
    const PlatformServices services{{.dispatch = dispatch,
                                     .defaults = defaults,
                                     .folders = folders,
                                     .host = host,
                                     .shell = shell,
                                     .workspace = workspace,
                                     .idleTimeSource = idle,
                                     .userNotificationCenter = notifications,
                                     .dockTile = badge,
                                     .preferencesChangeMonitor = preferencesChanges},
                                    notificationCenter,
                                    chooser};
    // The services above are locals declared earlier, so they are destroyed after the container,
    // and the factory and pane declared below are destroyed before it. Keep this order of
    // declarations.
    auto made = DependencyContainer::make(services, DependencyContainer::Publication::publish);
    if (!made)
        qFatal("the root could not be built: %s", qPrintable(describe(made.error())));
    // A reference into the object that made still owns, valid only as long as made lives.
    DependencyContainer& dependencies = **made;
    (void)dependencies.machineController().refreshOtherMachines();
    const CollectionViewLayoutFactory layouts;
    const ViewControllerFactory factory(dependencies, services, layouts);
    std::unique_ptr<DetailFeatureViewController> pane = factory.makeDetailFeature();
    // Takes the list as the refresh just above left it. Called before that refresh, it would not
    // pass on the records read there.
    pane->setMachines(dependencies.machineController().otherMachines());
    QWidget* view = pane->view();
    // The size is fixed before the pixmap for the frames is created from it, so each run paints
    // the same area.
    view->resize(800, 700);
    view->show();

    // Warm the icon store: every application and computer icon is in its memory cache from here on.
    for (const Application& shown : applications) {
        // Icons arrive through the event loop, so each application is shown and events are
        // processed in slices of up to 5 ms until the cards are filled. The wait ends after five
        // seconds, and the check after the loop then stops the run instead of timing a pane
        // without icons.
        pane->didSelectApplications({shown});
        QElapsedTimer wait;
        wait.start();
        while (!cardsShowIcons(*pane) && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (!cardsShowIcons(*pane))
        qFatal("the cards never showed their icons");

    std::vector<double> painted;
    int framesWithIcons = 0;
    QPixmap frame(view->size());
    for (int selection = 0; selection < selections; ++selection) {
        QElapsedTimer timer;
        timer.start();
        // Even rounds select the first application, odd rounds the second. The warm-up ended on
        // the second, so round 0 is already a real change.
        pane->didSelectApplications({applications.at(selection % 2)});
        // Delivers the events already posted, such as layout requests, so their cost falls within
        // the measured time. The render after it paints synchronously into the pixmap, without
        // waiting for a window system.
        QCoreApplication::sendPostedEvents();
        view->render(&frame);
        painted.push_back(millisecondsOf(timer));
        // A card that shows the same computer as before keeps its icon while the new request is answered.
        framesWithIcons += cardsShowIcons(*pane) ? 1 : 0;
        // Runs outside the timed part: answers still under way are handled here and do not add to
        // the next round's figure.
        QCoreApplication::processEvents();
    }

    // The same application rendered again, painted: with its full history, and the one without.
    const auto renderAgain = [&](const Application& shown) {
        // The selection and the events it causes are dealt with before the timing starts, so the
        // samples hold only repeated renders of an application already shown.
        pane->didSelectApplications({shown});
        QCoreApplication::processEvents();
        std::vector<double> times;
        for (int render = 0; render < selections; ++render) {
            QElapsedTimer timer;
            timer.start();
            // Calls render directly with the same application, bypassing the selection path that
            // the loop above measures.
            pane->render(DetailFeatureViewController::Single{shown});
            QCoreApplication::sendPostedEvents();
            view->render(&frame);
            times.push_back(millisecondsOf(timer));
            QCoreApplication::processEvents();
        }
        return median(times);
    };
    const double withHistory = renderAgain(applications.first());
    const double withoutHistory = renderAgain(applications.last());

    const double paintedMedian = median(painted);
    const double paintedWorst = *std::max_element(painted.begin(), painted.end());
    std::printf("detail pane, %d computers, %d selection changes\n", computerCount, selections);
    std::printf(
        "  rendered, laid out and painted: median %.3f ms (%.2f of a 16 ms frame), worst %.3f ms (%.2f)\n",
        paintedMedian, paintedMedian / frameMilliseconds, paintedWorst, paintedWorst / frameMilliseconds);
    std::printf("  frames whose three cards showed their icons: %d of %d\n", framesWithIcons, selections);
    // The last ratio compares the two medians: 1.00 would mean that the kept versions add nothing
    // to a render, 2.00 that they double it.
    std::printf(
        "  the shown application rendered again, %d times: with %d kept versions median %.3f ms (%.2f of "
        "a frame), without history %.3f ms; ratio %.2f\n",
        selections, keptVersions, withHistory, withHistory / frameMilliseconds, withoutHistory,
        withHistory / withoutHistory);
    return 0;
}
