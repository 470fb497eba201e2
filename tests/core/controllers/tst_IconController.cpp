#include "core/controllers/IconController.h"
#include "core/platform/QtDispatch.h"
#include "support/FakeSystemFolders.h"
#include "support/ImageFixture.h"
#include "support/ManualDispatch.h"
#include "support/TemporaryTree.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <latch>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

// Hands out one fixed image for bundles and notes where and on which thread it was asked.
class RecordingWorkspace final : public Workspace {
public:
    // May run on pool threads, several at once, so one lock covers both lists and entry n of
    // m_paths belongs to entry n of m_onMainThread. Both are mutable because the interface method
    // is const.
    QImage iconForFile(const QString& path) const override {
        const std::lock_guard lock(m_mutex);
        m_paths.append(path);
        // The application object lives on the main thread, so its thread serves as the reference
        // for the comparison.
        m_onMainThread.append(QThread::currentThread() == QCoreApplication::instance()->thread());
        return m_bundleIcon;
    }
    // Not recorded, so the size of m_paths counts iconForFile calls alone.
    QImage genericComputerIcon() const override { return m_bundleIcon; }

    // Set once by the Icons constructor, before a controller exists, and only read afterwards.
    QImage m_bundleIcon;
    mutable std::mutex m_mutex;
    mutable QStringList m_paths;
    mutable QList<bool> m_onMainThread;
};

// Samples one pixel, (64, 64) for a 128 by 128 icon. The middle stays inside the picture even when
// a wide or tall source leaves transparent bands at the edges. The image must not be null, since
// it then has no pixel to read.
QColor centre(const QImage& image) {
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Returns paths relative to the folder, which must be given without a trailing slash: the cut
// drops its length plus one separator, so "/t/home/a/b.png" below "/t/home" becomes "a/b.png". A
// missing folder gives an empty list.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    // Hidden is needed to descend into ".cache" and to notice temporary files whose names start
    // with a dot. Links to folders are not followed.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next().mid(folder.size() + 1));
    // The iterator promises no order, so the list is sorted to compare equal to a literal one.
    // Expected lists with several entries must be in sorted order too.
    files.sort();
    return files;
}

// One home folder with its caches, a fake workspace and virtual-time dispatch.
class Icons {
public:
    // m_folders is built from a path inside m_tree, so m_tree has to stay declared before it;
    // members are initialised in declaration order.
    Icons() : m_folders(m_tree.path(u"home"_s)) {
        // No fixture file is magenta, so a magenta centre proves the icon came through the
        // workspace. At 256 pixels it is also larger than an icon, so a result of 128 shows that
        // it was scaled.
        m_workspace.m_bundleIcon = ImageFixture::filled(Qt::magenta, 256, 256);
    }

    // A second call gives a controller with empty memory over the same home folder, which is how
    // the tests imitate a new run. Callers declare the Icons first, so that the controller is
    // destroyed before the objects it was built from.
    std::unique_ptr<IconController> controller() {
        return std::make_unique<IconController>(m_folders, m_workspace, m_dispatch);
    }
    // Spelled out here instead of being asked from the controller, so a changed cache location
    // makes the tests fail. Only the path is computed; nothing is created.
    QString cacheFolder() const { return m_tree.path(u"home/.cache/com.quillory.Quillory/IconCache"_s); }
    // Writes PNG data whatever extension the name has, which lets tests put an image under ".app"
    // or ".tiff". The path is relative to the root of the temporary tree.
    QUrl imageFile(const QString& relative, QColor colour, int width = 64, int height = 64) const {
        return QUrl::fromLocalFile(
            m_tree.writeFile(relative, ImageFixture::png(ImageFixture::filled(colour, width, height))));
    }

    TemporaryTree m_tree;
    FakeSystemFolders m_folders;
    RecordingWorkspace m_workspace;
    ManualDispatch m_dispatch;
};

} // namespace

// Qt Test calls a slot named with the suffix _data first and then runs the matching test once per
// row it added; QFETCH looks values up by column name, so variable and column names must agree.
class tst_IconController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Red and blue are requested under the same identifier, so the colour of the answer tells
    // whether a cache or the source supplied it.
    void servesMemoryThenDiskThenSource() {
        Icons icons;
        const QUrl red = icons.imageFile(u"red.png"_s, Qt::red);
        const QUrl blue = icons.imageFile(u"blue.png"_s, Qt::blue);
        const QString cacheFile = icons.cacheFolder() + u"/com.example.App.png"_s;
        {
            // The inner scope ends the first controller's life and with it its memory cache, so
            // the later controller can find the icon only on disk.
            auto controller = icons.controller();
            const QImage first = controller->icon(red, u"com.example.App"_s);
            QCOMPARE(centre(first), QColor(Qt::red));
            QCOMPARE(filesBelow(icons.cacheFolder()), QStringList{u"com.example.App.png"_s});
            // Memory first: neither the new source nor the missing cache file is looked at.
            QVERIFY(QFile::remove(cacheFile));
            QCOMPARE(centre(controller->icon(blue, u"com.example.App"_s)), QColor(Qt::red));
            QVERIFY(!QFileInfo::exists(cacheFile));
            // Puts back the file removed above, because an answer from memory does not restore it
            // and the second run needs it.
            QVERIFY(controller->cacheIcon(first, u"com.example.App"_s));
        }
        // A new run: the disk cache answers although the source now is another image.
        auto controller = icons.controller();
        QCOMPARE(centre(controller->icon(blue, u"com.example.App"_s)), QColor(Qt::red));
        // An identifier the caches do not know is produced from its source.
        QCOMPARE(centre(controller->icon(blue, u"com.example.Other"_s)), QColor(Qt::blue));
        // Plain image files are decoded directly; the workspace is asked for bundles only.
        QVERIFY(icons.m_workspace.m_paths.isEmpty());
    }

    // The extension counts as a bundle only when it is exactly "app" in lower case and comes last,
    // with a trailing slash ignored.
    void bundleOnlyForExactExtension_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("isBundle");
        QTest::addRow("app") << u"Tool.app"_s << true;
        QTest::addRow("app with trailing slash") << u"Slash.app/"_s << true;
        QTest::addRow("APP upper case") << u"Tool.APP"_s << false;
        QTest::addRow("App mixed case") << u"Tool.App"_s << false;
        QTest::addRow("app inside the name") << u"Tool.app.png"_s << false;
    }
    void bundleOnlyForExactExtension() {
        QFETCH(QString, relative);
        QFETCH(bool, isBundle);
        Icons icons;
        // Every fixture is an image file, so only the rule decides whether the workspace is asked.
        QString path = icons.imageFile(relative.endsWith(u'/') ? relative.chopped(1) : relative, Qt::green)
                           .toLocalFile();
        // The file has to be created under its name without the slash, so the slash is cut for
        // writing and added again only to the path that is requested.
        if (relative.endsWith(u'/'))
            path += u'/';
        const QImage image = icons.controller()->icon(QUrl::fromLocalFile(path), u"id"_s);
        QCOMPARE(image.size(), QSize(IconController::iconSize, IconController::iconSize));
        QCOMPARE(centre(image), isBundle ? QColor(Qt::magenta) : QColor(Qt::green));
        // The workspace is asked exactly once for a bundle, and the green pixels in the file are
        // ignored.
        QCOMPARE(icons.m_workspace.m_paths.size(), isBundle ? 1 : 0);
        // The slash has to be gone before the workspace is asked, so both spellings of a bundle
        // reach it as the same path.
        if (isBundle)
            QVERIFY(!icons.m_workspace.m_paths.first().endsWith(u'/'));
    }

    // The covered area follows from scaling the longer side to 128. For 400 by 100 the factor is
    // 0.32, giving 128 by 32 and a top margin of (128 - 32) / 2 = 48. For 50 by 200 it is 0.64,
    // giving 32 by 128 and a left margin of 48. The 16 pixel square shows that small sources are
    // enlarged.
    void rasterisesAt128_data() {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QRect>("covered");
        QTest::addRow("small square") << QSize(16, 16) << QRect(0, 0, 128, 128);
        QTest::addRow("large square") << QSize(1024, 1024) << QRect(0, 0, 128, 128);
        QTest::addRow("wide") << QSize(400, 100) << QRect(0, 48, 128, 32);
        QTest::addRow("tall") << QSize(50, 200) << QRect(48, 0, 32, 128);
    }
    void rasterisesAt128() {
        QFETCH(QSize, source);
        QFETCH(QRect, covered);
        Icons icons;
        const QUrl url = icons.imageFile(u"source.png"_s, Qt::blue, source.width(), source.height());
        const QImage image = icons.controller()->icon(url, u"id"_s);
        QCOMPARE(image.size(), QSize(128, 128));
        // Kept in proportion and centred: inside the covered area the colour, outside transparent.
        QCOMPARE(image.pixelColor(covered.center()), QColor(Qt::blue));
        // QRect includes its bottom right corner, here (127, 79) for the wide source, so both
        // samples are the outermost covered pixels. They must be fully opaque: scaling may not
        // fade the edge.
        QCOMPARE(image.pixelColor(covered.topLeft()).alpha(), 255);
        QCOMPARE(image.pixelColor(covered.bottomRight()).alpha(), 255);
        // Squares fill the whole canvas and have no outside to sample. The wide source is probed
        // at (64, 46) and the tall one at (46, 64), two pixels beyond the picture.
        if (covered.top() > 0)
            QCOMPARE(image.pixelColor(64, covered.top() - 2).alpha(), 0);
        if (covered.left() > 0)
            QCOMPARE(image.pixelColor(covered.left() - 2, 64).alpha(), 0);
        // The file on disk is what was rasterised.
        const std::optional<QImage> cached = icons.controller()->cachedIcon(u"id"_s);
        QVERIFY(cached);
        // Images of different formats compare unequal even with the same pixels, and the decoded
        // file may have another format than the one in memory, so both are converted first.
        QCOMPARE(cached->convertToFormat(QImage::Format_ARGB32),
                 image.convertToFormat(QImage::Format_ARGB32));
    }

    // Covers the three ways to reach the file, icon(), cacheIcon() and saveImage() without
    // overwrite. None of them may touch a cache file that already exists.
    void existingCacheFileIsNeverRewritten() {
        Icons icons;
        const QString cacheFile =
            icons.m_tree.writeFile(u"home/.cache/com.quillory.Quillory/IconCache/com.example.App.png"_s,
                                   ImageFixture::png(ImageFixture::filled(Qt::yellow, 128, 128)));
        // A modification time three days back exposes a rewrite even if it produced the same
        // bytes.
        const QDateTime old = QDateTime::currentDateTime().addDays(-3);
        {
            QFile file(cacheFile);
            // Setting a file time needs an open file, and ReadWrite opens it without cutting its
            // content.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        const QByteArray before = [&] {
            QFile file(cacheFile);
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();

        auto controller = icons.controller();
        QCOMPARE(centre(controller->icon(icons.imageFile(u"red.png"_s, Qt::red), u"com.example.App"_s)),
                 QColor(Qt::yellow));
        // Keeping the existing file counts as success, so both calls return a value although the
        // red image is written nowhere.
        QVERIFY(controller->cacheIcon(ImageFixture::filled(Qt::red), u"com.example.App"_s).has_value());
        QVERIFY(controller->saveImage(ImageFixture::filled(Qt::red), QUrl::fromLocalFile(cacheFile), false)
                    .has_value());

        QFile file(cacheFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        QCOMPARE(QFileInfo(cacheFile).lastModified(), old);
        QCOMPARE(filesBelow(icons.cacheFolder()), QStringList{u"com.example.App.png"_s});
    }

    // A load that fails is remembered as an empty image for the life of the controller, but no
    // cache file is written for it. That keeps one run consistent and still lets the next one try
    // the source again.
    void missingComputerIconStaysEmptyInMemory() {
        Icons icons;
        const QString tiff = icons.m_tree.path(u"Destination/Studio/Info/Computer.tiff"_s);
        auto controller = icons.controller();
        QVERIFY(controller->icon(QUrl::fromLocalFile(tiff), u"Studio"_s).isNull());
        QVERIFY(!controller->cachedIconURL(u"Studio"_s));
        QVERIFY(filesBelow(icons.cacheFolder()).isEmpty());

        // The computer publishes its icon later in the run (PNG data under a .tiff name): the empty image
        // is still what this run shows, and the disk cache stays empty.
        icons.m_tree.writeFile(u"Destination/Studio/Info/Computer.tiff"_s,
                               ImageFixture::png(ImageFixture::filled(Qt::cyan)));
        QVERIFY(controller->icon(QUrl::fromLocalFile(tiff), u"Studio"_s).isNull());
        QVERIFY(filesBelow(icons.cacheFolder()).isEmpty());
        // The next run reads the published file, by its content.
        QCOMPARE(centre(icons.controller()->icon(QUrl::fromLocalFile(tiff), u"Studio"_s)), QColor(Qt::cyan));
        QCOMPARE(filesBelow(icons.cacheFolder()), QStringList{u"Studio.png"_s});
    }

    // A computer's icon comes from the shared folder: what is planted there is never followed or read whole.
    void hostileComputerIconsStayEmpty_data() {
        // In each of these cases the result is an empty image and an untouched disk cache, just as
        // for a missing icon.
        QTest::addColumn<QString>("planted");
        QTest::addRow("a link to an image elsewhere") << u"link"_s;
        QTest::addRow("a FIFO") << u"fifo"_s;
        QTest::addRow("larger than any icon") << u"huge"_s;
        QTest::addRow("a folder") << u"folder"_s;
    }
    void hostileComputerIconsStayEmpty() {
        QFETCH(QString, planted);
        Icons icons;
        const QString tiff = icons.m_tree.path(u"Destination/Studio/Info/Computer.tiff"_s);
        QVERIFY(QDir().mkpath(QFileInfo(tiff).path()));
        if (planted == u"link"_s) {
            // The link leads to a valid red image, so an empty result means the link was refused
            // and not that decoding failed.
            QVERIFY(QFile::link(icons.imageFile(u"elsewhere/secret.png"_s, Qt::red).toLocalFile(), tiff));
        } else if (planted == u"fifo"_s) {
            // The FIFO has no writer, so an ordinary blocking open for reading would hang the
            // test. The kind of file has to be settled without waiting on it.
            QCOMPARE(::mkfifo(QFile::encodeName(tiff).constData(), 0600), 0);
        } else if (planted == u"huge"_s) {
            // The file starts as a valid PNG and is then extended to one byte over the limit. The
            // picture itself stays complete, so it is the size that has to rule it out.
            icons.m_tree.writeFile(u"Destination/Studio/Info/Computer.tiff"_s,
                                   ImageFixture::png(ImageFixture::filled(Qt::cyan)));
            QVERIFY(QFile::resize(tiff, IconController::maxIconFileSize + 1));
        } else {
            QVERIFY(QDir().mkpath(tiff));
        }
        QVERIFY(icons.controller()->icon(QUrl::fromLocalFile(tiff), u"Studio"_s).isNull());
        QVERIFY(filesBelow(icons.cacheFolder()).isEmpty());
    }

    // A computer's icon is read below the destination, which may itself be a link the user chose, without
    // following a link at any level below it.
    void computerIconsAreReadBelowTheDestinationOnly_data() {
        QTest::addColumn<QString>(
            "planted"); // a link, relative to the destination, to the same layout outside
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shown");
        QTest::addRow("published") << QString() << u"Studio"_s << true;
        QTest::addRow("the computer's folder is a link") << u"Studio"_s << u"Studio"_s << false;
        QTest::addRow("the Info folder is a link") << u"Studio/Info"_s << u"Studio"_s << false;
        QTest::addRow("the icon is a link") << u"Studio/Info/Computer.tiff"_s << u"Studio"_s << false;
        // Joined to the destination, this name would lead to "Info/Computer.tiff" beside it, where
        // a real red image waits.
        QTest::addRow("a name that climbs out") << QString() << u".."_s << false;
    }
    void computerIconsAreReadBelowTheDestinationOnly() {
        QFETCH(QString, planted);
        QFETCH(QString, name);
        QFETCH(bool, shown);
        Icons icons;
        // The same layout exists outside in red and inside in cyan, so a red result would show
        // that a link was followed.
        icons.imageFile(u"Outside/Studio/Info/Computer.tiff"_s, Qt::red);
        icons.imageFile(u"Info/Computer.tiff"_s, Qt::red); // what ".." would reach
        // The row with the climbing name takes this branch too: a proper icon exists in the
        // destination, and the result must be empty all the same.
        if (planted.isEmpty()) {
            icons.imageFile(u"Destination/Studio/Info/Computer.tiff"_s, Qt::cyan);
        } else {
            // Only the parent of the link is created, since the link itself takes the last place.
            // For "Studio/Info" that makes "Destination/Studio" a real folder and "Info" a link to
            // "Outside/Studio/Info".
            icons.m_tree.makeDirectory(QFileInfo(u"Destination/"_s + planted).path());
            icons.m_tree.makeSymlink(u"Destination/"_s + planted, icons.m_tree.path(u"Outside/"_s + planted));
        }
        // The destination itself is reached through a link, as a user may have chosen it.
        icons.m_tree.makeSymlink(u"Chosen"_s, icons.m_tree.path(u"Destination"_s));
        auto controller = icons.controller();
        const QImage image = controller->computerIcon(icons.m_tree.path(u"Chosen"_s), name);
        QCOMPARE(image.isNull(), !shown);
        if (shown)
            QCOMPARE(centre(image), QColor(Qt::cyan));
        // A refused icon leaves no cache file, so a later run cannot pick it up from disk.
        QCOMPARE(filesBelow(icons.cacheFolder()).size(), shown ? 1 : 0);

        // The same on the pool, delivered on the main queue, by a controller with nothing in memory.
        auto another = icons.controller();
        // The optional keeps "not delivered yet" apart from "delivered an empty image", which is
        // the expected outcome in most rows.
        std::optional<QImage> delivered;
        QStringList queues;
        another->loadComputerIcon(icons.m_tree.path(u"Chosen"_s), name, [&](const QImage& loaded) {
            queues.append(icons.m_dispatch.currentQueueLabel());
            delivered = loaded;
        });
        // The call only queues the work; nothing is delivered before the dispatcher runs. The
        // lambda holds references to these locals, so they must live until then.
        QVERIFY(!delivered);
        icons.m_dispatch.runUntilIdle();
        // A list instead of a single label also catches a completion that is called twice.
        QCOMPARE(queues, QStringList{u"main"_s});
        QVERIFY(delivered);
        QCOMPARE(delivered->isNull(), !shown);
    }

    // Both lookups only report what is cached and produce nothing themselves; it takes icon() to
    // create the file.
    void cachedIconURLOnlyForCachedFiles() {
        Icons icons;
        auto controller = icons.controller();
        QCOMPARE(controller->cachedIconURL(u"com.example.App"_s), std::nullopt);
        QCOMPARE(controller->cachedIcon(u"com.example.App"_s), std::nullopt);
        controller->icon(icons.imageFile(u"red.png"_s, Qt::red), u"com.example.App"_s);
        QCOMPARE(controller->cachedIconURL(u"com.example.App"_s),
                 QUrl::fromLocalFile(icons.cacheFolder() + u"/com.example.App.png"_s));
        // A cache file that does not decode is no cached icon, though its URL exists.
        icons.m_tree.writeFile(u"home/.cache/com.quillory.Quillory/IconCache/Broken.png"_s, "not a picture");
        QVERIFY(controller->cachedIconURL(u"Broken"_s));
        QCOMPARE(controller->cachedIcon(u"Broken"_s), std::nullopt);
    }

    // Without overwrite an existing regular file is kept and the call still succeeds, so callers
    // cannot tell from the result whether the image was written.
    void saveImage_data() {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("overwrite");
        QTest::addColumn<QColor>("expected");
        QTest::addRow("new file, overwrite off") << false << false << QColor(Qt::red);
        QTest::addRow("new file, overwrite on") << false << true << QColor(Qt::red);
        QTest::addRow("existing file kept") << true << false << QColor(Qt::gray);
        QTest::addRow("existing file replaced") << true << true << QColor(Qt::red);
    }
    void saveImage() {
        QFETCH(bool, existing);
        QFETCH(bool, overwrite);
        QFETCH(QColor, expected);
        Icons icons;
        const QString target = icons.m_tree.path(u"Destination/Mac/Info/Computer.tiff"_s);
        icons.m_tree.makeDirectory(u"Destination/Mac/Info"_s);
        if (existing)
            icons.m_tree.writeFile(u"Destination/Mac/Info/Computer.tiff"_s,
                                   ImageFixture::png(ImageFixture::filled(Qt::gray)));
        auto controller = icons.controller();
        QVERIFY(controller->saveImage(ImageFixture::filled(Qt::red), QUrl::fromLocalFile(target), overwrite)
                    .has_value());
        // The content is PNG although the name ends in ".tiff", so the format is named explicitly.
        QCOMPARE(centre(QImage(target, "PNG")), expected);
        // Written in one piece: no temporary file is left next to it.
        QCOMPARE(filesBelow(icons.m_tree.path(u"Destination"_s)), QStringList{u"Mac/Info/Computer.tiff"_s});
    }

    // A link or a FIFO where the icon goes is no icon: it is replaced itself, and what a link points to
    // stays.
    void saveImageReplacesWrongKinds_data() {
        // Overwrite off protects regular files only; a link or FIFO gives way in either setting.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("overwrite");
        QTest::addRow("link, overwrite off") << u"link"_s << false;
        QTest::addRow("link, overwrite on") << u"link"_s << true;
        QTest::addRow("dangling link") << u"dangling"_s << false;
        QTest::addRow("FIFO") << u"fifo"_s << false;
    }
    void saveImageReplacesWrongKinds() {
        QFETCH(QString, kind);
        QFETCH(bool, overwrite);
        Icons icons;
        const QString outside = icons.m_tree.writeFile(u"outside/picture.png"_s, "the user's own picture");
        const QString target = icons.m_tree.path(u"Destination/Mac/Info/Computer.tiff"_s);
        icons.m_tree.makeDirectory(u"Destination/Mac/Info"_s);
        if (kind == u"fifo"_s)
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0666), 0);
        else
            icons.m_tree.makeSymlink(u"Destination/Mac/Info/Computer.tiff"_s,
                                     kind == u"link"_s ? outside
                                                       : icons.m_tree.path(u"outside/missing.png"_s));
        QVERIFY(icons.controller()
                    ->saveImage(ImageFixture::filled(Qt::red), QUrl::fromLocalFile(target), overwrite)
                    .has_value());
        // isFile() looks through a link to its target and would be true for an untouched link as
        // well, so the second check is what proves the replacement.
        QVERIFY(QFileInfo(target).isFile() && !QFileInfo(target).isSymLink());
        QCOMPARE(centre(QImage(target, "PNG")), QColor(Qt::red));
        // For the dangling link this also shows that "missing.png" was not created by writing
        // through it.
        QCOMPARE(filesBelow(icons.m_tree.path(u"outside"_s)), QStringList{u"picture.png"_s});
        QFile file(outside);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("the user's own picture"));
    }

    // saveImage() does not create missing folders, and overwrite does not extend to replacing a
    // folder that has content.
    void saveImageFailures_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("overwrite");
        QTest::addRow("folder is a plain file") << u"plain/Computer.tiff"_s << false;
        QTest::addRow("folder missing") << u"missing/Computer.tiff"_s << false;
        QTest::addRow("a folder cannot be removed") << u"folder"_s << true;
    }
    void saveImageFailures() {
        QFETCH(QString, target);
        QFETCH(bool, overwrite);
        Icons icons;
        icons.m_tree.writeFile(u"plain"_s, "a file where a folder should be");
        icons.m_tree.writeFile(u"folder/inside"_s, "keeps the folder from being removed");
        const QUrl url = QUrl::fromLocalFile(icons.m_tree.path(target));
        const auto saved = icons.controller()->saveImage(ImageFixture::filled(Qt::red), url, overwrite);
        QVERIFY(!saved);
        // The error carries the target URL exactly as the caller passed it.
        QCOMPARE(saved.error(), IconControllerError(IconSaveFailure{url}));
    }

    void pngData() {
        Icons icons;
        auto controller = icons.controller();
        QCOMPARE(controller->pngData(QImage()).error(),
                 IconControllerError(IconEncodingError::tiffRepresentationFailed));
        // The encoding failure wins over a file that would have been kept anyway.
        const QUrl existing = QUrl::fromLocalFile(
            icons.m_tree.writeFile(u"kept.png"_s, ImageFixture::png(ImageFixture::filled(Qt::red))));
        QCOMPARE(controller->saveImage(QImage(), existing, false).error(),
                 IconControllerError(IconEncodingError::tiffRepresentationFailed));

        // Half transparent and not square, so lost alpha or swapped sides would show in the round
        // trip.
        QImage source = ImageFixture::filled(QColor(10, 200, 30, 128), 5, 3);
        // A fully transparent pixel that still has a colour. Premultiplied storage would turn its
        // white into zero, so the final comparison also demands that colour is kept under zero
        // alpha.
        source.setPixelColor(0, 0, QColor(255, 255, 255, 0));
        const std::expected<QByteArray, IconControllerError> data = controller->pngData(source);
        QVERIFY(data);
        QVERIFY(data->startsWith("\x89PNG\r\n\x1a\n"));
        QCOMPARE(QImage::fromData(*data, "PNG").convertToFormat(QImage::Format_ARGB32), source);
    }

    // The level at which a plain file blocks the path decides the error: at the caches folder
    // itself the location is unavailable, one level below it the program's folder cannot be
    // created.
    void cacheFolderFailures_data() {
        QTest::addColumn<QString>("plainFile");
        QTest::addColumn<IconCacheError>("error");
        QTest::addRow("caches folder is a file")
            << u"home/.cache"_s << IconCacheError::cachesFolderUnavailable;
        QTest::addRow("program folder is a file")
            << u"home/.cache/com.quillory.Quillory"_s << IconCacheError::unableToCreateFolder;
    }
    void cacheFolderFailures() {
        QFETCH(QString, plainFile);
        QFETCH(IconCacheError, error);
        Icons icons;
        icons.m_tree.writeFile(plainFile, "in the way");
        auto controller = icons.controller();
        QCOMPARE(controller->iconCacheDirectory().error(), error);
        // cacheIcon() can fail for the folder or for the image, hence the variant; the folder
        // error is passed on unchanged.
        QCOMPARE(controller->cacheIcon(ImageFixture::filled(Qt::red), u"id"_s).error(),
                 (std::variant<IconCacheError, IconControllerError>(error)));
        QCOMPARE(controller->cachedIconURL(u"id"_s), std::nullopt);
        // icon() never fails: without a disk cache it still produces and remembers the icon.
        QCOMPARE(centre(controller->icon(icons.imageFile(u"red.png"_s, Qt::red), u"id"_s)), QColor(Qt::red));
    }

    // Asking for the directory creates it with its parents, starting from a home folder that does
    // not exist yet.
    void cacheFolderIsCreated() {
        Icons icons;
        QVERIFY(!QFileInfo::exists(icons.m_tree.path(u"home"_s)));
        const std::expected<QString, IconCacheError> folder = icons.controller()->iconCacheDirectory();
        QVERIFY(folder);
        QCOMPARE(*folder, icons.cacheFolder());
        QVERIFY(QFileInfo(icons.cacheFolder()).isDir());
    }

    // Any text may be an identifier, and it has to become one file directly inside the cache
    // folder that the same text finds again.
    void hostileIdentifiersStayInTheCacheFolder_data() {
        QTest::addColumn<QString>("identifier");
        QTest::addRow("parent") << u".."_s;
        QTest::addRow("current") << u"."_s;
        QTest::addRow("empty") << QString();
        // Three levels up from the cache folder is "home", so an unescaped name would land at
        // "home/escaped", still inside the tree where the listing below would find it.
        QTest::addRow("climbs out") << u"../../../escaped"_s;
        QTest::addRow("absolute") << u"/tmp/escaped"_s;
        QTest::addRow("slash inside") << u"com.example/App"_s;
        // QChar() is the character zero, at which a path passed on as a C string would end.
        QTest::addRow("NUL") << (u"com.example"_s + QChar() + u"/../x"_s);
        QTest::addRow("backslash and percent") << u"a\\b%2F..%2Fc"_s;
        QTest::addRow("non-ASCII") << u"Jörg’s Mac ✓"_s;
        // Common file systems limit a name to 255 bytes, so 400 characters cannot be used as they
        // are.
        QTest::addRow("too long for a file name") << QString(400, u'x');
        QTest::addRow("long and slashed") << QString(300, u'/');
    }
    void hostileIdentifiersStayInTheCacheFolder() {
        QFETCH(QString, identifier);
        Icons icons;
        auto controller = icons.controller();
        QCOMPARE(centre(controller->icon(icons.imageFile(u"source/red.png"_s, Qt::red), identifier)),
                 QColor(Qt::red));
        const std::optional<QUrl> url = controller->cachedIconURL(identifier);
        QVERIFY(url);
        const QString path = url->toLocalFile();
        QCOMPARE(QFileInfo(path).absolutePath(), icons.cacheFolder());
        // The first comparison works on the path as text; this one resolves links and dots on
        // disk, so both views must agree on the folder.
        QCOMPARE(QFileInfo(path).canonicalPath(), QFileInfo(icons.cacheFolder()).canonicalFilePath());
        QVERIFY(QFileInfo(path).isFile());
        // Nothing appeared anywhere else in the tree.
        QCOMPARE(filesBelow(icons.m_tree.root()),
                 (QStringList{u"home/.cache/com.quillory.Quillory/IconCache/"_s + QFileInfo(path).fileName(),
                              u"source/red.png"_s}));
        // A new controller has to derive the same file name from the identifier, otherwise the
        // cache would be useless after a restart.
        const std::optional<QImage> cached = icons.controller()->cachedIcon(identifier);
        QVERIFY(cached);
        QCOMPARE(centre(*cached), QColor(Qt::red));
    }

    // Sixteen different identifiers must give sixteen files. The two long ones differ only in
    // their last character, number 301, so merely cutting names to length would merge them. "ab"
    // and "ab.png" stay apart because the suffix is appended even when it is already there.
    void cacheFileNamesNeverCollide() {
        // Pairs that simple escaping schemes map to one name.
        const QStringList identifiers{u"a/b"_s,
                                      u"a%2Fb"_s,
                                      u"a_b"_s,
                                      u"a-b"_s,
                                      u"a%b"_s,
                                      u"a%25b"_s,
                                      u"A/B"_s,
                                      u"ab"_s,
                                      u"ab.png"_s,
                                      u"ab%2Epng"_s,
                                      u"é"_s,
                                      u"%uE9"_s,
                                      u"%C3%A9"_s,
                                      QString(300, u'y') + u'1',
                                      QString(300, u'y') + u'2',
                                      u"%%"_s};
        // Spreads the hues over the list, for example 22 for index 1 and 337 for index 15, so a
        // mixed-up file shows its wrong colour. The detour through rgba() turns the HSV colour
        // into an RGB one, because QColor compares the colour model too and pixelColor() returns
        // RGB.
        const auto colour = [&](qsizetype index) {
            return QColor::fromRgba(QColor::fromHsv(int(index * 360 / identifiers.size()), 255, 255).rgba());
        };
        Icons icons;
        auto controller = icons.controller();
        for (qsizetype index = 0; index < identifiers.size(); ++index)
            QVERIFY(controller->cacheIcon(ImageFixture::filled(colour(index)), identifiers[index]));
        QCOMPARE(filesBelow(icons.cacheFolder()).size(), identifiers.size());
        QVERIFY(filesBelow(icons.cacheFolder()).contains(u"ab.png.png"_s));
        for (qsizetype index = 0; index < identifiers.size(); ++index) {
            const std::optional<QImage> cached = controller->cachedIcon(identifiers[index]);
            QVERIFY(cached);
            QCOMPARE(centre(*cached), colour(index));
        }
    }

    void loadIconDeliversOnTheMainThread() {
        Icons icons;
        QtDispatch dispatch;
        IconController controller(icons.m_folders, icons.m_workspace, dispatch);
        // An empty folder is enough for a bundle, since the workspace answers from its fixed image
        // without opening the path.
        const QUrl bundle = QUrl::fromLocalFile(icons.m_tree.makeDirectory(u"Applications/Tool.app"_s));
        QList<QImage> images;
        QList<bool> onMainThread;
        for (const QString& identifier : {u"com.example.One"_s, u"com.example.Two"_s}) {
            controller.loadIcon(bundle, identifier, [&](const QImage& image) {
                images.append(image);
                onMainThread.append(QThread::currentThread() == QCoreApplication::instance()->thread());
            });
        }
        // Deliveries arrive through the main thread's event loop, which this macro keeps running
        // while it waits.
        QTRY_COMPARE(images.size(), 2);
        QCOMPARE(onMainThread, (QList<bool>{true, true}));
        QCOMPARE(centre(images[0]), QColor(Qt::magenta));
        QCOMPARE(images[0].size(), QSize(128, 128));
        // The bundle's icon was produced on the pool, not on the main thread.
        const std::lock_guard lock(icons.m_workspace.m_mutex);
        // Two entries for one bundle: icons are remembered by identifier and not by source, so the
        // second identifier asks the workspace again.
        QCOMPARE(icons.m_workspace.m_onMainThread, (QList<bool>{false, false}));
    }

    void loadIconRunsOnTheUserInteractivePool() {
        Icons icons;
        auto controller = icons.controller();
        QStringList queues;
        QImage delivered;
        controller->loadIcon(icons.imageFile(u"red.png"_s, Qt::red), u"id"_s, [&](const QImage& image) {
            queues.append(icons.m_dispatch.currentQueueLabel());
            delivered = image;
        });
        // Nothing may be delivered inside the call itself, even though the source is ready to
        // read.
        QVERIFY(delivered.isNull());
        icons.m_dispatch.runUntilIdle();
        QCOMPARE(queues, QStringList{u"main"_s});
        QCOMPARE(centre(delivered), QColor(Qt::red));
        // The same load later comes from memory, still through the queues.
        controller->loadIcon(QUrl(), u"id"_s, [&](const QImage& image) { delivered = image.mirrored(); });
        QCOMPARE(centre(delivered), QColor(Qt::red));
        icons.m_dispatch.runUntilIdle();
        // An empty result would have replaced the earlier image and shown a size of 0 by 0 here.
        QCOMPARE(delivered.size(), QSize(128, 128));
        QCOMPARE(icons.m_dispatch.pendingCount(), 0u);
    }

    // Work still queued when its controller goes away must be dropped: no completion, no request
    // to the workspace and no cache folder.
    void loadIconDoesNothingOnceTheControllerIsGone() {
        Icons icons;
        auto controller = icons.controller();
        int completions = 0;
        const QUrl bundle = QUrl::fromLocalFile(icons.m_tree.makeDirectory(u"Applications/Tool.app"_s));
        controller->loadIcon(bundle, u"id"_s, [&](const QImage&) { ++completions; });
        // The reset has to come before the dispatcher runs, so that the load is still waiting when
        // the controller is destroyed.
        controller.reset();
        icons.m_dispatch.runUntilIdle();
        QCOMPARE(completions, 0);
        QVERIFY(icons.m_workspace.m_paths.isEmpty());
        QVERIFY(!QFileInfo::exists(icons.cacheFolder()));
    }

    // Sixteen threads ask for the same icon in each round: eight through controllers of their own,
    // racing for the file on disk, and eight through one shared controller, racing for its memory
    // as well.
    void concurrentLoadsLeaveOneValidFile() {
        Icons icons;
        const QUrl bundle = QUrl::fromLocalFile(icons.m_tree.makeDirectory(u"Applications/Tool.app"_s));
        constexpr int rounds = 12;
        constexpr int loaders = 8;
        // Separate controllers (separate memory caches) share one disk cache, as two processes would.
        std::vector<std::unique_ptr<IconController>> controllers;
        for (int index = 0; index < loaders; ++index)
            controllers.push_back(icons.controller());
        auto shared = icons.controller();
        for (int round = 0; round < rounds; ++round) {
            // A new identifier per round means that no cache knows it yet and the threads really
            // compete to produce it.
            const QString identifier = u"com.example.Race%1"_s.arg(round);
            // The latch counts the 16 threads and releases them together, so their calls overlap
            // instead of following the order of creation.
            std::latch start(2 * loaders);
            // Sized in advance, so each thread writes its own element without a lock; the results
            // are read only after joining.
            std::vector<QImage> results(2 * loaders);
            std::vector<std::thread> threads;
            for (int index = 0; index < 2 * loaders; ++index) {
                // The index is captured by value because the loop changes it while the threads are
                // running.
                threads.emplace_back([&, index] {
                    IconController& controller = index < loaders ? *controllers[size_t(index)] : *shared;
                    start.arrive_and_wait();
                    results[size_t(index)] = controller.icon(bundle, identifier);
                });
            }
            // Checks wait until the threads are joined. A failing QCOMPARE returns from the
            // function, and destroying a std::thread that is still joinable ends the process.
            for (std::thread& thread : threads)
                thread.join();
            for (const QImage& result : results)
                QCOMPARE(centre(result), QColor(Qt::magenta));
            // Reads the file directly, past the caches, to show that the racing writers left a
            // complete image.
            const QImage onDisk(icons.cacheFolder() + u'/' + identifier + u".png"_s, "PNG");
            QCOMPARE(onDisk.size(), QSize(128, 128));
            QCOMPARE(centre(onDisk), QColor(Qt::magenta));
        }
        QStringList expected;
        for (int round = 0; round < rounds; ++round)
            expected.append(u"com.example.Race%1.png"_s.arg(round));
        // Text order differs from the counting order above: "Race10.png" and "Race11.png" come
        // before "Race2.png".
        expected.sort();
        // One file per identifier and no temporary names left over.
        QCOMPARE(filesBelow(icons.cacheFolder()), expected);
    }

    // The mark is made once and returned by reference, so repeated calls give the same object. The
    // text entry "Template" is how the image itself says that only its shape matters.
    void syncedIconIsATemplateMark() {
        Icons icons;
        auto controller = icons.controller();
        const QImage& icon = controller->syncedIcon();
        QCOMPARE(icon.size(), QSize(32, 32));
        QCOMPARE(&controller->syncedIcon(), &icon);
        QCOMPARE(icon.text(u"Template"_s), u"true"_s);
        int opaque = 0;
        int clear = 0;
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                const QColor pixel = icon.pixelColor(x, y);
                // A template carries its shape in the alpha channel only: every visible pixel is black.
                if (pixel.alpha() > 0)
                    QCOMPARE(qMax(pixel.red(), qMax(pixel.green(), pixel.blue())), 0);
                // Each comparison adds 0 or 1. Partly transparent pixels, as on smoothed edges,
                // count in neither sum.
                opaque += pixel.alpha() == 255;
                clear += pixel.alpha() == 0;
            }
        }
        // Of the 1024 pixels more than 50 must be solid and more than 300 empty, which rules out
        // both a blank image and a filled square.
        QVERIFY(opaque > 50);
        QVERIFY(clear > 300);
    }
};

// Creates a QCoreApplication without a display. The tests need it for the main thread's identity
// and the event loop, while QImage works without a GUI application.
QTEST_GUILESS_MAIN(tst_IconController)
#include "tst_IconController.moc"
