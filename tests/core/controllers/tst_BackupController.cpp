#include "core/controllers/BackupController.h"
#include "core/controllers/IconController.h"
#include "core/controllers/MachineController.h"
#include "core/controllers/NotificationController.h"
#include "core/platform/Log.h"
#include "core/platform/PlistUserDefaults.h"
#include "support/FakeHost.h"
#include "support/FakeIdleTimeSource.h"
#include "support/FakeSystemFolders.h"
#include "support/FakeWorkspace.h"
#include "support/ManualDispatch.h"
#include "support/RecordingNotificationCenter.h"
#include "support/StandardOutputCapture.h"
#include "support/TemporaryTree.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTest>
#include <algorithm>
#include <sys/stat.h>
#include <tuple>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

// Keeps the completion and returns at once without an answer, so a test can play the user
// afterwards by calling m_completion with a URL, or with std::nullopt for a cancelled dialog. A
// second request overwrites the first completion, so answer one request before making the next.
class DrivenChooser final : public DirectoryChooser {
public:
    void chooseDirectory(std::function<void(std::optional<QUrl>)> completion) override {
        m_completion = std::move(completion);
    }
    std::function<void(std::optional<QUrl>)> m_completion;
};

// Collects the chosen URLs in order, so a test sees both that nothing was reported and that a
// choice was reported exactly once.
class RecordingDelegate final : public BackupControllerDelegate {
public:
    void didSelectDestination(BackupController&, const QUrl& url) override { m_urls.append(url); }
    QList<QUrl> m_urls;
};

// This computer ("studio") backing up into Cloud/ of a temporary tree.
class Fixture {
public:
    // The initialisers lean on the declaration order of the members below: the tree must exist
    // before paths in it are handed out, and m_machines must hold its controller before m_backup
    // dereferences it. The result of create() is unwrapped with value(), so a fixture without a
    // machine controller never gets as far as a test.
    Fixture()
        : m_folders(m_tree.path(u"home"_s)), m_defaults(m_tree.path(u"defaults.plist"_s)),
          m_icons(m_folders, m_workspace, m_dispatch), m_notifications(m_icons, m_center),
          m_machines(std::move(
              MachineController::create({m_host, m_icons, m_workspace, m_idle, m_defaults, m_dispatch})
                  .value())),
          m_backup(*m_machines, m_notifications, m_chooser) {
        // The controller refuses a destination that does not exist, so the folder has to be there
        // before any backup runs.
        m_tree.makeDirectory(u"Cloud"_s);
    }

    QUrl destination() const { return QUrl::fromLocalFile(m_tree.path(u"Cloud"_s)); }

    // Describes an application and, unless told otherwise, writes its preferences file. A null
    // QByteArray writes nothing, which is how tests get a missing source or leave an existing
    // symbolic link untouched; an empty but non-null array would still write an empty file. The
    // display name is the identifier in upper case, so "a" shows up as "A" in notifications.
    Application application(const QString& identifier, PreferenceKind kind, const QString& preferencesPath,
                            const QByteArray& contents = "prefs") {
        if (!contents.isNull())
            m_tree.writeFile(preferencesPath, contents);
        const QString path = m_tree.path(preferencesPath);
        return {QUrl::fromLocalFile(m_tree.path(identifier + u".app"_s)),
                ApplicationPropertyList(u"1"_s, identifier, identifier.toUpper(), std::nullopt,
                                        m_tree.path(identifier + u".app/Contents/Info.plist"_s), u"1"_s),
                Preferences(QFileInfo(path).fileName(), std::nullopt, kind, QUrl::fromLocalFile(path)),
                false};
    }

    // Reads a file from this computer's backup folder. The "<missing>" marker keeps a file that
    // cannot be opened distinguishable from an empty one when a comparison fails.
    QByteArray backupContents(const QString& relative) const {
        QFile file(m_tree.path(u"Cloud/studio/"_s + relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Flattens each recorded notification to "subtitle: body", for example "A: Backup complete",
    // in the order the centre holds them. Comparing the whole list therefore also catches an extra
    // notification.
    QStringList bodies() const {
        QStringList result;
        for (const UserNotification& notification : m_center.notifications())
            result.append(notification.subtitle + u": "_s + notification.body);
        return result;
    }

    // Members are constructed in this order and destroyed in reverse. The tree comes first and so
    // outlives everything that was given a path in it, and m_backup comes last because it refers
    // to the machines, the notifications and the chooser. Reordering these lines changes what the
    // constructor may use.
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

// Every file below a folder with its bytes and modification date, links listed as links: a write, a new file
// or a new date anywhere in it shows.
QStringList snapshot(const QString& root) {
    QStringList result;
    // Without FollowSymlinks the iterator lists a link but does not descend into it, so the
    // snapshot stays within the given root. Hidden and System also bring in dot files and broken
    // links, which would otherwise go unnoticed.
    QDirIterator files(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo info(files.next());
        QString line = info.filePath() + u' ' + info.lastModified().toString(Qt::ISODateWithMs);
        // Links have to be tested first, because isFile() looks through a link at its target and
        // would record the target's bytes instead.
        if (info.isSymLink()) {
            line += u" -> "_s + info.symLinkTarget();
        } else if (info.isFile()) {
            QFile file(info.filePath());
            // Hex keeps arbitrary bytes, line breaks included, on one printable line, so a failed
            // comparison stays readable.
            line +=
                u' ' + QString::fromLatin1((file.open(QIODevice::ReadOnly) ? file.readAll() : "?").toHex());
        }
        result.append(line);
    }
    // The iterator promises no order, so two snapshots of the same folder are comparable only once
    // sorted.
    result.sort();
    return result;
}

// Reduces a report to the bundle identifiers of its failures. Their order is kept, so a comparison
// also fixes the order in which failures are reported.
QStringList identifiers(const BackupReport& report) {
    QStringList result;
    for (const BackupReport::Failure& failure : report.failures)
        result.append(failure.application.propertyList().bundleIdentifier());
    return result;
}

// Gives a file a chosen date so that later redating, or its absence, can be seen. Qt needs the
// file open to set its time, and ReadWrite does not truncate, so the contents survive. A date that
// could not be set would make the calling test meaningless, hence the abort.
void setModificationDate(const QString& path, const QDateTime& date) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(date, QFileDevice::FileModificationTime))
        qFatal("cannot date %s", qPrintable(path));
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data, where there is one. Every test builds its own Fixture and so its own tree, which
// keeps tests independent of each other and of their order.
class tst_BackupController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void backupAllWithoutApplicationsDoesNothing() {
        Fixture fixture;
        const StandardOutputCapture output;
        // With no applications set, backupAll() succeeds without creating the machine folder or
        // logging a line. backup() with an empty list behaves differently, as the next test shows.
        QVERIFY(fixture.m_backup.backupAll(fixture.destination()).has_value());
        QVERIFY(QDir(fixture.destination().toLocalFile()).isEmpty());
        QVERIFY(output.lines().isEmpty());
    }

    void emptyBackupStillCreatesThisComputersFolder() {
        Fixture fixture;
        const StandardOutputCapture output;
        QVERIFY(fixture.m_backup.backup({}, fixture.destination()).has_value());
        QVERIFY(QFileInfo(fixture.m_tree.path(u"Cloud/studio"_s)).isDir());
        // The logged line carries its own double quotes, so the expected text has to include them.
        // Comparing the whole list shows that only the machine folder was made, not the folders of
        // the two kinds.
        QCOMPARE(output.lines(),
                 QStringList{u"\"Created directory at: "_s + fixture.m_tree.path(u"Cloud/studio"_s) + u'"'});
    }

    void backupAllCopiesEachKindApartAndLogs() {
        Fixture fixture;
        // The first two files share the name same.plist, so they would overwrite each other if
        // both kinds went into one folder. The third application has an https URL for its
        // preferences, which gives the controller nothing on disk to copy.
        const QList<Application> applications{
            fixture.application(u"a"_s, PreferenceKind::library, u"home/Library/Preferences/same.plist"_s,
                                "library copy"),
            fixture.application(u"b"_s, PreferenceKind::container, u"home/Library/Containers/b/same.plist"_s,
                                "container copy"),
            Application(QUrl::fromLocalFile(u"/x.app"_s),
                        ApplicationPropertyList(u"1"_s, u"c"_s, u"C"_s, std::nullopt,
                                                u"/x.app/Contents/Info.plist"_s, u"1"_s),
                        Preferences(u"c.plist"_s, std::nullopt, PreferenceKind::library,
                                    QUrl(u"https://example.com/c.plist"_s)),
                        false)};
        fixture.m_backup.setApplications(applications);
        const StandardOutputCapture output;
        // The second of slack allows for a file system that stores dates more coarsely than the
        // clock reports them; without it a fresh copy could appear older than the start of the
        // test.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(fixture.m_backup.backupAll(fixture.destination()).has_value());
        QCOMPARE(fixture.backupContents(u"Library/Preferences/same.plist"_s), QByteArray("library copy"));
        QCOMPARE(fixture.backupContents(u"Container/Preferences/same.plist"_s), QByteArray("container copy"));
        // The non-file URL is skipped without a message or notification; the two are told in one.
        QCOMPARE(fixture.bodies(), (QStringList{u"Quillory: Backup complete for 2 applications"_s}));
        const QStringList lines = output.lines();
        // This computer's folder and the two kinds' folders, then the destination.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.last(),
                 u"\"Backing up to destination: "_s + fixture.destination().toLocalFile() + u'"');
        QVERIFY(lines.first().startsWith(u"\"Created directory at: "_s));

        // The date is looked up per machine: the copy just made counts for this computer, while
        // "laptop", which has no folder in the destination, yields no date for the same
        // application.
        const auto date = fixture.m_backup.backupDate(applications[0], fixture.m_machines->machine(),
                                                      fixture.destination());
        QVERIFY(date.has_value());
        QVERIFY(*date >= before);
        QCOMPARE(fixture.m_backup.backupDate(applications[0],
                                             Machine(u"laptop"_s, u"L"_s, Machine::State::idle),
                                             fixture.destination()),
                 std::nullopt);
    }

    // One notification per backup, however many applications it took: one application is told with its own
    // name and icon, several in one summary of the program's own, which the next such summary replaces.
    void aBackupNotifiesOnce_data() {
        // "good" applications have a preferences file and "failing" ones do not; "bodies" is the
        // complete list of notifications expected from one backupAll() call.
        QTest::addColumn<int>("good");
        QTest::addColumn<int>("failing");
        QTest::addColumn<QStringList>("bodies");
        QTest::addRow("one") << 1 << 0 << QStringList{u"A0: Backup complete"_s};
        // The wording follows the number of successes, not the number of applications tried. One
        // success gets the application's own notification even though another failed, and that
        // text does not mention the failure.
        QTest::addRow("one, and one that fails") << 1 << 1 << QStringList{u"A0: Backup complete"_s};
        QTest::addRow("fifty") << 50 << 0 << QStringList{u"Quillory: Backup complete for 50 applications"_s};
        QTest::addRow("two, and two that fail")
            << 2 << 2
            << QStringList{u"Quillory: Backup complete for 2 applications; 2 could not be backed up"_s};
        // With nothing copied there is no notification at all; the failures are seen only in the
        // returned report.
        QTest::addRow("only failures") << 0 << 2 << QStringList{};
    }
    void aBackupNotifiesOnce() {
        QFETCH(int, good);
        QFETCH(int, failing);
        QFETCH(QStringList, bodies);
        Fixture fixture;
        QList<Application> applications;
        // The good applications come first. With good = 2 and failing = 2, a0 and a1 get a file,
        // while a2 and a3 receive a null QByteArray and so have none.
        for (int index = 0; index < good + failing; ++index) {
            const QString identifier = u"a"_s + QString::number(index);
            // A preferences file that is not there cannot be copied.
            applications.append(fixture.application(identifier, PreferenceKind::library,
                                                    u"home/Library/Preferences/"_s + identifier + u".plist"_s,
                                                    index < good ? QByteArray("prefs") : QByteArray()));
        }
        fixture.m_backup.setApplications(applications);
        const auto done = fixture.m_backup.backupAll(fixture.destination());
        // Even when every application fails, the call returns a report rather than an error: a
        // copy that fails does not end the backup.
        QVERIFY(done.has_value());
        QCOMPARE(done->failures.size(), failing);
        QCOMPARE(fixture.bodies(), bodies);
        // Only a summary has the fixed identifier, which is what lets a later one take its place,
        // and it carries no attachment. A single application's notification is not checked here.
        if (good > 1) {
            QCOMPARE(fixture.m_center.notifications().first().identifier, u"com.quillory.Quillory.backup"_s);
            QVERIFY(!fixture.m_center.notifications().first().attachment);
        }
    }

    void secondBackupReplacesTheFirstAndRedatesIt() {
        Fixture fixture;
        const Application application = fixture.application(u"a"_s, PreferenceKind::library,
                                                            u"home/Library/Preferences/a.plist"_s, "first");
        QVERIFY(fixture.m_backup.backup({application}, fixture.destination()).has_value());
        const QString backup = fixture.m_tree.path(u"Cloud/studio/Library/Preferences/a.plist"_s);
        // Moving the first backup three days back makes the later date check meaningful; two
        // backups made moments apart would otherwise both look recent.
        QFile file(backup);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(
            file.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
        file.close();
        // The contents must differ from the first run, because an unchanged file takes another
        // path, in which the existing backup is only dated again.
        fixture.m_tree.writeFile(u"home/Library/Preferences/a.plist"_s, "second");
        QVERIFY(fixture.m_backup.backup({application}, fixture.destination()).has_value());
        QCOMPARE(fixture.backupContents(u"Library/Preferences/a.plist"_s), QByteArray("second"));
        QVERIFY(QFileInfo(backup).lastModified() > QDateTime::currentDateTime().addSecs(-60));
        // No temporary files are left next to it.
        QCOMPARE(QDir(QFileInfo(backup).path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"a.plist"_s});
    }

    // Backing up preferences that did not change since the last backup keeps that backup's file, dated now:
    // no new file for the cloud service to carry.
    void anUnchangedBackupIsDatedAgainInPlace() {
        Fixture fixture;
        const Application application = fixture.application(u"a"_s, PreferenceKind::library,
                                                            u"home/Library/Preferences/a.plist"_s, "same");
        QVERIFY(fixture.m_backup.backup({application}, fixture.destination()).has_value());
        const QString backup = fixture.m_tree.path(u"Cloud/studio/Library/Preferences/a.plist"_s);
        // Without this the date check below would pass even if the second backup touched nothing,
        // since the first copy is only moments old.
        setModificationDate(backup, QDateTime::currentDateTime().addDays(-3));
        const QFileInfo first(backup);
        // The inode number tells a file updated in place from a new one moved to the same path: a
        // replacement made beside the old file has a different number although name and bytes
        // agree. A failed stat gives 0.
        const auto inode = [](const QString& path) {
            struct stat status {};
            return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : ino_t(0);
        };
        const ino_t firstInode = inode(backup);

        const StandardOutputCapture output;
        const auto result = fixture.m_backup.backup({application}, fixture.destination());
        QVERIFY(result.has_value());
        QVERIFY(result->failures.isEmpty());
        QCOMPARE(fixture.backupContents(u"Library/Preferences/a.plist"_s), QByteArray("same"));
        QCOMPARE(inode(backup), firstInode);
        QVERIFY(QFileInfo(backup).lastModified() > QDateTime::currentDateTime().addSecs(-60));
        QCOMPARE(
            fixture.m_backup.backupDate(application, fixture.m_machines->machine(), fixture.destination()),
            QFileInfo(backup).lastModified());
        // Both runs notify, so an unchanged file still counts as backed up for the user.
        QCOMPARE(fixture.bodies(), (QStringList{u"A: Backup complete"_s, u"A: Backup complete"_s}));
        // The capture began after the first run had made the folders, so a second run with nothing
        // to create has nothing to log.
        QVERIFY(output.lines().isEmpty());
    }

    void linkedPreferencesAreBackedUpAsTheirTarget() {
        Fixture fixture;
        // The target lies outside Library/Preferences and has another name, which shows which of
        // the two names the backup takes.
        fixture.m_tree.writeFile(u"home/Elsewhere/real.plist"_s, "target contents");
        fixture.m_tree.makeSymlink(u"home/Library/Preferences/a.plist"_s,
                                   fixture.m_tree.path(u"home/Elsewhere/real.plist"_s));
        // The null contents matter: writing through application() here would put bytes at the
        // link's path, where this test needs the link as it was made.
        const Application application = fixture.application(
            u"a"_s, PreferenceKind::library, u"home/Library/Preferences/a.plist"_s, QByteArray());
        QVERIFY(fixture.m_backup.backup({application}, fixture.destination()).has_value());
        // The copy is a plain file named after the target, real.plist, not after the link,
        // a.plist. Looking up the date must resolve the link in the same way, otherwise it would
        // search for a.plist and find nothing.
        const QString backup = fixture.m_tree.path(u"Cloud/studio/Library/Preferences/real.plist"_s);
        QVERIFY(!QFileInfo(backup).isSymLink());
        QCOMPARE(fixture.backupContents(u"Library/Preferences/real.plist"_s), QByteArray("target contents"));
        QVERIFY(fixture.m_backup.backupDate(application, fixture.m_machines->machine(), fixture.destination())
                    .has_value());
    }

    void aFailedCopyIsLoggedAndKeepsThePreviousBackup() {
        Fixture fixture;
        // Three applications take three courses in one run: "a" has an earlier backup but loses
        // its source, "b" meets a file where its folder belongs, and "c" is sound. Putting the
        // sound one last shows that the failures before it do not stop the loop.
        const Application kept = fixture.application(u"a"_s, PreferenceKind::library,
                                                     u"home/Library/Preferences/a.plist"_s, "old backup");
        const Application blocked = fixture.application(u"b"_s, PreferenceKind::container,
                                                        u"home/Library/Containers/b/b.plist"_s, "b");
        const Application fine =
            fixture.application(u"c"_s, PreferenceKind::library, u"home/Library/Preferences/c.plist"_s, "c");
        QVERIFY(fixture.m_backup.backup({kept}, fixture.destination()).has_value());
        QFile::remove(fixture.m_tree.path(u"home/Library/Preferences/a.plist"_s)); // the source is gone
        // A plain file where the container backups go counts as the folder; copying into it fails.
        fixture.m_tree.writeFile(u"Cloud/studio/Container/Preferences"_s, "not a folder");

        const StandardOutputCapture output;
        // Two of the three copies fail, yet the result still has a value; the failures are carried
        // inside the report.
        const auto result = fixture.m_backup.backup({kept, blocked, fine}, fixture.destination());
        QVERIFY(result.has_value());
        QCOMPARE(fixture.backupContents(u"Library/Preferences/a.plist"_s), QByteArray("old backup"));
        QCOMPARE(fixture.backupContents(u"Library/Preferences/c.plist"_s), QByteArray("c"));
        QCOMPARE(fixture.backupContents(u"Container/Preferences"_s), QByteArray("not a folder"));
        // The caller learns which failed and why; each reason is also logged.
        QCOMPARE(identifiers(*result), (QStringList{u"a"_s, u"b"_s}));
        // The log holds the quoted debug form of a message, so the reason must be converted the
        // same way before it is searched for.
        for (const BackupReport::Failure& failure : result->failures)
            QVERIFY2(output.lines().contains(Log::debugForm(failure.reason)), qPrintable(failure.reason));
        // "A" comes from the first backup, made before the source was removed. The second run adds
        // only "C", in the single-application form, because just one of its three copies
        // succeeded.
        QCOMPARE(fixture.bodies(), (QStringList{u"A: Backup complete"_s, u"C: Backup complete"_s}));
    }

    // Links that another computer or the cloud service planted at this computer's backup folders, or at a
    // backup itself: nothing is written through them, and the applications behind them are named as failed.
    void plantedLinksAreRefused_data() {
        // Each row plants one link at a different depth. "failed" names the applications whose
        // backup path passes through it: the machine folder affects both kinds, Library only "a",
        // Container/Preferences only "b".
        QTest::addColumn<QString>("link");   // below Cloud
        QTest::addColumn<QString>("target"); // below Outside
        QTest::addColumn<QStringList>("failed");
        QTest::addRow("machine folder") << u"studio"_s << u"machine"_s << QStringList{u"a"_s, u"b"_s};
        QTest::addRow("Library") << u"studio/Library"_s << u"machine/Library"_s << QStringList{u"a"_s};
        QTest::addRow("Library/Preferences")
            << u"studio/Library/Preferences"_s << u"machine/Library/Preferences"_s << QStringList{u"a"_s};
        QTest::addRow("Container/Preferences")
            << u"studio/Container/Preferences"_s << u"machine/Container/Preferences"_s << QStringList{u"b"_s};
        QTest::addRow("backup file") << u"studio/Library/Preferences/a.plist"_s
                                     << u"machine/Library/Preferences/a.plist"_s << QStringList{u"a"_s};
    }
    void plantedLinksAreRefused() {
        QFETCH(QString, link);
        QFETCH(QString, target);
        QFETCH(QStringList, failed);
        Fixture fixture;
        // Outside the destination, laid out the way a followed link would write into it.
        fixture.m_tree.writeFile(u"Outside/machine/Library/Preferences/a.plist"_s, "the user's own a");
        // These files sit exactly where a followed link would lead, with contents unlike the
        // sources "a" and "b", so a write through the link changes their bytes.
        fixture.m_tree.writeFile(u"Outside/machine/Container/Preferences/b.plist"_s, "the user's own b");
        const QString outside = fixture.m_tree.path(u"Outside"_s);
        // An old fixed date makes a mere redating show too. The snapshot records dates, so
        // touching this file without changing its bytes still breaks the comparison.
        setModificationDate(outside + u"/machine/Library/Preferences/a.plist"_s,
                            QDateTime(QDate(2001, 1, 1), {}));
        const QString planted = fixture.m_tree.makeSymlink(u"Cloud/"_s + link, outside + u'/' + target);
        // Taken after the files are written and dated but before the backup, so any difference
        // later on comes from the controller.
        const QStringList before = snapshot(outside);
        const QList<Application> applications{
            fixture.application(u"a"_s, PreferenceKind::library, u"home/Library/Preferences/a.plist"_s, "a"),
            fixture.application(u"b"_s, PreferenceKind::container, u"home/Library/Containers/b/b.plist"_s,
                                "b")};
        fixture.m_backup.setApplications(applications);

        const StandardOutputCapture output;
        const auto result = fixture.m_backup.backupAll(fixture.destination());
        QVERIFY(result.has_value());
        QCOMPARE(identifiers(*result), failed);
        QCOMPARE(snapshot(outside), before);
        // Refusing also means leaving the link in place: it is neither replaced by a real folder
        // or file nor removed.
        QVERIFY(QFileInfo(planted).isSymLink());
        const QString refusal =
            u"Refused "_s + planted + u": it is a symbolic link, which is never followed here"_s;
        // The message is searched for within the lines rather than compared as a whole, since the
        // log also holds other lines, such as those for created folders.
        QVERIFY2(
            std::ranges::any_of(output.lines(), [&](const QString& line) { return line.contains(refusal); }),
            qPrintable(output.lines().join(u'\n')));
        // One notification is expected for each application that got through. With the machine
        // folder linked that is 2 - 2 = 0; in every other row it is 2 - 1 = 1, the
        // single-application form.
        QCOMPARE(fixture.bodies().size(), applications.size() - failed.size());
        // Nor is a date read through the link.
        QCOMPARE(
            fixture.m_backup.backupDate(applications[0], fixture.m_machines->machine(), fixture.destination())
                .has_value(),
            !failed.contains(u"a"_s));
    }

    // The applications with a backup, asked once for all (the re-backup when the computer goes idle), are
    // those whose backupDate is not empty, for this computer and for another.
    void applicationsWithBackupAreThoseWithADate() {
        Fixture fixture;
        const auto app = [&](const QString& identifier, PreferenceKind kind, const QString& path) {
            return fixture.application(identifier, kind, path, identifier.toUtf8());
        };
        // The positions matter further down: the backup picks entries 0, 1 and 5, which are "a",
        // "b" and the "linked" entry appended after the link has been made.
        QList<Application> applications{
            app(u"a"_s, PreferenceKind::library, u"home/Library/Preferences/a.plist"_s),
            app(u"b"_s, PreferenceKind::container, u"home/Library/Containers/b/b.plist"_s),
            app(u"c"_s, PreferenceKind::library, u"home/Library/Preferences/c.plist"_s),
            app(u"d"_s, PreferenceKind::library, u"home/Library/Preferences/d.plist"_s),
            app(u"e"_s, PreferenceKind::container, u"home/Library/Containers/e/e.plist"_s),
        };
        fixture.m_tree.writeFile(u"home/Elsewhere/real.plist"_s, "real");
        fixture.m_tree.makeSymlink(u"home/Library/Preferences/linked.plist"_s,
                                   fixture.m_tree.path(u"home/Elsewhere/real.plist"_s));
        applications.append(fixture.application(u"linked"_s, PreferenceKind::library,
                                                u"home/Library/Preferences/linked.plist"_s, QByteArray()));
        // This computer gets backups of "a", "b" and "linked" only, which leaves "c", "d" and "e"
        // as applications that must not be found for it.
        QVERIFY(fixture.m_backup
                    .backup({applications[0], applications[1], applications[5]}, fixture.destination())
                    .has_value());
        // Another computer backed up c, and d through a link planted at its backup's place.
        fixture.m_tree.writeFile(u"Cloud/laptop/Library/Preferences/c.plist"_s, "c");
        fixture.m_tree.writeFile(u"Cloud/laptop/Library/Preferences/a.plist"_s, "a");
        fixture.m_tree.writeFile(u"Outside/d.plist"_s, "d");
        fixture.m_tree.makeSymlink(u"Cloud/laptop/Library/Preferences/d.plist"_s,
                                   fixture.m_tree.path(u"Outside/d.plist"_s));
        // And its container backups are a link.
        fixture.m_tree.makeDirectory(u"Outside/Container"_s);
        fixture.m_tree.writeFile(u"Outside/Container/Preferences/e.plist"_s, "e");
        fixture.m_tree.makeSymlink(u"Cloud/laptop/Container"_s, fixture.m_tree.path(u"Outside/Container"_s));
        // The file a link stands for is looked for under its target's name.
        QVERIFY(QFile::remove(fixture.m_tree.path(u"home/Library/Preferences/a.plist"_s)));

        // Three machines cover a folder made by real backups, one laid out by hand with links in
        // it, and one that does not exist.
        for (const Machine& machine :
             {fixture.m_machines->machine(), Machine(u"laptop"_s, u"Laptop"_s, Machine::State::active),
              Machine(u"nobody"_s, u"Nobody"_s, Machine::State::active)}) {
            // The expected list comes from asking backupDate() for each application, so the loop
            // checks that the single and the combined lookup agree. Since both lists follow the
            // order of "applications", the combined lookup must keep that order.
            QStringList expected;
            for (const Application& application : applications) {
                if (fixture.m_backup.backupDate(application, machine, fixture.destination()))
                    expected.append(application.propertyList().bundleIdentifier());
            }
            QStringList found;
            for (const Application& application :
                 fixture.m_backup.applicationsWithBackup(applications, machine, fixture.destination()))
                found.append(application.propertyList().bundleIdentifier());
            QCOMPARE(found, expected);
        }
        // Agreement alone would also hold if both lookups found nothing, so the number for this
        // computer is fixed here: "a", "b" and "linked".
        QCOMPARE(
            fixture.m_backup
                .applicationsWithBackup(applications, fixture.m_machines->machine(), fixture.destination())
                .size(),
            3);
    }

    // The destination itself is the user's choice, and may be a link to where the cloud service keeps it.
    void aDestinationThatIsALinkIsFollowed() {
        Fixture fixture;
        // rmdir removes only an empty folder, which Cloud still is at this point. It has to go
        // first to free the name for the link.
        QVERIFY(QDir().rmdir(fixture.m_tree.path(u"Cloud"_s)));
        fixture.m_tree.makeSymlink(u"Cloud"_s, fixture.m_tree.makeDirectory(u"Service/Quillory"_s));
        const Application application =
            fixture.application(u"a"_s, PreferenceKind::library, u"home/Library/Preferences/a.plist"_s, "a");
        fixture.m_backup.setApplications({application});
        const auto result = fixture.m_backup.backupAll(fixture.destination());
        QVERIFY(result.has_value());
        QVERIFY(result->failures.isEmpty());
        // Checked at the link's target rather than through Cloud, which proves that the link was
        // followed and not replaced by a folder of the same name.
        QVERIFY(QFileInfo(fixture.m_tree.path(u"Service/Quillory/studio/Library/Preferences/a.plist"_s))
                    .isFile());
        QVERIFY(
            fixture.m_backup.backupDate(application, fixture.m_machines->machine(), fixture.destination()));
    }

    // The date every "Last backup" shows is the time the copy was made, whatever the source's own date.
    void aBackupIsDatedWithTheTimeOfTheBackup() {
        Fixture fixture;
        const Application application = fixture.application(u"a"_s, PreferenceKind::library,
                                                            u"home/Library/Preferences/a.plist"_s, "prefs");
        // A copy that preserved the source's date would show 2001 and fail the check below.
        setModificationDate(fixture.m_tree.path(u"home/Library/Preferences/a.plist"_s),
                            QDateTime(QDate(2001, 3, 24), QTime(12, 0)));
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(fixture.m_backup.backup({application}, fixture.destination()).has_value());
        const QDateTime written =
            QFileInfo(fixture.m_tree.path(u"Cloud/studio/Library/Preferences/a.plist"_s)).lastModified();
        QVERIFY2(written >= before, qPrintable(written.toString(Qt::ISODate)));
        // The date reported is the modification date of the copy itself, so anything that touches
        // the backup file also changes what is shown as the last backup.
        QCOMPARE(
            fixture.m_backup.backupDate(application, fixture.m_machines->machine(), fixture.destination()),
            written);
    }

    // Our own temporary files that an interrupted backup left in this computer's folders go at the next
    // backup once they are an hour old; anything else, and every other computer's folder, stays.
    void staleTemporariesAreRemovedAtTheNextBackup() {
        Fixture fixture;
        // The two ages lie on either side of the one-hour limit: two hours is old enough to be
        // removed, ten minutes could still belong to a backup in progress.
        const QDateTime stale = QDateTime::currentDateTime().addSecs(-2 * 3600);
        const QDateTime recent = QDateTime::currentDateTime().addSecs(-10 * 60);
        // The last field says whether the file survives. Removal needs a leading dot, ".quillory-"
        // followed by at least one character, sufficient age, and a place in this computer's
        // folders. Each surviving row misses one of these: it is too recent, has another name,
        // lacks the ending after the hyphen, lacks the dot, or lies under laptop.
        const QList<std::tuple<QString, QDateTime, bool>> files{
            {u"Cloud/studio/.Computer.tiff.quillory-1x2y3z"_s, stale, false},
            {u"Cloud/studio/Library/Preferences/.a.plist.quillory-abc123"_s, stale, false},
            {u"Cloud/studio/Container/Preferences/.b.plist.quillory-zz9"_s, stale, false},
            {u"Cloud/studio/Library/Preferences/.c.plist.quillory-def456"_s, recent, true},
            {u"Cloud/studio/Library/Preferences/.DS_Store"_s, stale, true},
            {u"Cloud/studio/Library/Preferences/.a.plist.quillory-"_s, stale, true},
            {u"Cloud/studio/Library/Preferences/a.plist.quillory-abc123"_s, stale, true},
            {u"Cloud/laptop/Library/Preferences/.a.plist.quillory-abc123"_s, stale, true},
        };
        for (const auto& [path, date, _] : files) {
            fixture.m_tree.writeFile(path, "partial");
            // Dating comes after writing, because writing sets the modification date to the
            // present.
            setModificationDate(fixture.m_tree.path(path), date);
        }
        // An empty list is enough: the cleanup belongs to the backup run, not to the copying of a
        // particular application, and it reaches the folders of both kinds.
        QVERIFY(fixture.m_backup.backup({}, fixture.destination()).has_value());
        for (const auto& [path, _, kept] : files)
            QVERIFY2(QFileInfo::exists(fixture.m_tree.path(path)) == kept, qPrintable(path));
    }

    // The destination is never made: a folder that has gone (a drive not mounted, a folder renamed) would
    // take a second, local copy. Both backups refuse it with a reason that names it, and write nothing.
    void aMissingDestinationIsRefused_data() {
        // "all" chooses between the two entry points, which must refuse alike. The destinations
        // cover a folder that is absent, a plain file in its place, and a path that runs through a
        // plain file.
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("destination");
        QTest::addRow("back up all, gone") << true << u"Drive/Cloud"_s;
        QTest::addRow("back up one, gone") << false << u"Drive/Cloud"_s;
        QTest::addRow("back up all, a file in its place") << true << u"Drive/file"_s;
        QTest::addRow("back up one, below a file") << false << u"Drive/file/Cloud"_s;
    }
    void aMissingDestinationIsRefused() {
        QFETCH(bool, all);
        QFETCH(QString, destination);
        Fixture fixture;
        // This also creates Drive itself, so in the "gone" rows only the last folder is absent,
        // the very case in which creating it would be easy and wrong.
        fixture.m_tree.writeFile(u"Drive/file"_s, "a file");
        const Application application =
            fixture.application(u"a"_s, PreferenceKind::library, u"home/Library/Preferences/a.plist"_s);
        fixture.m_backup.setApplications({application});
        // The snapshot covers the parent folder, so a destination made by mistake would appear as
        // a new entry.
        const QStringList before = snapshot(fixture.m_tree.path(u"Drive"_s));
        const QUrl url = QUrl::fromLocalFile(fixture.m_tree.path(destination));
        const StandardOutputCapture output;
        const auto result =
            all ? fixture.m_backup.backupAll(url) : fixture.m_backup.backup({application}, url);
        QVERIFY(!result.has_value());
        // The kind tells this refusal apart from a folder that could not be made inside an
        // existing destination, which has a kind of its own.
        QCOMPARE(result.error().kind, BackupError::Kind::missingDestination);
        QVERIFY2(result.error().description().contains(url.toLocalFile() + u" does not exist"_s),
                 qPrintable(result.error().description()));
        QCOMPARE(snapshot(fixture.m_tree.path(u"Drive"_s)), before);
        QVERIFY(fixture.bodies().isEmpty());
        // The refusal comes before any progress is logged: not even the line naming the
        // destination appears.
        QVERIFY(output.lines().isEmpty());
    }

    void aFolderThatCannotBeMadeEndsTheBackup() {
        Fixture fixture;
        // The obstacle sits one level above the folder for the copies, so Library/Preferences
        // cannot be made and the whole backup ends with an error. A file at the last level, as in
        // aFailedCopyIsLoggedAndKeepsThePreviousBackup, instead passes for the folder and fails
        // only the applications copied into it.
        fixture.m_tree.writeFile(u"Cloud/studio/Library"_s, "a file where a folder belongs");
        const Application application =
            fixture.application(u"a"_s, PreferenceKind::library, u"home/Library/Preferences/a.plist"_s);
        fixture.m_backup.setApplications({application});
        const auto result = fixture.m_backup.backupAll(fixture.destination());
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().kind, BackupError::Kind::unableToCreateBackupFolder);
        // The error carries the underlying reason along, so a caller can say why the folder could
        // not be made. The text itself is not compared.
        QVERIFY(!result.error().underlying.description.isEmpty());
        QVERIFY(fixture.bodies().isEmpty());
    }

    void chooseDestination() {
        Fixture fixture;
        RecordingDelegate delegate;
        fixture.m_backup.setDelegate(&delegate);
        fixture.m_backup.chooseDestination();
        // Each call to chooseDestination() hands the chooser a fresh completion, so the second
        // round below does not reuse this one. A cancelled choice must not reach the delegate, and
        // it must not prevent a later one either.
        fixture.m_chooser.m_completion(std::nullopt); // cancelled
        QVERIFY(delegate.m_urls.isEmpty());
        fixture.m_backup.chooseDestination();
        fixture.m_chooser.m_completion(fixture.destination());
        QCOMPARE(delegate.m_urls, QList<QUrl>{fixture.destination()});
    }
};

// The guiless main runs the tests with a QCoreApplication, so no display is needed. The .moc file
// is included below because the Q_OBJECT class is defined in this source file rather than in a
// header.
QTEST_GUILESS_MAIN(tst_BackupController)
#include "tst_BackupController.moc"
