/*
 * Builds simulated computers around one temporary folder tree and one manually advanced clock, so
 * tests can play a sync between machines step by step. The fixture makes the tree and the
 * destination first, then adds computers, whose controllers and engines borrow its tree, dispatch
 * and clock. Tests install applications, change their preference files on disk, ask for a sync or
 * report idleness, and then read back the shared Sync folder, notifications and preferences.
 * Engine calls need a live engine: after a shutdown only the catalogue and idle helpers check for
 * its absence.
 */
#include "support/SyncFixture.h"

#include "core/controllers/OperationQueue.h"
#include "core/platform/PropertyListFile.h"
#include "plist/PropertyListReader.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace quillory::test {

// Members come to life in the header's declaration order, and later ones hold on to earlier ones,
// so the engine has to stay behind everything passed to it here. The engine starts without a
// catalogue and there is no quiet period pusher yet. A registry that cannot be created makes
// value() fail, which stops the test at once.
SyncFixture::Computer::Computer(SyncFixture& fixture, const QString& hostName)
    : m_fixture(fixture), m_home(fixture.m_tree.makeDirectory(u"homes/"_s + hostName)),
      m_host(hostName, hostName), m_folders(m_home), m_defaults(m_home + u"/defaults.plist"_s),
      m_icons(m_folders, m_workspace, fixture.m_dispatch), m_notifications(m_icons, m_userNotifications),
      m_machines(std::move(
          MachineController::create({m_host, m_icons, m_workspace, m_idle, m_defaults, fixture.m_dispatch})
              .value())),
      m_preferencesController(m_home + u"/Library"_s),
      m_applicationController(m_preferencesController, m_shell, m_infoPlistController, fixture.m_dispatch,
                              nullptr),
      m_operations(std::make_unique<OperationQueue>(fixture.m_dispatch), fixture.m_dispatch),
      m_factory(m_workspace, m_shell, fixture.m_dispatch),
      m_history(PreferencesHistory::rootIn(m_folders.userDataDirectory()),
                [&fixture] { return fixture.now(); }),
      m_bases(MergeBase::rootIn(m_folders.userDataDirectory())),
      m_engine(std::make_unique<SyncController>(SyncController::Dependencies{
          fixture.syncFolder(), m_applicationController, *m_machines, m_operations, m_factory, m_shell,
          m_notifications, m_workspace, m_notificationCenter, m_dockTile, fixture.m_dispatch, &m_history,
          nullptr, &m_bases})) {}

// Reverse declaration order takes down the pusher first, then the engine, then the catalogue and
// controllers they use.
SyncFixture::Computer::~Computer() = default;

void SyncFixture::Computer::followStores(PreferencesChangeMonitor& monitor) {
    // The pusher was built on the old engine, so both go before a new one is made; references
    // taken earlier from engine() dangle afterwards. History, merge bases, queue and catalogue
    // stay, so the new engine carries on from the same state.
    shutDown();
    m_workspace.setSeesFrontmostApplication(false);
    m_engine = std::make_unique<SyncController>(SyncController::Dependencies{
        m_fixture.syncFolder(), m_applicationController, *m_machines, m_operations, m_factory, m_shell,
        m_notifications, m_workspace, m_notificationCenter, m_dockTile, m_fixture.m_dispatch, &m_history,
        nullptr, &m_bases, false});
    // The new engine gets the catalogue before the pusher is built on it and refreshed.
    m_engine->setApplications(m_catalogue);
    m_quietPeriods = std::make_unique<QuietPeriodPusher>(*m_engine, monitor, m_fixture.m_dispatch);
    m_quietPeriods->refresh();
}

QDateTime SyncFixture::now() const {
    // The virtual count is taken as milliseconds: 90000 gives 12:01:30 UTC on 2 January 2027.
    return QDateTime(QDate(2027, 1, 2), QTime(12, 0), QTimeZone::utc()).addMSecs(m_dispatch.now().count());
}

QString SyncFixture::Computer::syncFolder() const {
    return m_fixture.syncFolder() + u'/' + name();
}

PlistValue::Dictionary SyncFixture::Computer::defaultPreferences() {
    return {{u"Theme"_s, u"Light"_s}};
}

Application SyncFixture::Computer::install(const QString& identifier, const QString& bundleName,
                                           PreferenceKind kind, const PlistValue::Dictionary& preferences,
                                           BundleLayout layout) {
    const QString fileName = identifier + u".plist"_s;
    // For org.example.notes the file is Library/Preferences/org.example.notes.plist, or for any
    // other kind
    // Library/Containers/org.example.notes/Data/Library/Preferences/org.example.notes.plist, both
    // under this computer's home.
    const QString folder = kind == PreferenceKind::library ? m_home + u"/Library/Preferences"_s
                                                           : m_home + u"/Library/Containers/"_s + identifier +
                                                                 u"/Data/Library/Preferences"_s;
    QDir().mkpath(folder);
    const QString path = folder + u'/' + fileName;
    if (!PropertyListFile::write(path, preferences, PropertyListFormat::xml))
        qFatal("cannot write %s", qPrintable(path));
    // The bundle is only a path; nothing is created there. The preferences file, by contrast,
    // already exists when the engine first hears of the entry below.
    const QString bundle = m_home + u"/Applications/"_s + bundleName + u".app"_s;
    const Application application(
        QUrl::fromLocalFile(bundle),
        ApplicationPropertyList(u"1"_s, identifier, bundleName, std::nullopt,
                                bundle + u"/Contents/Info.plist"_s, u"1.0"_s, layout),
        Preferences(fileName, std::nullopt, kind, QUrl::fromLocalFile(path)), false);
    addToCatalogue(application);
    return application;
}

// Entries are appended without a check for duplicates, and lookups by identifier return the first
// match, so a second install under the same identifier stays hidden from them. After a shutdown
// the entry is still kept, and a later engine made by followStores receives it.
void SyncFixture::Computer::addToCatalogue(const Application& application) {
    m_catalogue.append(application);
    if (m_engine)
        m_engine->setApplications(m_catalogue);
    // As the launch coordinator does with every catalogue it hands over.
    if (m_quietPeriods)
        m_quietPeriods->refresh();
}

Application SyncFixture::Computer::application(const QString& identifier) const {
    for (const Application& application : m_catalogue) {
        if (application.propertyList().bundleIdentifier() == identifier)
            return application;
    }
    qFatal("%s is not in the catalogue of %s", qPrintable(identifier), qPrintable(name()));
}

QString SyncFixture::Computer::preferencesPath(const QString& identifier) const {
    return application(identifier).preferences().url().toLocalFile();
}

std::optional<PlistValue::Dictionary> SyncFixture::Computer::preferences(const QString& identifier) const {
    const auto value = PropertyListReader::readFile(preferencesPath(identifier));
    if (!value || !value->isDictionary())
        return std::nullopt;
    return value->dictionary();
}

void SyncFixture::Computer::changePreference(const QString& identifier, const QString& key,
                                             const PlistValue& value) {
    // Other keys survive because the whole dictionary is read, altered and written back; a file
    // that cannot be read is replaced by one holding just this key. The engine is not told.
    PlistValue::Dictionary contents = preferences(identifier).value_or(PlistValue::Dictionary{});
    contents[key] = value;
    if (!PropertyListFile::write(preferencesPath(identifier), contents, PropertyListFormat::xml))
        qFatal("cannot write the preferences of %s", qPrintable(identifier));
}

std::expected<void, FileSystem::Error> SyncFixture::Computer::sync(const QString& identifier) {
    return m_engine->sync(application(identifier));
}

bool SyncFixture::Computer::hasSynced(const QString& identifier) const {
    // Only the presence of the Backup file counts, not its contents, which is why markSynced can
    // fake it for a folder without a computer.
    return QFileInfo::exists(syncFolder() + u"/Backup/"_s + application(identifier).preferences().fileName());
}

void SyncFixture::Computer::becomeIdle() {
    // Well past the threshold, so the result does not hang on how the exact boundary is treated.
    reportState(MachineController::threshold + 50);
}

void SyncFixture::Computer::becomeActive() {
    reportState(0);
}

void SyncFixture::Computer::reportState(double idleSeconds) {
    // The idle time has to be set before the refresh, which derives the state from it; that same
    // state then goes to the engine. Without an engine the registry is still brought up to date.
    m_idle.m_idleTime = idleSeconds;
    const Machine::State state = m_machines->refreshState();
    if (m_engine)
        m_engine->applyPendingWhenIdle(state);
}

QStringList SyncFixture::Computer::notifications() const {
    QStringList result;
    for (const UserNotification& notification : m_userNotifications.notifications())
        result.append(notification.subtitle + u": "_s + notification.body);
    return result;
}

SyncFixture::SyncFixture(const QStringList& hostNames, const QString& destination)
    : m_destination(m_tree.makeDirectory(destination)) {
    // Computers are added in the body because their constructor already uses the tree, destination
    // and dispatch.
    for (const QString& hostName : hostNames)
        addComputer(hostName);
}

// The computers are declared last and so destroyed first, while the dispatch and the folder tree
// they refer to still exist.
SyncFixture::~SyncFixture() = default;

SyncFixture::Computer& SyncFixture::addComputer(const QString& hostName) {
    // Each computer lives on the heap, so references handed out earlier stay valid when the vector
    // grows.
    m_computers.push_back(std::make_unique<Computer>(*this, hostName));
    return *m_computers.back();
}

QString SyncFixture::syncFolder() const {
    return m_destination + u"/Sync"_s;
}

QStringList SyncFixture::pendingFilesOf(const QString& folderName) const {
    // A Pending folder that does not exist gives an empty list, the same as an empty one. System
    // entries include broken symlinks, and sorting by name keeps comparisons stable.
    return QDir(syncFolder() + u'/' + folderName + u"/Pending"_s)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString SyncFixture::pendingFile(const QString& folderName, const QString& fileName) const {
    return syncFolder() + u'/' + folderName + u"/Pending/"_s + fileName;
}

void SyncFixture::markSynced(const QString& folderName, const QString& fileName) const {
    // The tree's writer takes paths relative to its root, so the absolute Sync folder is turned
    // back into one, such as Cloud/Sync for the default destination.
    m_tree.writeXmlPlist(QDir(m_tree.root()).relativeFilePath(syncFolder()) + u'/' + folderName +
                             u"/Backup/"_s + fileName,
                         Computer::defaultPreferences());
}

void SyncFixture::leavePending(const QString& folderName, const QString& fileName,
                               const PlistValue::Dictionary& contents) const {
    m_tree.writeXmlPlist(QDir(m_tree.root()).relativeFilePath(pendingFile(folderName, fileName)), contents);
}

QString SyncFixture::theme(const QString& path) {
    const auto value = PropertyListReader::readFile(path);
    if (!value)
        return u"<unreadable>"_s;
    // A missing key and a value that is not a string give the same answer.
    const PlistValue* theme = value->value(u"Theme"_s);
    return theme && theme->isString() ? theme->string() : u"<no theme>"_s;
}

} // namespace quillory::test
