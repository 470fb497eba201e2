/*
 * Builds a self-contained set of controllers on top of a temporary directory, fills it with
 * generated applications and assembles a list view over them. The constructor prepares cache path,
 * defaults and destination first and only then creates the dependency container, since the
 * controllers are built from those services. Generated applications and their backup marks go to
 * disk below the same directory, and the list feature shares the container's controllers and the
 * defaults, so all parts work on one state.
 */
#include "TemporaryComposition.h"

#include "core/controllers/IconController.h"
#include "core/controllers/MachineController.h"
#include "core/controllers/SyncController.h"
#include "core/models/Settings.h"
#include "core/platform/DirectoryChooser.h"
#include "core/platform/DockTile.h"
#include "core/platform/IdleTimeSource.h"
#include "core/platform/PreferencesChangeMonitor.h"
#include "core/platform/UserNotificationCenter.h"
#include "gui/features/list/ApplicationListItemViewController.h"
#include "gui/features/list/ListContainerViewController.h"
#include "gui/features/list/ListFeatureViewController.h"
#include "gui/features/list/ListSearchViewController.h"
#include "gui/features/list/ListSortViewController.h"
#include "gui/views/collection/CollectionViewLayoutFactory.h"
#include "platform/linux/LinuxWorkspace.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace quillory {

// Icons from the real desktop; every other question answered as by a computer without one.
class TemporaryComposition::Desktop final : public Workspace,
                                            public IdleTimeSource,
                                            public UserNotificationCenter,
                                            public DockTile,
                                            public DirectoryChooser,
                                            public PreferencesChangeMonitor {
public:
    QImage iconForFile(const QString& path) const override { return m_icons.iconForFile(path); }
    QImage genericComputerIcon() const override { return m_icons.genericComputerIcon(); }
    std::optional<double> systemIdleTime() const override { return std::nullopt; }
    void add(const UserNotification&) override {}
    void setBadgeLabel(const QString&) override {}
    // Runs the completion before returning, with no URL, just as if the user had cancelled; a
    // caller must be ready for this synchronous answer.
    void chooseDirectory(std::function<void(std::optional<QUrl>)> completion) override {
        completion(std::nullopt);
    }

private:
    LinuxWorkspace m_icons;
};

TemporaryComposition::TemporaryComposition() : m_desktop(std::make_unique<Desktop>()) {
    // The icon cache of the real program stays untouched.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_directory.filePath(u"cache"_s)));
    // The defaults must exist before the destination is stored, because Settings is only a
    // short-lived wrapper that writes through to them.
    m_defaults = std::make_unique<PlistUserDefaults>(m_directory.filePath(u"defaults.plist"_s));
    QDir().mkpath(destination());
    if (!Settings(*m_defaults).setDestination(QUrl::fromLocalFile(destination())))
        qFatal("the demo destination could not be stored");
    // The desktop stands in for everything that would reach the session.
    const PlatformServices services{{.dispatch = m_dispatch,
                                     .defaults = *m_defaults,
                                     .folders = m_folders,
                                     .host = m_host,
                                     .shell = m_shell,
                                     .workspace = *m_desktop,
                                     .idleTimeSource = *m_desktop,
                                     .userNotificationCenter = *m_desktop,
                                     .dockTile = *m_desktop,
                                     .preferencesChangeMonitor = *m_desktop},
                                    m_notificationCenter,
                                    *m_desktop};
    // One Desktop object fills six service slots here, the last being the directory chooser. A
    // failure ends the process through qFatal, so the result is dereferenced only when it holds a
    // container.
    auto root = DependencyContainer::make(services, DependencyContainer::Publication::none);
    if (!root)
        qFatal("cannot build the controllers: %s", qPrintable(describe(root.error())));
    m_root = std::move(*root);
}

// Defaulted here, where Desktop is a complete type, because the unique_ptr holding it needs the
// full definition to delete it.
TemporaryComposition::~TemporaryComposition() = default;

QString TemporaryComposition::destination() const {
    return m_directory.filePath(u"Destination"_s);
}

// Produces the same list for the same arguments, as every field derives from the index and prefix.
// Index 5 with prefix "Demo" gives the name "Demo 0005", the identifier "com.vendor5.demo5",
// version "2.5" and an empty first property, which is filled only for multiples of three (index 3
// gives "403").
QList<Application> TemporaryComposition::applications(int count, const QString& prefix, int syncedEvery) {
    QList<Application> applications;
    applications.reserve(count);
    for (int index = 0; index < count; ++index) {
        const QString name = u"%1 %2"_s.arg(prefix).arg(index, 4, 10, QChar(u'0'));
        const QString identifier = u"com.vendor%1.%2%3"_s.arg(index % 97).arg(prefix.toLower()).arg(index);
        // A bundle folder without an icon of its own: the desktop's generic application icon.
        const QString bundle = m_directory.filePath(u"Applications/"_s + name + u".app"_s);
        // Only the bundle folder is created; the Info.plist and the preferences file are named by
        // path but not written. Repeated calls with the same prefix reuse the folders, since
        // mkpath accepts existing ones.
        QDir().mkpath(bundle);
        applications.append(Application(
            QUrl::fromLocalFile(bundle),
            ApplicationPropertyList(index % 3 == 0 ? QString::number(400 + index) : QString(), identifier,
                                    name, std::nullopt, bundle + u"/Contents/Info.plist"_s,
                                    u"%1.%2"_s.arg(1 + index % 4).arg(index % 10)),
            Preferences(identifier + u".plist"_s, std::nullopt, PreferenceKind::library,
                        QUrl::fromLocalFile(
                            m_directory.filePath(u"Library/Preferences/"_s + identifier + u".plist"_s))),
            false));
        // With syncedEvery at 5, indices 1, 6 and 11 are marked. The check for a positive value
        // comes first, so zero marks nothing and never reaches the modulo.
        if (syncedEvery > 0 && index % syncedEvery == 1)
            markSynced(applications.last());
    }
    return applications;
}

// Places an empty property list named like the application's preferences file in the machine's
// Backup folder. It asks the controllers for destination and machine name, so the container must
// already be built.
void TemporaryComposition::markSynced(const Application& application) {
    const QString backup = root().syncController().destination() + u'/' +
                           root().machineController().machine().name() + u"/Backup"_s;
    QDir().mkpath(backup);
    QFile mark(backup + u'/' + application.preferences().fileName());
    // WriteOnly truncates, so marking the same application twice leaves one file with the same
    // content. If the file cannot be opened, no mark is written and the caller isn't told.
    if (mark.open(QIODevice::WriteOnly))
        mark.write("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>");
}

// Assembles the views from the inside out: the list is moved into the container and the container
// into the feature, which the caller then owns. Sorting and the feature receive the same defaults
// object.
std::unique_ptr<ListFeatureViewController> TemporaryComposition::makeListFeature() {
    auto list = std::make_unique<ApplicationListItemViewController>(
        std::nullopt, CollectionViewLayoutFactory().listLayout(), root().iconController());
    auto container = std::make_unique<ListContainerViewController>(
        std::move(list), std::make_unique<ListSearchViewController>(),
        std::make_unique<ListSortViewController>(*m_defaults));
    return std::make_unique<ListFeatureViewController>(
        std::move(container),
        ListFeatureViewController::Dependencies{root().iconController(), root().syncController(), *m_defaults,
                                                m_notificationCenter});
}

} // namespace quillory
