// quillory_main_window_demo --root DIR [--scenario NAME] [--dark] [--search TEXT] [--size WxH]
//                           [--screenshot FILE]
//
// The real main window on the real controllers, over a home and a destination generated into DIR:
//   DIR/home     the home folder (HOME): Applications/<Name>.app bundles, Library/Preferences files
//   DIR/config   XDG_CONFIG_HOME, with the settings pointing at DIR/Cloud
//   DIR/cache    XDG_CACHE_HOME (the icon cache)
//   DIR/Cloud    the destination; this computer publishes itself there under its host name
// Scenarios: empty (a destination nothing was written to yet), one-computer (this computer has backed up and
// synced the first application), three-computers (two more computers share the destination), full-disk-access
// (the first application's preferences cannot be read), long-path (a long name in deep folders), no-result
// (a search that finds nothing), no-applications (a home where no application has preferences yet, as on a
// first start), desktop-applications (the desktop's own applications that have settings here, with their
// installed entries, icons and schemas, beside one bundle). With --screenshot the window is written to FILE
// (PNG) once it has settled, and the program quits; without it the window stays open. With --alert as well
// the picture is the alert that "Grant access" opens; with --preferences it is the preferences window.
#include "app/composition/CoordinatorRouting.h"
#include "app/composition/CoordinatorRoutingViews.h"
#include "app/composition/DependencyContainer.h"
#include "app/composition/PlatformServices.h"
#include "app/gui/ViewControllerFactory.h"
#include "app/gui/WindowFactory.h"
#include "core/controllers/ApplicationController.h"
#include "core/controllers/BackupController.h"
#include "core/controllers/MachineController.h"
#include "core/controllers/PreferencesHistory.h"
#include "core/controllers/ShellController.h"
#include "core/controllers/SyncController.h"
#include "core/models/DestinationLayout.h"
#include "core/models/Settings.h"
#include "core/platform/DirectoryChooser.h"
#include "core/platform/NotificationCenter.h"
#include "core/platform/PlistUserDefaults.h"
#include "core/platform/PropertyListFile.h"
#include "core/platform/QtDispatch.h"
#include "gui/features/detail/ComputerDetailItem.h"
#include "gui/features/detail/DetailContainerViewController.h"
#include "gui/features/detail/DetailFeatureViewController.h"
#include "gui/features/detail/HistoryViewController.h"
#include "gui/features/list/ListFeatureViewController.h"
#include "gui/features/preferences/PreferencesWindow.h"
#include "gui/features/preferences/PreferencesWindowDelegate.h"
#include "gui/views/collection/CollectionView.h"
#include "gui/views/collection/CollectionViewLayoutFactory.h"
#include "gui/views/common/SearchField.h"
#include "gui/views/window/MainWindow.h"
#include "gui/views/window/WindowController.h"
#include "platform/linux/DBusNotificationCenter.h"
#include "platform/linux/LauncherEntryDockTile.h"
#include "platform/linux/LinuxHost.h"
#include "platform/linux/LinuxIdleTimeSource.h"
#include "platform/linux/LinuxPreferencesChangeMonitor.h"
#include "platform/linux/LinuxSystemFolders.h"
#include "platform/linux/LinuxWorkspace.h"
#include "plist/PropertyListWriter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QSize>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

const QStringList scenarios{
    u"empty"_s,     u"one-computer"_s,    u"three-computers"_s,     u"full-disk-access"_s,    u"long-path"_s,
    u"no-result"_s, u"no-applications"_s, u"missing-destination"_s, u"desktop-applications"_s};

// An empty build falls back to the version, and an empty folder puts the bundle directly below
// Applications.
struct DemoApplication {
    QString name;
    QString identifier;
    QString version;
    QString build;
    // Below Applications/.
    QString folder;
};

QList<DemoApplication> applicationsFor(const QString& scenario) {
    if (scenario == u"no-applications"_s)
        return {};
    if (scenario == u"desktop-applications"_s)
        return {{u"Notes"_s, u"com.example.notes"_s, u"4.9"_s, {}, {}}};
    QList<DemoApplication> applications{
        {u"Atlas"_s, u"com.example.atlas"_s, u"4.2"_s, u"812"_s, {}},
        {u"Calendar"_s, u"com.example.calendar"_s, u"11.0"_s, u"11.0"_s, {}},
        {u"Notes"_s, u"com.example.notes"_s, u"4.9"_s, {}, {}},
        {u"Sketchbook"_s, u"com.example.sketchbook"_s, u"2.1"_s, u"450"_s, {}},
        {u"Terminal"_s, u"com.example.terminal"_s, u"2.12"_s, {}, {}},
        {u"Weather"_s, u"com.example.weather"_s, u"1.3"_s, {}, {}},
    };
    if (scenario == u"full-disk-access"_s)
        applications.prepend({u"Address Book"_s, u"com.example.addressbook"_s, u"14.0"_s, u"2452"_s, {}});
    if (scenario == u"long-path"_s)
        applications.prepend(
            {u"Aardvark Cartography and Surveying Studio Professional Edition"_s,
             u"org.example.cartography.surveying.studio.professional.edition"_s, u"2024.10.3"_s,
             u"2024.10.3.1187"_s,
             u"Cartography and Surveying/Professional Editions/Licensed Workstation Tools"_s});
    return applications;
}

// Only where the scenario shows an application whose preferences cannot be read: the system reports the
// protection that makes Quillory ask for Full Disk Access, as the computers Quillory was made for do.
class ProtectedSystemShell final : public ShellController {
public:
    QString runCommand(const QString& command, const QStringList& arguments,
                       const QString& path) const override {
        if (command == u"csrutil status"_s)
            return u"System Integrity Protection status: enabled."_s;
        return ShellController::runCommand(command, arguments, path);
    }
    bool findsCommand(const QString& name) const override {
        return name == u"csrutil"_s || ShellController::findsCommand(name);
    }
};

// The window exists only once a destination is set, so nothing here asks for another.
class NoDirectoryChooser final : public DirectoryChooser {
public:
    void chooseDirectory(std::function<void(std::optional<QUrl>)> completion) override {
        // Answers at once, before returning, with the empty value that stands for no folder
        // chosen.
        completion(std::nullopt);
    }
};

// What the window shows of the routing the program shares: catalogues in the list, other computers and
// activity changes in the detail pane.
class Coordinator final : public CoordinatorRoutingViews {
public:
    // Holds references only, so the window parts must outlive the coordinator. In main they are
    // declared before it and thus destroyed after it.
    Coordinator(ListFeatureViewController& list, DetailFeatureViewController& detail)
        : m_list(list), m_detail(detail) {}

    void showApplications(const QList<Application>& applications) override {
        m_list.reload(applications);
        // Counts deliveries and not applications, so an empty catalogue also tells the timer in
        // main that the list has been filled.
        ++m_catalogues;
    }
    void showOtherMachines(const QList<Machine>& machines) override { m_detail.setMachines(machines); }
    // Draws the application the pane already shows once more, and does nothing while none is
    // chosen.
    void renderDetailAgain() override {
        if (m_detail.application())
            m_detail.render(DetailFeatureViewController::Single{*m_detail.application()});
    }

    int catalogues() const { return m_catalogues; }

private:
    ListFeatureViewController& m_list;
    DetailFeatureViewController& m_detail;
    int m_catalogues = 0;
};

// The preferences window's outside world: no folder chooser, no autostart entry; the list's catalogue.
class DemoPreferences final : public PreferencesWindowDelegate {
public:
    explicit DemoPreferences(const ListFeatureViewController& list) : m_list(list) {}
    void chooseDestination() override {}
    bool startsAtLogin() const override { return m_starts; }
    void setStartsAtLogin(bool starts) override { m_starts = starts; }
    QList<Application> applications() const override { return m_list.applications(); }

private:
    const ListFeatureViewController& m_list;
    bool m_starts = true;
};

// Does not return, and callers depend on that: typeSearch uses the field straight after its null
// check.
void fail(const QString& message) {
    std::fprintf(stderr, "quillory_main_window_demo: %s\n", qPrintable(message));
    std::exit(1);
}

void writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).path());
    // Opening for writing truncates, so a second run replaces files of the same name. The
    // generators delete nothing, so files from a different scenario stay in a reused DIR.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        fail(u"cannot write "_s + path);
}

void writePlist(const QString& path, const PlistValue::Dictionary& dictionary) {
    QDir().mkpath(QFileInfo(path).path());
    if (!PropertyListFile::write(path, dictionary, PropertyListFormat::xml))
        fail(u"cannot write "_s + path);
}

// The file name is the identifier plus ".plist", the same form main uses for the featured file, so
// the home and the destination agree on it.
QString preferencesPath(const QString& home, const DemoApplication& application) {
    return home + u"/Library/Preferences/"_s + application.identifier + u".plist"_s;
}

void generateHome(const QString& home, const QString& scenario) {
    for (const DemoApplication& application : applicationsFor(scenario)) {
        // Carries its own trailing slash, so that an empty folder adds nothing: Atlas ends up in
        // Applications/Atlas.app.
        const QString folder = application.folder.isEmpty() ? QString() : application.folder + u'/';
        PlistValue::Dictionary info{{u"CFBundleIdentifier"_s, application.identifier},
                                    {u"CFBundleName"_s, application.name},
                                    {u"CFBundleShortVersionString"_s, application.version}};
        // Notes has version 4.9 and no build, so its bundle version is also 4.9, while Atlas keeps
        // 4.2 and 812 apart.
        info[u"CFBundleVersion"_s] = application.build.isEmpty() ? application.version : application.build;
        writePlist(home + u"/Applications/"_s + folder + application.name + u".app/Contents/Info.plist"_s,
                   info);
        if (application.identifier == u"com.example.addressbook"_s)
            // Not a property list at all, as a protected file reads to a program without the permission.
            writeFile(preferencesPath(home, application), "\x00\x01 protected");
        else
            writePlist(preferencesPath(home, application), {{u"Theme"_s, u"Light"_s}});
    }
}

// Settings of gnome-text-editor, gnome-calculator and mousepad (a child schema's path) in a dconf database
// compiled into DIR/config by dconf itself, and a kcalcrc: no dconf-service is asked, so no other database
// is ever written.
void generateDesktopSettings(const QString& root) {
    writeFile(root + u"/dconf-keys/user"_s, "[org/gnome/TextEditor]\nshow-line-numbers=true\n\n"
                                            "[org/gnome/calculator]\naccuracy=5\n\n"
                                            "[org/xfce/mousepad/preferences/view]\nshow-line-numbers=true\n");
    QDir().mkpath(root + u"/config/dconf"_s);
    QProcess compiler;
    compiler.start(u"dconf"_s, {u"compile"_s, root + u"/config/dconf/user"_s, root + u"/dconf-keys"_s});
    if (!compiler.waitForFinished(30000) || compiler.exitStatus() != QProcess::NormalExit ||
        compiler.exitCode() != 0)
        fail(u"dconf compile (Debian package dconf-cli) failed: "_s +
             QString::fromUtf8(compiler.readAllStandardError()));
    writeFile(root + u"/config/kcalcrc"_s, "[General]\nShowHistory=true\n");
}

// A computer's icon as its registry publishes it: PNG data under the name Computer.tiff.
QByteArray computerIcon(const QColor& color) {
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it must be filled before anything is drawn over
    // it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    // The casing, the screen inside it, the stand and the foot share the centre x = 128. The
    // casing ends at y = 176, where the stand begins, and the foot starts at 200, just above the
    // stand's end at 204, so no gap shows.
    painter.drawRoundedRect(QRectF(24, 40, 208, 136), 14, 14);
    painter.setBrush(color.darker(160));
    painter.drawRoundedRect(QRectF(36, 52, 184, 112), 8, 8);
    painter.setBrush(color);
    painter.drawRect(QRectF(112, 176, 32, 28));
    painter.drawRoundedRect(QRectF(72, 200, 112, 14), 6, 6);
    // Painting has to be finished before the image is saved.
    painter.end();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// The two flags are independent: the laptop has both a backup and a synced copy, the office
// computer only a backup.
struct OtherComputer {
    QString name;
    QString localizedName;
    Machine::State state;
    QColor color;
    bool backup;
    bool synced;
};

void generateDestination(const QString& destination, const QString& thisComputer, const QString& scenario,
                         const QString& featuredFile) {
    QDir().mkpath(destination);
    const DestinationLayout layout(destination);
    const bool ownBackup =
        !featuredFile.isEmpty() && scenario != u"empty"_s && scenario != u"full-disk-access"_s;
    if (ownBackup) {
        writePlist(layout.backupFile(thisComputer, PreferenceKind::library, featuredFile),
                   {{u"Theme"_s, u"Light"_s}});
        writePlist(layout.syncBackupFile(thisComputer, featuredFile), {{u"Theme"_s, u"Light"_s}});
    }
    if (scenario != u"three-computers"_s)
        return;
    const QList<OtherComputer> others{
        {u"laptop"_s, u"Travel Laptop"_s, Machine::State::idle, QColor(0x2F, 0x7A, 0xE5), true, true},
        {u"office"_s, u"Office Workstation"_s, Machine::State::turnedOff, QColor(0x8E, 0x44, 0xAD), true,
         false},
    };
    for (const OtherComputer& other : others) {
        writePlist(layout.computerRecord(other.name),
                   MachineController::record(Machine(other.name, other.localizedName, other.state)));
        writeFile(layout.computerIcon(other.name), computerIcon(other.color));
        if (other.backup)
            writePlist(layout.backupFile(other.name, PreferenceKind::library, featuredFile),
                       {{u"Theme"_s, u"Dark"_s}});
        if (other.synced)
            writePlist(layout.syncBackupFile(other.name, featuredFile), {{u"Theme"_s, u"Dark"_s}});
    }
}

QPalette darkPalette() {
    QPalette palette;
    const QColor window(0x2B, 0x2B, 0x2E);
    const QColor base(0x1F, 0x1F, 0x22);
    const QColor text(0xE8, 0xE8, 0xEA);
    // Disabled too, so that a disabled button keeps the dark frame; only its text is dimmed below.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, window);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, QColor(0x3A, 0x3A, 0x3E));
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Highlight, QColor(0x2F, 0x7A, 0xE5));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::PlaceholderText, QColor(0x8A, 0x8A, 0x90));
        palette.setColor(group, QPalette::ToolTipBase, window);
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::Light, QColor(0x4A, 0x4A, 0x4E));
        palette.setColor(group, QPalette::Midlight, QColor(0x3A, 0x3A, 0x3E));
        palette.setColor(group, QPalette::Mid, QColor(0x30, 0x30, 0x33));
        palette.setColor(group, QPalette::Dark, QColor(0x18, 0x18, 0x1A));
        palette.setColor(group, QPalette::Shadow, Qt::black);
    }
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x7A, 0x7A, 0x80));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x7A, 0x7A, 0x80));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x7A, 0x7A, 0x80));
    palette.setColor(QPalette::Disabled, QPalette::Window, window);
    palette.setColor(QPalette::Disabled, QPalette::Base, base);
    return palette;
}

// Types the text into the window's search field as the keyboard would.
// A key as the keyboard sends it, to whatever has the focus.
void pressKey(Qt::Key key) {
    // Looked up anew on each call, because a Tab moves the focus and the next key must go to the
    // new widget. With no focus the key is dropped.
    QWidget* target = QApplication::focusWidget();
    if (!target)
        return;
    // sendEvent delivers before it returns and does not take ownership, so the event may live on
    // the stack. postEvent would need one on the heap.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

void typeSearch(QWidget* window, const QString& text) {
    auto* field = window->findChild<SearchField*>();
    if (!field)
        fail(u"the window has no search field"_s);
    // Gives the field the focus first, as it would have for a person typing.
    field->setFocus();
    // One press and one release per character, with key code 0 and the character as the event's
    // text. "zzz" thus sends six events, and the field sees the text grow letter by letter.
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(field, &release);
    }
}

// Three versions of the application's preferences, kept an hour, a day and two days ago.
void generateHistory(const QString& dataHome, const QString& identifier) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct Kept {
        int hoursAgo;
        QString reason;
        PlistValue::Dictionary content;
    };
    const QList<Kept> versions{
        {48,
         u"applied from laptop"_s,
         {{u"Theme"_s, u"Light"_s}, {u"FontSize"_s, PlistValue::fromInteger(12)}, {u"ShowRuler"_s, true}}},
        {24,
         u"restored from office's backup"_s,
         {{u"Theme"_s, u"Sepia"_s},
          {u"FontSize"_s, PlistValue::fromInteger(14)},
          {u"Window"_s,
           PlistValue::Dictionary{{u"Sidebar"_s, true}, {u"Width"_s, PlistValue::fromInteger(900)}}}}},
        {1,
         u"undo"_s,
         {{u"Theme"_s, u"Dark"_s},
          {u"FontSize"_s, PlistValue::fromInteger(16)},
          {u"RecentFolders"_s, PlistValue::Array{u"~/Documents"_s, u"~/Projects"_s}},
          {u"Window"_s,
           PlistValue::Dictionary{{u"Sidebar"_s, false}, {u"Width"_s, PlistValue::fromInteger(1024)}}}}},
    };
    for (const Kept& kept : versions) {
        const PreferencesHistory history(PreferencesHistory::rootIn(dataHome),
                                         [&] { return now.addSecs(-3600 * qint64(kept.hoursAgo)); });
        if (!history.keep(identifier, PropertyListWriter::write(kept.content, PropertyListFormat::xml),
                          kept.reason))
            fail(u"cannot keep a version of "_s + identifier);
    }
}

// Presses what opens the dialog, as the user would.
void openHistoryDialog(DetailFeatureViewController& detail, const QString& name) {
    DetailContainerViewController& container = *detail.containerViewController();
    if (name == u"compare"_s) {
        container.historyViewController()->compareButton()->click();
    } else if (name == u"undo"_s) {
        container.historyViewController()->undoButton()->click();
    } else if (name == u"computer"_s) {
        CollectionView* cards = container.computersViewController()->collectionView();
        for (const int index : cards->indexesForVisibleItems()) {
            auto* card = qobject_cast<ComputerDetailItem*>(cards->itemAt(index));
            if (card && !card->restoreMenu()->isEmpty()) {
                card->restoreMenu()->actions().constLast()->trigger();
                return;
            }
        }
        fail(u"no card offers a restore"_s);
    } else {
        fail(u"--history-dialog is compare, undo or computer"_s);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption rootOption(u"root"_s, u"The folder to generate the home and destination in."_s,
                                        u"DIR"_s);
    const QCommandLineOption scenarioOption(u"scenario"_s, u"One of: "_s + scenarios.join(u", "_s), u"NAME"_s,
                                            u"three-computers"_s);
    const QCommandLineOption darkOption(u"dark"_s, u"Use a dark palette."_s);
    const QCommandLineOption darkLaterOption(u"dark-later"_s,
                                             u"Switch to the dark palette while the window is shown."_s);
    const QCommandLineOption keysOption(u"keys"_s,
                                        u"Press Tab N times, then Down, as a keyboard user would."_s, u"N"_s);
    const QCommandLineOption tabsOption(u"tabs"_s, u"Press Tab N times, as a keyboard user would."_s, u"N"_s);
    const QCommandLineOption searchOption(u"search"_s, u"Type TEXT into the search field."_s, u"TEXT"_s);
    const QCommandLineOption screenshotOption(u"screenshot"_s, u"Write the window to FILE (PNG) and quit."_s,
                                              u"FILE"_s);
    const QCommandLineOption alertOption(
        u"alert"_s, u"Press \"Grant access\"; the screenshot shows the alert it opens."_s);
    const QCommandLineOption historyOption(u"history"_s,
                                           u"Keep three versions of the first application in the history."_s);
    const QCommandLineOption historyDialogOption(
        u"history-dialog"_s, u"Open compare, undo or computer; the screenshot shows that dialog."_s,
        u"NAME"_s);
    const QCommandLineOption preferencesOption(u"preferences"_s,
                                               u"Open the preferences window; the screenshot shows it."_s);
    const QCommandLineOption sizeOption(u"size"_s,
                                        u"The window's size, in points (default 1000x640, 1000x900 "
                                        u"with --history)."_s,
                                        u"WxH"_s);
    const QCommandLineOption sizeLaterOption(
        u"size-later"_s, u"Resize the window to WxH while it is shown, as a user would."_s, u"WxH"_s);
    parser.addOptions({rootOption, scenarioOption, darkOption, darkLaterOption, keysOption, tabsOption,
                       searchOption, screenshotOption, alertOption, preferencesOption, historyOption,
                       historyDialogOption, sizeOption, sizeLaterOption});

    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));
    parser.parse(arguments);
    const QString scenario = parser.value(scenarioOption);
    if (!parser.isSet(rootOption) || !scenarios.contains(scenario))
        fail(u"--root DIR is needed, and --scenario is one of: "_s + scenarios.join(u", "_s));
    const QString root = QDir(parser.value(rootOption)).absolutePath();
    const QString home = root + u"/home"_s;
    const QString destination = root + u"/Cloud"_s;

    // Everything the program reads from the environment points into the generated tree, before anything reads
    // it.
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root + u"/config"_s).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (root + u"/cache"_s).toLocal8Bit());
    if (scenario == u"desktop-applications"_s) {
        // The installed entries and schemas, but nothing of the user's: no entries of their own, and the
        // compiled database below read in place of theirs.
        qputenv("XDG_DATA_HOME", (root + u"/data"_s).toLocal8Bit());
        QDir().mkpath(root + u"/run"_s);
        QFile::setPermissions(root + u"/run"_s,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", (root + u"/run"_s).toLocal8Bit());
        qunsetenv("DCONF_PROFILE");
        qunsetenv("GSETTINGS_SCHEMA_DIR");
        generateDesktopSettings(root);
    }
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    QApplication::setPalette(parser.isSet(darkOption) ? darkPalette()
                                                      : QApplication::style()->standardPalette());

    generateHome(home, scenario);
    QtDispatch dispatch;
    PlistUserDefaults defaults;
    if (!Settings(defaults).setDestination(QUrl::fromLocalFile(destination)))
        qFatal("the demo destination could not be stored");
    LinuxSystemFolders folders;
    LinuxHost host;
    const QList<DemoApplication> demoApplications = applicationsFor(scenario);
    const QString featuredFile =
        demoApplications.isEmpty() ? QString() : demoApplications.first().identifier + u".plist"_s;
    // A destination that has gone: nothing is generated there, and the program's root is built all the same.
    if (scenario != u"missing-destination"_s)
        generateDestination(destination, MachineController::machineName(host.name()), scenario, featuredFile);

    if (parser.isSet(historyOption) && !demoApplications.isEmpty())
        generateHistory(folders.userDataDirectory(), demoApplications.first().identifier);

    ShellController plainShell;
    ProtectedSystemShell protectedShell;
    ShellController& shell = scenario == u"full-disk-access"_s ? protectedShell : plainShell;
    QStringList applicationFolders;
    for (const QUrl& url : ApplicationController::applicationDirectories(folders).value_or(QList<QUrl>()))
        applicationFolders.append(url.toLocalFile());
    LinuxWorkspace workspace(applicationFolders);
    LinuxIdleTimeSource idleTimeSource;
    DBusNotificationCenter notifications;
    LauncherEntryDockTile dockTile;
    NotificationCenter notificationCenter;
    NoDirectoryChooser directoryChooser;
    LinuxPreferencesChangeMonitor preferencesChanges;
    const PlatformServices services{{.dispatch = dispatch,
                                     .defaults = defaults,
                                     .folders = folders,
                                     .host = host,
                                     .shell = shell,
                                     .workspace = workspace,
                                     .idleTimeSource = idleTimeSource,
                                     .userNotificationCenter = notifications,
                                     .dockTile = dockTile,
                                     .preferencesChangeMonitor = preferencesChanges},
                                    notificationCenter,
                                    directoryChooser};

    auto made = DependencyContainer::make(services, DependencyContainer::Publication::publishWhereThere);
    if (!made)
        fail(describe(made.error()));
    DependencyContainer& dependencies = **made;
    const CollectionViewLayoutFactory layoutFactory;
    const ViewControllerFactory viewControllerFactory(dependencies, services, layoutFactory);
    const WindowFactory windowFactory(dependencies, services, layoutFactory, viewControllerFactory);
    WindowFactory::MainWindowParts window = windowFactory.makeMainWindow();

    Coordinator coordinator(*window.listFeatureViewController, *window.detailFeatureViewController);
    const CoordinatorRouting routing(dependencies, defaults, coordinator);
    (void)dependencies.machineController().refreshOtherMachines();
    window.detailFeatureViewController->setMachines(dependencies.machineController().otherMachines());
    if (const auto directories = ApplicationController::applicationDirectories(folders))
        dependencies.applicationController().load(*directories);

    MainWindow* mainWindow = window.windowController->window();
    // The History row takes the room the computers row would have: the window grows so that both show.
    const auto sizeOf = [&parser](const QCommandLineOption& option) {
        const QStringList sides = parser.value(option).split(u'x');
        if (sides.size() != 2 || sides.first().toInt() <= 0 || sides.last().toInt() <= 0)
            fail(u"--"_s + option.names().first() + u" is WxH, such as 1000x900"_s);
        return QSize(sides.first().toInt(), sides.last().toInt());
    };
    mainWindow->resize(parser.isSet(sizeOption) ? sizeOf(sizeOption)
                                                : QSize(1000, parser.isSet(historyOption) ? 900 : 640));
    window.windowController->showWindow();
    std::printf("destination %s\ncomputer %s\n", qPrintable(destination),
                qPrintable(dependencies.machineController().machine().name()));
    std::fflush(stdout);

    // Once the first catalogue is shown: the search, then the picture after the icons have arrived.
    auto* settle = new QTimer(&application);
    settle->setInterval(50);
    QObject::connect(settle, &QTimer::timeout, &application, [&, settle] {
        if (coordinator.catalogues() == 0)
            return;
        settle->stop();
        if (parser.isSet(searchOption) || scenario == u"no-result"_s)
            typeSearch(mainWindow, parser.isSet(searchOption) ? parser.value(searchOption) : u"zzz"_s);
        if (parser.isSet(sizeLaterOption))
            QTimer::singleShot(200, &application, [&] { mainWindow->resize(sizeOf(sizeLaterOption)); });
        if (parser.isSet(darkLaterOption))
            QTimer::singleShot(300, &application, [] { QApplication::setPalette(darkPalette()); });
        if (parser.isSet(keysOption) || parser.isSet(tabsOption)) {
            mainWindow->activateWindow();
            mainWindow->findChild<SearchField*>()->setFocus(Qt::TabFocusReason);
            const QString presses = parser.value(parser.isSet(keysOption) ? keysOption : tabsOption);
            for (int press = 0; press < presses.toInt(); ++press)
                pressKey(Qt::Key_Tab);
            if (parser.isSet(keysOption))
                pressKey(Qt::Key_Down);
            // Where the keyboard is, for a picture in which a focus ring is hard to find.
            if (QWidget* focused = QApplication::focusWidget()) {
                const auto* button = qobject_cast<QAbstractButton*>(focused);
                std::printf("focus %s \"%s\"\n", focused->metaObject()->className(),
                            qPrintable(button ? button->text() : focused->accessibleName()));
                std::fflush(stdout);
            }
        }
        if (!parser.isSet(screenshotOption))
            return;
        QTimer::singleShot(1200, &application, [&] {
            if (parser.isSet(preferencesOption)) {
                static DemoPreferences preferences(*window.listFeatureViewController);
                // A key of the user's beside the defaults, for the picture.
                if (!Settings(defaults).addExcludedKeys(u"com.example.atlas"_s, {u"RecentDocuments"_s}))
                    fail(u"the excluded key could not be stored"_s);
                auto* window = new PreferencesWindow(defaults, preferences);
                window->show();
                QTimer::singleShot(400, &application, [&, window] {
                    const bool saved = window->grab().save(parser.value(screenshotOption), "PNG");
                    application.exit(saved ? 0 : 1);
                });
                return;
            }
            if (parser.isSet(historyDialogOption)) {
                openHistoryDialog(*window.detailFeatureViewController, parser.value(historyDialogOption));
                QTimer::singleShot(600, &application, [&] {
                    QWidget* dialog = QApplication::activeModalWidget();
                    const bool saved = dialog && dialog->grab().save(parser.value(screenshotOption), "PNG");
                    application.exit(saved ? 0 : 1);
                });
                return;
            }
            if (!parser.isSet(alertOption)) {
                const bool saved = mainWindow->grab().save(parser.value(screenshotOption), "PNG");
                application.exit(saved ? 0 : 1);
                return;
            }
            // The alert runs modally from the button's click; its picture is taken once it shows.
            QTimer::singleShot(600, &application, [&] {
                QWidget* alert = QApplication::activeModalWidget();
                const bool saved = alert && alert->grab().save(parser.value(screenshotOption), "PNG");
                if (alert)
                    alert->close();
                application.exit(saved ? 0 : 1);
            });
            for (auto* button : mainWindow->findChildren<QAbstractButton*>()) {
                if (button->text() == u"Grant access"_s && button->isVisible())
                    button->click();
            }
        });
    });
    settle->start();
    return application.exec();
}
