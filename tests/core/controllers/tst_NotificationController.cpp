/*
 * Checks what a posted notification carries and that posting leaves the icon cache alone. Each
 * test builds a temporary tree, fake folders and an IconController over them, puts an icon in the
 * cache where the case needs one, posts through NotificationController and reads the result back
 * from a recording center. The workspace handed to the IconController counts icon requests, so a
 * post that went looking for a fresh icon would be noticed. The cache has to be prepared before
 * posting, because the attachment depends on what the cache file holds at that moment.
 */
#include "core/controllers/IconController.h"
#include "core/controllers/NotificationController.h"
#include "core/platform/UserNotificationCenter.h"
#include "support/FakeSystemFolders.h"
#include "support/ManualDispatch.h"
#include "support/RecordingNotificationCenter.h"
#include "support/TemporaryTree.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace quillory;
using quillory::test::FakeSystemFolders;
using quillory::test::ManualDispatch;
using quillory::test::RecordingNotificationCenter;
using quillory::test::TemporaryTree;

namespace {

// Any request for a fresh icon shows up here: notifications only attach icons already cached.
class CountingWorkspace final : public Workspace {
public:
    // Counts the request and returns a null image, so a caller gets no usable icon from here.
    QImage iconForFile(const QString&) const override {
        ++m_requests;
        return {};
    }
    QImage genericComputerIcon() const override {
        ++m_requests;
        return {};
    }
    // Mutable because both overrides are const and still have to count.
    mutable int m_requests = 0;
};

// Derives every path from the tree, so nothing points at the real home folder. With the identifier
// com.example.Editor and the name Editor, the bundle is Applications/Editor.app and the
// preferences file is Library/Preferences/com.example.Editor.plist, both below the tree.
Application application(const TemporaryTree& tree, const QString& identifier, const QString& name) {
    const QString bundle = tree.path(u"Applications/"_s + name + u".app"_s);
    return Application(
        QUrl::fromLocalFile(bundle),
        ApplicationPropertyList(u"7"_s, identifier, name, std::nullopt, bundle + u"/Contents/Info.plist"_s,
                                u"1.0"_s),
        Preferences(identifier + u".plist"_s, std::nullopt, PreferenceKind::library,
                    QUrl::fromLocalFile(tree.path(u"Library/Preferences/"_s + identifier + u".plist"_s))),
        false);
}

// The fill is needed: a QImage built from a size alone has uninitialised pixels.
QImage iconImage() {
    QImage image(IconController::iconSize, IconController::iconSize, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    return image;
}

} // namespace

class tst_NotificationController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void postNotification_data() {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("body");
        // none | cached | not an image | empty | folder | fifo | unreadable: the icon cache file for the
        // identifier
        QTest::addColumn<QString>("cacheFile");
        QTest::addColumn<bool>("attached");

        QTest::addRow("no cached icon")
            << u"com.example.Editor"_s << u"Editor"_s << u"Backup complete"_s << u"none"_s << false;
        QTest::addRow("cached icon") << u"com.example.Editor"_s << u"Editor"_s << u"Application synced"_s
                                     << u"cached"_s << true;
        // The slash, space and percent sign cannot all go into a file name as they stand, so the
        // cache has to map them, while the notification must still carry the identifier unchanged.
        QTest::addRow("cached icon, identifier unfit for a file name")
            << u"com.example.../Ed itor%"_s << u"Éditeur “Pro”"_s << u"Restarted Éditeur “Pro”"_s
            << u"cached"_s << true;
        QTest::addRow("cache file is not an image")
            << u"com.example.Mail"_s << u"Mail"_s << u"Quit Mail"_s << u"not an image"_s << false;
        QTest::addRow("empty cache file")
            << u"com.example.Mail"_s << u"Mail"_s << u"Backup complete"_s << u"empty"_s << false;
        QTest::addRow("folder in place of the cache file")
            << u"com.example.Mail"_s << u"Mail"_s << u"Backup complete"_s << u"folder"_s << false;
        // Opening a FIFO for reading normally blocks until a writer turns up, and none ever does
        // here, so code that simply opened the path would hang instead of failing.
        QTest::addRow("FIFO in place of the cache file, never waited for")
            << u"com.example.Mail"_s << u"Mail"_s << u"Backup complete"_s << u"fifo"_s << false;
        QTest::addRow("unreadable cache file")
            << u"com.example.Mail"_s << u"Mail"_s << u"Backup complete"_s << u"unreadable"_s << false;
    }

    void postNotification() {
        QFETCH(QString, identifier);
        QFETCH(QString, name);
        QFETCH(QString, body);
        QFETCH(QString, cacheFile);
        QFETCH(bool, attached);
        // Permission bits do not stop root from reading, so this case could not produce the
        // unreadable file it is about.
        if (cacheFile == u"unreadable"_s && ::geteuid() == 0)
            QSKIP("root reads any file");

        // The tree comes first so that it is destroyed last, after the objects that work on its
        // paths.
        const TemporaryTree tree;
        const FakeSystemFolders folders(tree.root());
        const CountingWorkspace workspace;
        ManualDispatch dispatch;
        IconController icons(folders, workspace, dispatch);
        RecordingNotificationCenter center;

        if (cacheFile != u"none"_s) {
            // Every case but "none" starts from a properly cached icon, which makes the controller
            // itself choose the path. The branches below then spoil exactly that file; "cached"
            // matches none of them and keeps it intact.
            QVERIFY(icons.cacheIcon(iconImage(), identifier).has_value());
            const QString path = icons.cachedIconURL(identifier).value().toLocalFile();
            if (cacheFile == u"not an image"_s || cacheFile == u"empty"_s) {
                QFile file(path);
                // Truncating already gives the empty file; only the "not an image" case goes on to
                // write bytes.
                QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                if (cacheFile == u"not an image"_s)
                    file.write("<html>not a picture</html>");
            } else if (cacheFile == u"folder"_s) {
                // The file has to go first, since a folder cannot be made where a file of that
                // name exists.
                QVERIFY(QFile::remove(path));
                QVERIFY(QDir().mkpath(path));
            } else if (cacheFile == u"fifo"_s) {
                // mkfifo fails with EEXIST while the old file is still there.
                QVERIFY(QFile::remove(path));
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            } else if (cacheFile == u"unreadable"_s) {
                // Write permission alone keeps the file in place but makes opening it for reading
                // fail.
                QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
            }
        }
        // Taken after the file was spoiled and before posting, so the comparison at the end shows
        // whether posting itself changed the cache's answer.
        const std::optional<QUrl> cachedBefore = icons.cachedIconURL(identifier);

        // The controller is a temporary that is gone after this statement, and the dispatch is
        // never run, so the notification has to reach the center within the call.
        NotificationController(icons, center).postNotification(application(tree, identifier, name), body);

        const QList<UserNotification> notifications = center.notifications();
        // Also guards constFirst() below, which must not be called on an empty list.
        QCOMPARE(notifications.size(), 1);
        const UserNotification& posted = notifications.constFirst();
        QCOMPARE(posted.identifier, identifier);
        QCOMPARE(posted.subtitle, name);
        QCOMPARE(posted.body, body);
        if (attached) {
            QVERIFY(posted.attachment.has_value());
            QCOMPARE(posted.attachment->identifier, identifier + u"-image"_s);
            QCOMPARE(posted.attachment->url, cachedBefore.value());
            QVERIFY(posted.attachment->url.toLocalFile().startsWith(tree.root() + u"/.cache/"_s));
        } else {
            QCOMPARE(posted.attachment, std::nullopt);
        }
        // Posting only looks at the cache: it neither produces an icon nor creates a cache file.
        QCOMPARE(workspace.m_requests, 0);
        QCOMPARE(icons.cachedIconURL(identifier), cachedBefore);
    }

    // Each notification is named after its own application, so the desktop replaces only that one's.
    void identifiersPerApplication() {
        const TemporaryTree tree;
        const FakeSystemFolders folders(tree.root());
        const CountingWorkspace workspace;
        ManualDispatch dispatch;
        IconController icons(folders, workspace, dispatch);
        QVERIFY(icons.cacheIcon(iconImage(), u"com.example.Mail"_s).has_value());
        RecordingNotificationCenter center;
        // One controller posts all three, Editor on both sides of Mail, so an identifier or
        // attachment carried over from the previous post would show.
        const NotificationController controller(icons, center);

        controller.postNotification(application(tree, u"com.example.Editor"_s, u"Editor"_s),
                                    u"Quit Editor"_s);
        controller.postNotification(application(tree, u"com.example.Mail"_s, u"Mail"_s),
                                    u"Backup complete"_s);
        controller.postNotification(application(tree, u"com.example.Editor"_s, u"Editor"_s),
                                    u"Restarted Editor"_s);

        const QList<UserNotification> notifications = center.notifications();
        QCOMPARE(notifications.size(), 3);
        QCOMPARE(notifications[0].identifier, u"com.example.Editor"_s);
        // Only Mail has a cached icon, so Editor must go without one even though both share the
        // same cache.
        QCOMPARE(notifications[0].attachment, std::nullopt);
        QCOMPARE(notifications[1].identifier, u"com.example.Mail"_s);
        QCOMPARE(notifications[1].attachment.value().identifier, u"com.example.Mail-image"_s);
        // The third post repeats the identifier of the first with a new body. The recording center
        // keeps both entries, which is why the list has 3 rather than 2.
        QCOMPARE(notifications[2].identifier, u"com.example.Editor"_s);
        QCOMPARE(notifications[2].body, u"Restarted Editor"_s);
    }
};

// Runs on a QCoreApplication without a GUI, which is enough for QImage. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_NotificationController)
#include "tst_NotificationController.moc"
