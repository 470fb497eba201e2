/*
 * Drives LinuxPreferencesChangeMonitor against real files and a real dconf database, and counts
 * the callbacks it makes. Each test prepares its file or key first, then observes it, makes one
 * kind of change and spins the event loop until a Counter rises. Where silence is expected, a
 * second observation on a sentinel of the same monitor shows when the notices have come through.
 * File tests get a fresh temporary tree each time, while the dconf rows share one session and its
 * database, so values written by one row are still there for the next.
 */
#include "core/platform/KConfigFileStore.h"
#include "core/platform/PropertyListFileStore.h"
#include "platform/linux/GSettingsStore.h"
#include "platform/linux/LinuxPreferencesChangeMonitor.h"
#include "support/DconfSession.h"
#include "support/TemporaryTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <functional>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

constexpr int eventWait = 10000; // ms: only how long a missing notice is waited for

// Three schemas under /org/example/: notes, its child view one level deeper, and other beside it
// as the second application. Since all three share that parent, one reset of /org/example/ reaches
// them all.
const QByteArray schema = R"(<schemalist>
  <schema id="org.example.notes" path="/org/example/notes/">
    <key name="theme" type="s"><default>'light'</default></key>
    <child name="view" schema="org.example.notes.view"/>
  </schema>
  <schema id="org.example.notes.view" path="/org/example/notes/view/">
    <key name="wrap" type="b"><default>false</default></key>
  </schema>
  <schema id="org.example.other" path="/org/example/other/">
    <key name="theme" type="s"><default>'light'</default></key>
  </schema>
</schemalist>
)";

// Truncates and rewrites the same file, so it keeps its inode and a link to it stays valid; a
// missing file is created. The QFile is closed by its destructor, so both the write and the close
// are done when the helper returns.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

// Counts the notices of one watch.
struct Counter {
    // The callback captures this, so a Counter must stay where it is for as long as an observation
    // may call it. The tests declare their counters before the observations, which are therefore
    // destroyed first.
    int count = 0;
    std::function<void()> callback() {
        return [this] { ++count; };
    }
};

} // namespace

// The platform's watches of the stores: a preferences file through inotify on its folder, whichever way it
// is written, and a GSettings path through dconf's own notices, on a session bus and dconf-service of the
// test's own. What must not be noticed is checked after a change that must be, which comes after it.
class tst_PreferencesChangeMonitor : public QObject {
    Q_OBJECT

    DconfSession m_session;
    bool m_dconf = false;

    // Status begins at -1, so a run that reports no exit status fails the check just as a non-zero
    // one does; the command's error output becomes the failure message.
    void gsettings(const QStringList& arguments) {
        int status = -1;
        QByteArray errors;
        m_session.run(u"gsettings"_s, arguments, &status, &errors);
        QVERIFY2(status == 0, errors.constData());
    }

private Q_SLOTS:
    void initTestCase() {
        QString error;
        // The order matters: the schema is added to a started session, the session is then
        // exported to this process, and only after that is the shared store refreshed, the same
        // object dconfChanges observes through. A failure here keeps Qt Test from running the test
        // functions at all.
        QVERIFY2(m_session.start(&error), qPrintable(error));
        QVERIFY2(m_session.addSchema(u"org.example.notes"_s, schema, &error), qPrintable(error));
        m_session.exportToThisProcess();
        GSettingsStore::shared()->refresh();
    }

    // The ways applications write their preferences, each noticed; what is no new version is not.
    void fileChanges_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("noticed");
        QTest::addRow("written in place and closed") << u"in place"_s << true;
        QTest::addRow("renamed into place") << u"rename"_s << true;
        QTest::addRow("renamed into place twice") << u"rename twice"_s << true;
        QTest::addRow("written through a link") << u"through link"_s << true;
        QTest::addRow("another file of the folder") << u"neighbour"_s << false;
        QTest::addRow("only read") << u"read"_s << false;
        // Renaming away leaves nothing at the watched path, so there is no new content to report.
        QTest::addRow("renamed away") << u"rename away"_s << false;
    }
    void fileChanges() {
        QFETCH(QString, how);
        QFETCH(bool, noticed);
        TemporaryTree tree;
        const QString folder = tree.makeDirectory(u"home/.config"_s);
        const QString path = folder + u"/kalcrc"_s;
        const QString sentinel = folder + u"/sentinelrc"_s;
        writeFile(sentinel, "[General]\n");
        QString watched = path;
        // The link and its target lie in different folders, .config and dotfiles, and both exist
        // before the watch begins. The later write goes to the target, so a watch on the link's
        // folder alone would not see it.
        if (how == u"through link"_s) {
            const QString target = tree.makeDirectory(u"dotfiles"_s) + u"/kalcrc"_s;
            writeFile(target, "[General]\nA=1\n");
            QVERIFY(QFile::link(target, path));
        } else {
            writeFile(path, "[General]\nA=1\n");
        }
        LinuxPreferencesChangeMonitor monitor;
        KConfigFileStore store;
        Counter changes;
        Counter sentinelChanges;
        const auto observation = monitor.observe(store, QUrl::fromLocalFile(watched), changes.callback());
        const auto sentinelObservation =
            monitor.observe(store, QUrl::fromLocalFile(sentinel), sentinelChanges.callback());

        // Writes a neighbour and moves it over the watched file in one step, which gives the path
        // a new inode. The call is ::rename because QFile::rename refuses to replace an existing
        // file.
        const auto renameIntoPlace = [&](const QByteArray& content) {
            const QString temporary = folder + u"/kalcrc.new"_s;
            writeFile(temporary, content);
            QVERIFY(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) ==
                    0);
        };
        if (how == u"in place"_s) {
            writeFile(path, "[General]\nA=2\n");
        } else if (how == u"rename"_s) {
            renameIntoPlace("[General]\nA=2\n");
        } else if (how == u"rename twice"_s) {
            renameIntoPlace("[General]\nA=2\n");
            // The first replacement must be heard before the second is made, and the count goes
            // back to zero so that this notice cannot satisfy the final check by itself.
            QTRY_VERIFY_WITH_TIMEOUT(changes.count > 0, eventWait);
            changes.count = 0;
            // The file in place now is another one: it is still watched.
            renameIntoPlace("[General]\nA=3\n");
        } else if (how == u"through link"_s) {
            writeFile(QFileInfo(path).symLinkTarget(), "[General]\nA=2\n");
        } else if (how == u"neighbour"_s) {
            writeFile(folder + u"/otherrc"_s, "[General]\n");
        } else if (how == u"read"_s) {
            // The file is opened, read and closed again within this branch, so all of its events
            // precede the write to the sentinel.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(!file.readAll().isEmpty());
        } else if (how == u"rename away"_s) {
            QVERIFY(QFile::rename(path, folder + u"/kalcrc.old"_s));
        }
        // More than zero is enough: one save may raise several notices, and their number is not
        // part of what is tested.
        if (noticed) {
            QTRY_VERIFY_WITH_TIMEOUT(changes.count > 0, eventWait);
        } else {
            // The sentinel lies in the same folder and is written last. Once its notice is in, one
            // for the earlier step would be in as well, so a count of 0 means silence and not
            // slowness, without sitting out the ten seconds.
            writeFile(sentinel, "[General]\nB=1\n");
            QTRY_VERIFY_WITH_TIMEOUT(sentinelChanges.count > 0, eventWait);
            QCOMPARE(changes.count, 0);
        }
    }

    // A watch that has gone hears nothing more; the others of its folder still do.
    void anEndedFileWatchHearsNothing() {
        TemporaryTree tree;
        const QString folder = tree.makeDirectory(u"Library/Preferences"_s);
        const QString first = folder + u"/com.example.one.plist"_s;
        const QString second = folder + u"/com.example.two.plist"_s;
        writeFile(first, "<plist/>");
        writeFile(second, "<plist/>");
        LinuxPreferencesChangeMonitor monitor;
        // This test goes through the property list store where fileChanges uses the KConfig one;
        // the monitor takes either as a PreferencesStore.
        const PreferencesStore& store = *PropertyListFileStore::shared();
        Counter firstChanges;
        Counter secondChanges;
        auto firstObservation = monitor.observe(store, QUrl::fromLocalFile(first), firstChanges.callback());
        const auto secondObservation =
            monitor.observe(store, QUrl::fromLocalFile(second), secondChanges.callback());
        // Dropping the observation is what ends the watch; the monitor and the second observation
        // live on. The first file is then written before the second, so the second's notice marks
        // the point by which the first's would have come.
        firstObservation.reset();
        writeFile(first, "<plist><dict/></plist>");
        writeFile(second, "<plist><dict/></plist>");
        QTRY_VERIFY_WITH_TIMEOUT(secondChanges.count > 0, eventWait);
        QCOMPARE(firstChanges.count, 0);
    }

    // dconf's notices: a key of the path or of a child below it, or the whole folder above it reset, is a
    // change of the application's; another application's path is not.
    void dconfChanges_data() {
        // The program comes first and its arguments after it. The inner quotes of 'dark' belong to
        // the value, as GVariant text for a string.
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<bool>("noticed");
        QTest::addRow("gsettings set")
            << QStringList{u"gsettings"_s, u"set"_s, u"org.example.notes"_s, u"theme"_s, u"'dark'"_s} << true;
        QTest::addRow("a child's key")
            << QStringList{u"gsettings"_s, u"set"_s, u"org.example.notes.view"_s, u"wrap"_s, u"true"_s}
            << true;
        // With -f, dconf resets a whole folder. The change is then announced for /org/example/,
        // which is above the observed /org/example/notes/ and not inside it.
        QTest::addRow("a folder above reset")
            << QStringList{u"dconf"_s, u"reset"_s, u"-f"_s, u"/org/example/"_s} << true;
        QTest::addRow("another application")
            << QStringList{u"gsettings"_s, u"set"_s, u"org.example.other"_s, u"theme"_s, u"'dark'"_s}
            << false;
    }
    void dconfChanges() {
        QFETCH(QStringList, command);
        QFETCH(bool, noticed);
        // Something to reset, so that a reset is a change.
        gsettings({u"set"_s, u"org.example.notes"_s, u"theme"_s, u"'sepia'"_s});
        // Observing starts after the 'sepia' command has ended, so the command of the row is the
        // change to be counted.
        LinuxPreferencesChangeMonitor monitor;
        const GSettingsStore& store = *GSettingsStore::shared();
        Counter changes;
        Counter sentinelChanges;
        const auto observation = monitor.observe(
            store, GSettingsStore::url(u"org.example.notes"_s, u"/org/example/notes/"_s), changes.callback());
        // No schema named org.example.sentinel is installed. The path is what counts here, and
        // dconf write below sets a key without asking for a schema.
        const auto sentinelObservation = monitor.observe(
            store, GSettingsStore::url(u"org.example.sentinel"_s, u"/org/example/sentinel/"_s),
            sentinelChanges.callback());
        int status = -1;
        QByteArray errors;
        m_session.run(command.first(), command.mid(1), &status, &errors);
        QVERIFY2(status == 0, errors.constData());
        if (noticed) {
            QTRY_VERIFY_WITH_TIMEOUT(changes.count > 0, eventWait);
        } else {
            m_session.run(u"dconf"_s, {u"write"_s, u"/org/example/sentinel/key"_s, u"1"_s}, &status, &errors);
            QVERIFY2(status == 0, errors.constData());
            QTRY_VERIFY_WITH_TIMEOUT(sentinelChanges.count > 0, eventWait);
            QCOMPARE(changes.count, 0);
        }
    }
};

QTEST_GUILESS_MAIN(tst_PreferencesChangeMonitor)
#include "tst_PreferencesChangeMonitor.moc"
