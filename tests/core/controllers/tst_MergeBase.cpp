/*
 * Exercises MergeBase against a real temporary folder tree: what it remembers per application, how
 * much it keeps, and what it refuses to read or overwrite. Each test builds its own Fixture, so no
 * stored state passes from one test or data row to the next. Tests mostly store through
 * rememberReceived and rememberPushed and read back through contents, while small helpers check
 * bytes and permission bits on disk directly. The failure tests put something wrong at the base's
 * path, its folder or its identifier, then check that reading gives nothing and that files outside
 * stay unchanged.
 */
#include "core/controllers/MergeBase.h"
#include "plist/PropertyListWriter.h"
#include "support/StandardOutputCapture.h"
#include "support/TemporaryTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

const QString notes = u"com.example.notes"_s;

QByteArray preferences(const QString& theme) {
    return PropertyListWriter::write({{u"Theme"_s, theme}}, PropertyListFormat::xml);
}

// The marker keeps a file that cannot be opened distinct from one that is empty.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Uses lstat so that a link reports its own mode, not its target's. The mask drops the file type
// bits: a regular file's 0100600 becomes 0600. A failed lstat gives 0, which matches no mode
// expected here.
unsigned int modeOf(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The order of the members matters: base is initialised from tree.path, so tree must be declared
// first. It is also destroyed last, once base is gone.
struct Fixture {
    TemporaryTree tree;
    MergeBase base{MergeBase::rootIn(tree.path(u"data"_s))};
};

} // namespace

class tst_MergeBase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void remembersWhatWasReceivedAndPushedSinceAsItsOwn() {
        Fixture fixture;
        using Pushed = std::vector<QByteArray>;
        QVERIFY(fixture.base.contents(notes).isEmpty());
        QVERIFY(fixture.base.rememberPushed(notes, preferences(u"First"_s)));
        // A push before anything was received is kept, but does not stand in for a received
        // content: that stays absent, not empty.
        QCOMPARE(fixture.base.contents(notes).received, std::nullopt);
        QCOMPARE(fixture.base.contents(notes).pushed, Pushed{preferences(u"First"_s)});
        QVERIFY(fixture.base.rememberReceived(notes, preferences(u"Light"_s)));
        QCOMPARE(fixture.base.contents(notes).received, preferences(u"Light"_s));
        // Receiving starts afresh, so the earlier push of First is dropped.
        QCOMPARE(fixture.base.contents(notes).pushed, Pushed());
        // Each push joins those since; the same one twice is kept once.
        QVERIFY(fixture.base.rememberPushed(notes, preferences(u"Blue"_s)));
        QVERIFY(fixture.base.rememberPushed(notes, preferences(u"Dark"_s)));
        QVERIFY(fixture.base.rememberPushed(notes, preferences(u"Dark"_s)));
        QCOMPARE(fixture.base.contents(notes).received, preferences(u"Light"_s));
        QCOMPARE(fixture.base.contents(notes).pushed,
                 (Pushed{preferences(u"Blue"_s), preferences(u"Dark"_s)}));
        // What arrives next is the one base.
        QVERIFY(fixture.base.rememberReceived(notes, preferences(u"Green"_s)));
        QCOMPARE(fixture.base.contents(notes).received, preferences(u"Green"_s));
        QCOMPARE(fixture.base.contents(notes).pushed, Pushed());
        // Beside the history, this computer's own.
        QCOMPARE(fixture.base.root(), fixture.tree.path(u"data/Quillory/Bases"_s));
        QCOMPARE(modeOf(fixture.base.root()), 0700u);
        QCOMPARE(modeOf(fixture.base.pathOf(notes)), 0600u);
        // One file, nothing left beside it.
        QCOMPARE(QDir(fixture.base.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{notes + u".plist"_s});
        // Each application has its own.
        QVERIFY(fixture.base.contents(u"com.example.paint"_s).isEmpty());
    }

    // The pushes kept since the last receive are bounded, the oldest going first; the newest always stays.
    void thePushesKeptAreBounded() {
        Fixture fixture;
        const qint64 quarter = MergeBase::maxContentSize / 4;
        const auto big = [&](char fill, qint64 size) { return QByteArray(size, fill); };
        QVERIFY(fixture.base.rememberReceived(notes, big('r', quarter)));
        // Five pushes of a quarter each exceed the limit by one, so a goes and b to e remain. The
        // received quarter survives as well, which shows that it does not count towards the limit
        // on pushes.
        for (const char fill : {'a', 'b', 'c', 'd', 'e'})
            QVERIFY(fixture.base.rememberPushed(notes, big(fill, quarter)));
        MergeBase::Contents contents = fixture.base.contents(notes);
        QCOMPARE(contents.received, big('r', quarter));
        QCOMPARE(contents.pushed, (std::vector<QByteArray>{big('b', quarter), big('c', quarter),
                                                           big('d', quarter), big('e', quarter)}));
        // A push of exactly the limit is still accepted, but leaves no room for b to e.
        QVERIFY(fixture.base.rememberPushed(notes, big('f', MergeBase::maxContentSize)));
        contents = fixture.base.contents(notes);
        QCOMPARE(contents.received, big('r', quarter));
        QCOMPARE(contents.pushed, std::vector<QByteArray>{big('f', MergeBase::maxContentSize)});
        // One byte over the limit is refused outright, and the refusal must not cost the push
        // already kept.
        QVERIFY(!fixture.base.rememberPushed(notes, big('g', MergeBase::maxContentSize + 1)));
        QCOMPARE(fixture.base.contents(notes).pushed,
                 std::vector<QByteArray>{big('f', MergeBase::maxContentSize)});
    }

    // A base that is not one of ours counts as none, said once, and is never followed.
    void aBadBaseIsNone_data() {
        QTest::addColumn<QString>("kind");
        QTest::addRow("a link to a good base elsewhere") << u"link"_s;
        QTest::addRow("not a property list") << u"damaged"_s;
        QTest::addRow("a content that does not match its hash") << u"hash"_s;
        QTest::addRow("a content that is no data") << u"type"_s;
        QTest::addRow("pushes without their hashes") << u"pushes"_s;
        QTest::addRow("a property list of something else") << u"foreign"_s;
        QTest::addRow("huge") << u"huge"_s;
        QTest::addRow("a folder") << u"folder"_s;
        QTest::addRow("a FIFO") << u"fifo"_s;
    }
    void aBadBaseIsNone() {
        QFETCH(QString, kind);
        Fixture fixture;
        QVERIFY(fixture.base.rememberReceived(notes, preferences(u"Light"_s)));
        const QString path = fixture.base.pathOf(notes);
        const QByteArray good = contents(path);
        // The path has to be free, as link and mkfifo fail on an existing name. The first
        // rememberReceived also made the folder that the replacements below go into.
        QVERIFY(QFile::remove(path));
        const QString outside = fixture.tree.writeFile(u"outside/base.plist"_s, good);
        if (kind == u"link"_s) {
            // The target is a valid base, so an empty result can only come from refusing the link.
            QVERIFY(QFile::link(outside, path));
        } else if (kind == u"damaged"_s) {
            fixture.tree.writeFile(QDir(fixture.tree.root()).relativeFilePath(path), "not a property list");
        } else if (kind == u"hash"_s) {
            QByteArray changed = good;
            const QByteArray light = preferences(u"Light"_s);
            // Light and Dirty have the same length, so the file's layout stays intact and only the
            // content stops matching its hash.
            changed.replace(light, preferences(u"Dirty"_s).left(light.size()));
            // Fails if the replace found nothing, as the row would then test an undamaged base.
            QVERIFY(changed != good);
            fixture.tree.writeFile(QDir(fixture.tree.root()).relativeFilePath(path), changed);
        } else if (kind == u"type"_s) {
            fixture.tree.writeBinaryPlist(QDir(fixture.tree.root()).relativeFilePath(path),
                                          {{u"ReceivedSHA256"_s, u"0"_s}, {u"Received"_s, u"text"_s}});
        } else if (kind == u"pushes"_s) {
            fixture.tree.writeBinaryPlist(QDir(fixture.tree.root()).relativeFilePath(path),
                                          {{u"Pushed"_s, PlistValue::Array{QByteArray("x")}}});
        } else if (kind == u"foreign"_s) {
            fixture.tree.writeBinaryPlist(QDir(fixture.tree.root()).relativeFilePath(path),
                                          {{u"Theme"_s, u"x"_s}});
        } else if (kind == u"huge"_s) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(3 * MergeBase::maxContentSize));
        } else if (kind == u"folder"_s) {
            QVERIFY(QDir().mkpath(path));
        } else {
            // Takes every kind not named above, so a new row needs its own branch. Opening a FIFO
            // for reading normally waits for a writer, so a plain open would hang here.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }

        // Must start before the first read, which is the one expected to log. The second read has
        // to be just as empty but add no line.
        StandardOutputCapture log;
        QVERIFY(fixture.base.contents(notes).isEmpty());
        QVERIFY(fixture.base.contents(notes).isEmpty());
        const QStringList lines = log.lines().filter(u"Ignored the merge base "_s + path);
        QVERIFY2(lines.size() == 1, qPrintable(log.lines().join(u'\n')));
        // A new base replaces what is there, a link itself, never what it points to; a folder is not ours.
        const auto remembered = fixture.base.rememberReceived(notes, preferences(u"Dark"_s));
        QCOMPARE(bool(remembered), kind != u"folder"_s);
        // Holds for each kind, but matters most for the link: writing through it would have
        // changed this file.
        QCOMPARE(contents(outside), good);
        if (remembered) {
            QVERIFY(!QFileInfo(path).isSymLink());
            QCOMPARE(fixture.base.contents(notes).received, preferences(u"Dark"_s));
        }
    }

    // A link planted in place of the Bases folder costs nothing where it points.
    void aLinkInPlaceOfTheFolderIsNeverFollowed() {
        Fixture fixture;
        const QString outside = fixture.tree.makeDirectory(u"outside"_s);
        // Has the very name the base for notes would get, so a write through the linked folder
        // would overwrite it.
        fixture.tree.writeFile(u"outside/com.example.notes.plist"_s, "mine");
        fixture.tree.makeDirectory(u"data/Quillory"_s);
        fixture.tree.makeSymlink(u"data/Quillory/Bases"_s, outside);
        // Unlike a link at the base file itself, a linked folder is not replaced: the call fails.
        QVERIFY(!fixture.base.rememberReceived(notes, preferences(u"Light"_s)));
        QVERIFY(fixture.base.contents(notes).isEmpty());
        QCOMPARE(contents(outside + u"/com.example.notes.plist"_s), QByteArray("mine"));
    }

    void identifiersThatAreNoPlainNameAreRefused_data() {
        QTest::addColumn<QString>("identifier");
        QTest::addRow("empty") << QString();
        QTest::addRow("a path") << u"../elsewhere"_s;
        QTest::addRow("dot dot") << u".."_s;
        QTest::addRow("hidden") << u".hidden"_s;
    }
    void identifiersThatAreNoPlainNameAreRefused() {
        QFETCH(QString, identifier);
        Fixture fixture;
        QVERIFY(!fixture.base.rememberReceived(identifier, preferences(u"Light"_s)));
        QVERIFY(fixture.base.contents(identifier).isEmpty());
        // Refusal has to come before any folder is made. Checking the top folder also covers the
        // path row, which would otherwise land beside Bases rather than in it.
        QVERIFY(!QFileInfo::exists(fixture.tree.path(u"data"_s)));
    }
};

// Supplies a main without a GUI application, so the tests need no display. The moc include has to
// come after the class, whose Q_OBJECT code it defines.
QTEST_GUILESS_MAIN(tst_MergeBase)
#include "tst_MergeBase.moc"
