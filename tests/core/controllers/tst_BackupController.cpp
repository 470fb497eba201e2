#include "core/controllers/BackupController.h"
#include "core/controllers/IconController.h"
#include "core/controllers/MachineController.h"
#include "core/controllers/NotificationController.h"
#include "core/platform/PlistUserDefaults.h"
#include "support/FakeHost.h"
#include "support/FakeIdleTimeSource.h"
#include "support/FakeSystemFolders.h"
#include "support/FakeWorkspace.h"
#include "support/ManualDispatch.h"
#include "support/RecordingNotificationCenter.h"
#include "support/StandardOutputCapture.h"
#include "support/TemporaryTree.h"

#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

class DrivenChooser final : public DirectoryChooser {
public:
    void chooseDirectory(std::function<void(std::optional<QUrl>)> completion) override { m_completion = std::move(completion); }
    std::function<void(std::optional<QUrl>)> m_completion;
};

class RecordingDelegate final : public BackupControllerDelegate {
public:
    void didSelectDestination(BackupController&, const QUrl& url) override { m_urls.append(url); }
    QList<QUrl> m_urls;
};

// This computer ("studio") backing up into Cloud/ of a temporary tree.
class Fixture {
public:
    Fixture()
        : m_folders(m_tree.path(u"home"_s)), m_defaults(m_tree.path(u"defaults.plist"_s)),
          m_icons(m_folders, m_workspace, m_dispatch), m_notifications(m_icons, m_center),
          m_machines(std::move(MachineController::create({m_host, m_icons, m_workspace, m_idle, m_defaults, m_dispatch})
                                   .value())),
          m_backup(*m_machines, m_notifications, m_chooser) {}

    QUrl destination() const { return QUrl::fromLocalFile(m_tree.path(u"Cloud"_s)); }

    Application application(const QString& identifier, PreferenceKind kind, const QString& preferencesPath,
                            const QByteArray& contents = "prefs") {
        if (!contents.isNull())
            m_tree.writeFile(preferencesPath, contents);
        const QString path = m_tree.path(preferencesPath);
        return {QUrl::fromLocalFile(m_tree.path(identifier + u".app"_s)),
                ApplicationPropertyList(u"1"_s, identifier, identifier.toUpper(), std::nullopt,
                                        m_tree.path(identifier + u".app/Contents/Info.plist"_s), u"1"_s),
                Preferences(QFileInfo(path).fileName(), std::nullopt, kind, QUrl::fromLocalFile(path)), false};
    }

    QByteArray backupContents(const QString& relative) const {
        QFile file(m_tree.path(u"Cloud/studio/"_s + relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QStringList bodies() const {
        QStringList result;
        for (const UserNotification& notification : m_center.notifications())
            result.append(notification.subtitle + u": "_s + notification.body);
        return result;
    }

    TemporaryTree m_tree;
    FakeHost m_host{u"studio"_s, u"Studio"_s};
    FakeSystemFolders m_folders;
    FakeWorkspace m_workspace;
    FakeIdleTimeSource m_idle;
    PlistUserDefaults m_defaults;
    ManualDispatch m_dispatch;
    IconController m_icons;
    RecordingNotificationCenter m_center;
    NotificationController m_notifications;
    std::unique_ptr<MachineController> m_machines;
    DrivenChooser m_chooser;
    BackupController m_backup;
};

} // namespace

class tst_BackupController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void backupAllWithoutApplicationsDoesNothing() {
        Fixture fixture;
        const StandardOutputCapture output;
        QVERIFY(fixture.m_backup.backupAll(fixture.destination()).has_value());
        QVERIFY(!QFileInfo::exists(fixture.destination().toLocalFile()));
        QVERIFY(output.lines().isEmpty());
    }

    void emptyBackupStillCreatesThisComputersFolder() {
        Fixture fixture;
        const StandardOutputCapture output;
        QVERIFY(fixture.m_backup.backup({}, fixture.destination()).has_value());
        QVERIFY(QFileInfo(fixture.m_tree.path(u"Cloud/studio"_s)).isDir());
        QCOMPARE(output.lines(), QStringList{u"\"Created directory at: "_s + fixture.m_tree.path(u"Cloud/studio"_s) + u'"'});
    }

    void backupAllCopiesEachKindApartAndLogs() {
        Fixture fixture;
        const QList<Application> applications{
            fixture.application(u"a"_s, PreferenceKind::library, u"home/Library/Preferences/same.plist"_s, "library copy"),
            fixture.application(u"b"_s, PreferenceKind::container, u"home/Library/Containers/b/same.plist"_s, "container copy"),
            Application(QUrl::fromLocalFile(u"/x.app"_s),
                        ApplicationPropertyList(u"1"_s, u"c"_s, u"C"_s, std::nullopt, u"/x.app/Contents/Info.plist"_s, u"1"_s),
                        Preferences(u"c.plist"_s, std::nullopt, PreferenceKind::library, QUrl(u"https://example.com/c.plist"_s)),
                        false)};
        fixture.m_backup.setApplications(applications);
        const StandardOutputCapture output;
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(fixture.m_backup.backupAll(fixture.destination()).has_value());
        QCOMPARE(fixture.backupContents(u"Library/Preferences/same.plist"_s), QByteArray("library copy"));
        QCOMPARE(fixture.backupContents(u"Container/Preferences/same.plist"_s), QByteArray("container copy"));
        // The non-file URL is skipped without a message or notification.
        QCOMPARE(fixture.bodies(), (QStringList{u"A: Backup complete"_s, u"B: Backup complete"_s}));
        const QStringList lines = output.lines();
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.last(), u"\"Backing up to destination: "_s + fixture.destination().toLocalFile() + u'"');
        QVERIFY(lines.first().startsWith(u"\"Created directory at: "_s));

        const auto date = fixture.m_backup.backupDate(applications[0], fixture.m_machines->machine(), fixture.destination());
        QVERIFY(date.has_value());
        QVERIFY(*date >= before);
        QCOMPARE(fixture.m_backup.backupDate(applications[0], Machine(u"laptop"_s, u"L"_s, Machine::State::idle),
                                             fixture.destination()),
                 std::nullopt);
    }

    void secondBackupReplacesTheFirstAndRedatesIt() {
        Fixture fixture;
        const Application application =
            fixture.application(u"a"_s, PreferenceKind::library, u"home/Library/Preferences/a.plist"_s, "first");
        QVERIFY(fixture.m_backup.backup({application}, fixture.destination()).has_value());
        const QString backup = fixture.m_tree.path(u"Cloud/studio/Library/Preferences/a.plist"_s);
        QFile file(backup);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
        file.close();
        fixture.m_tree.writeFile(u"home/Library/Preferences/a.plist"_s, "second");
        QVERIFY(fixture.m_backup.backup({application}, fixture.destination()).has_value());
        QCOMPARE(fixture.backupContents(u"Library/Preferences/a.plist"_s), QByteArray("second"));
        QVERIFY(QFileInfo(backup).lastModified() > QDateTime::currentDateTime().addSecs(-60));
        // No temporary files are left next to it.
        QCOMPARE(QDir(QFileInfo(backup).path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"a.plist"_s});
    }

    void linkedPreferencesAreBackedUpAsTheirTarget() {
        Fixture fixture;
        fixture.m_tree.writeFile(u"home/Elsewhere/real.plist"_s, "target contents");
        fixture.m_tree.makeSymlink(u"home/Library/Preferences/a.plist"_s, fixture.m_tree.path(u"home/Elsewhere/real.plist"_s));
        const Application application =
            fixture.application(u"a"_s, PreferenceKind::library, u"home/Library/Preferences/a.plist"_s, QByteArray());
        QVERIFY(fixture.m_backup.backup({application}, fixture.destination()).has_value());
        const QString backup = fixture.m_tree.path(u"Cloud/studio/Library/Preferences/real.plist"_s);
        QVERIFY(!QFileInfo(backup).isSymLink());
        QCOMPARE(fixture.backupContents(u"Library/Preferences/real.plist"_s), QByteArray("target contents"));
        QVERIFY(fixture.m_backup.backupDate(application, fixture.m_machines->machine(), fixture.destination()).has_value());
    }

    void aFailedCopyIsLoggedAndKeepsThePreviousBackup() {
        Fixture fixture;
        const Application kept =
            fixture.application(u"a"_s, PreferenceKind::library, u"home/Library/Preferences/a.plist"_s, "old backup");
        const Application blocked =
            fixture.application(u"b"_s, PreferenceKind::container, u"home/Library/Containers/b/b.plist"_s, "b");
        const Application fine =
            fixture.application(u"c"_s, PreferenceKind::library, u"home/Library/Preferences/c.plist"_s, "c");
        QVERIFY(fixture.m_backup.backup({kept}, fixture.destination()).has_value());
        QFile::remove(fixture.m_tree.path(u"home/Library/Preferences/a.plist"_s)); // the source is gone
        // A plain file where the container backups go counts as the folder; copying into it fails.
        fixture.m_tree.writeFile(u"Cloud/studio/Container/Preferences"_s, "not a folder");

        const StandardOutputCapture output;
        QVERIFY(fixture.m_backup.backup({kept, blocked, fine}, fixture.destination()).has_value());
        QCOMPARE(fixture.backupContents(u"Library/Preferences/a.plist"_s), QByteArray("old backup"));
        QCOMPARE(fixture.backupContents(u"Library/Preferences/c.plist"_s), QByteArray("c"));
        QCOMPARE(output.lines().size(), 2); // one error line per failed application
        QCOMPARE(fixture.bodies(), (QStringList{u"A: Backup complete"_s, u"C: Backup complete"_s}));
    }

    void aFolderThatCannotBeMadeEndsTheBackup() {
        Fixture fixture;
        fixture.m_tree.writeFile(u"Cloud"_s, "a file where the destination should be");
        const Application application =
            fixture.application(u"a"_s, PreferenceKind::library, u"home/Library/Preferences/a.plist"_s);
        fixture.m_backup.setApplications({application});
        const auto result = fixture.m_backup.backupAll(fixture.destination());
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().kind, BackupError::Kind::unableToCreateBackupFolder);
        QVERIFY(!result.error().underlying.description.isEmpty());
        QVERIFY(fixture.bodies().isEmpty());
    }

    void chooseDestination() {
        Fixture fixture;
        RecordingDelegate delegate;
        fixture.m_backup.setDelegate(&delegate);
        fixture.m_backup.chooseDestination();
        fixture.m_chooser.m_completion(std::nullopt); // cancelled
        QVERIFY(delegate.m_urls.isEmpty());
        fixture.m_backup.chooseDestination();
        fixture.m_chooser.m_completion(fixture.destination());
        QCOMPARE(delegate.m_urls, QList<QUrl>{fixture.destination()});
    }
};

QTEST_GUILESS_MAIN(tst_BackupController)
#include "tst_BackupController.moc"
