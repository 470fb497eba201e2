#include "core/controllers/PreferencesHistory.h"
#include "core/models/HistoryRetention.h"
#include "plist/PropertyListWriter.h"
#include "support/StandardOutputCapture.h"
#include "support/TemporaryTree.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimeZone>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

const QString notes = u"com.example.notes"_s;

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList everything(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

unsigned int permissionsOf(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

QByteArray preferences(const QString& theme) {
    return PropertyListWriter::write({{u"Theme"_s, theme}}, PropertyListFormat::xml);
}

// A history in a temporary data home, on a clock the test moves.
struct Fixture {
    QDateTime now{QDate(2027, 1, 2), QTime(12, 0), QTimeZone::utc()};
    TemporaryTree tree;
    PreferencesHistory history{PreferencesHistory::rootIn(tree.path(u"data"_s)), [this] { return now; }};
    QString folder() const { return history.root() + u'/' + notes; }

    QList<QString> reasons() const {
        QList<QString> reasons;
        const auto versions = history.versions(notes).value();
        for (const HistoryVersion& version : versions)
            reasons.append(version.reason);
        return reasons;
    }
};

} // namespace

class tst_PreferencesHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsTheBytesPrivatelyWithTimeReasonAndHash() {
        Fixture fixture;
        const QByteArray light = preferences(u"Light"_s);
        const auto kept = fixture.history.keep(notes, light, u"applied from laptop"_s);
        QVERIFY(kept);
        QCOMPARE(kept->reason, u"applied from laptop"_s);
        QCOMPARE(kept->time, fixture.now);
        QCOMPARE(kept->size, light.size());
        QCOMPARE(kept->hash,
                 QString::fromLatin1(QCryptographicHash::hash(light, QCryptographicHash::Sha256).toHex()));

        QCOMPARE(permissionsOf(fixture.folder()), 0700u);
        const QStringList files = everything(fixture.folder());
        QCOMPARE(files.size(), 1); // no temporary left
        QCOMPARE(permissionsOf(fixture.folder() + u'/' + files.first()), 0600u);

        const auto versions = fixture.history.versions(notes);
        QVERIFY(versions);
        QCOMPARE(versions->size(), std::size_t(1));
        QCOMPARE(versions->front(), *kept);
        QCOMPARE(fixture.history.content(notes, *kept).value(), light);
        QCOMPARE(fixture.history.identifiers().value(), QStringList{notes});
    }

    void versionsComeNewestFirstAndAnEqualOneIsNotKeptTwice() {
        Fixture fixture;
        QVERIFY(fixture.history.keep(notes, preferences(u"A"_s), u"first"_s));
        fixture.now = fixture.now.addSecs(60);
        QVERIFY(fixture.history.keep(notes, preferences(u"B"_s), u"second"_s));
        fixture.now = fixture.now.addSecs(60);
        // The same as the newest: that one comes back and nothing new is written.
        const auto again = fixture.history.keep(notes, preferences(u"B"_s), u"third"_s);
        QVERIFY(again);
        QCOMPARE(again->reason, u"second"_s);
        QCOMPARE(fixture.reasons(), (QList<QString>{u"second"_s, u"first"_s}));
        // Equal to an older one, but not to the one before it: kept.
        fixture.now = fixture.now.addSecs(60);
        QVERIFY(fixture.history.keep(notes, preferences(u"A"_s), u"fourth"_s));
        QCOMPARE(fixture.reasons(), (QList<QString>{u"fourth"_s, u"second"_s, u"first"_s}));
    }

    // Ten versions a day apart, then one an hour for a day, then one a minute for an hour: each keep prunes
    // by the rule as the clock stands then.
    void keepingPrunesByTheRetentionRule() {
        Fixture fixture;
        const QDateTime start = fixture.now;
        int counter = 0;
        const auto keepOne = [&] {
            ++counter;
            QVERIFY(
                fixture.history.keep(notes, preferences(QString::number(counter)), QString::number(counter)));
        };
        for (int day = 0; day < 40; ++day) {
            fixture.now = start.addDays(day);
            keepOne();
        }
        // Within the last 30 days of day 39: days 10 to 39 (30 versions).
        QCOMPARE(fixture.history.versions(notes)->size(), std::size_t(30));
        QCOMPARE(fixture.history.versions(notes)->back().reason, u"11"_s);

        for (int quarter = 1; quarter <= 8; ++quarter) {
            fixture.now = start.addDays(39).addSecs(quarter * 15 * 60);
            keepOne();
        }
        // Two hours of quarters after day 39 noon, so it is 14:00: 14:00 to 13:15 in the last hour, 13:00 the
        // one of hour 13, 12:45 the newest of hour 12 (12:30, 12:15 and the noon version go), then day 38's.
        const auto versions = fixture.history.versions(notes).value();
        QStringList reasons;
        for (const HistoryVersion& version : versions)
            reasons.append(version.reason);
        QCOMPARE(reasons.mid(0, 7),
                 (QStringList{u"48"_s, u"47"_s, u"46"_s, u"45"_s, u"44"_s, u"43"_s, u"39"_s}));
        QVERIFY(!reasons.contains(u"42"_s) && !reasons.contains(u"41"_s) && !reasons.contains(u"40"_s));
        // Every version that the rule drops is gone from the folder.
        QCOMPARE(everything(fixture.folder()).size(), qsizetype(versions.size()));

        // Fifty-five within a minute each: at most fifty stay, the oldest going first.
        fixture.now = start.addDays(60);
        for (int index = 0; index < 55; ++index) {
            fixture.now = fixture.now.addSecs(1);
            keepOne();
        }
        const auto last = fixture.history.versions(notes).value();
        QCOMPARE(int(last.size()), HistoryRetention::maxVersions);
        QCOMPARE(last.front().reason, QString::number(counter));
        QCOMPARE(last.back().reason, QString::number(counter - HistoryRetention::maxVersions + 1));
    }

    // What does not belong in a history folder is skipped and logged, never removed and never followed.
    void hostileEntriesAreSkippedAndLogged_data() {
        QTest::addColumn<QString>("kind");
        QTest::addRow("a link to a file elsewhere") << u"link"_s;
        QTest::addRow("a foreign name") << u"foreign"_s;
        QTest::addRow("damaged") << u"damaged"_s;
        QTest::addRow("a hash that does not match") << u"hash"_s;
        QTest::addRow("huge") << u"huge"_s;
        QTest::addRow("a folder") << u"folder"_s;
        QTest::addRow("a FIFO") << u"fifo"_s;
    }
    void hostileEntriesAreSkippedAndLogged() {
        QFETCH(QString, kind);
        Fixture fixture;
        const QString outside = fixture.tree.writeFile(u"outside/secret.plist"_s, preferences(u"Secret"_s));
        QVERIFY(fixture.history.keep(notes, preferences(u"Light"_s), u"first"_s));
        const QString good = everything(fixture.folder()).first();
        const QString name =
            kind == u"foreign"_s ? u"notes.txt"_s : u"20270102T110000000Z-0123456789abcdef.plist"_s;
        const QString path = fixture.folder() + u'/' + name;
        if (kind == u"link"_s) {
            QVERIFY(QFile::link(outside, path));
        } else if (kind == u"foreign"_s || kind == u"damaged"_s) {
            fixture.tree.writeFile(QDir(fixture.tree.root()).relativeFilePath(path), "not a property list");
        } else if (kind == u"hash"_s) {
            // A whole entry of another version, its content changed under its hash.
            QByteArray entry = contents(fixture.folder() + u'/' + good);
            const QByteArray light = preferences(u"Light"_s);
            entry.replace(light, preferences(u"Dirty"_s).left(light.size()));
            QFile::remove(fixture.folder() + u'/' + good);
            fixture.tree.writeFile(QDir(fixture.tree.root()).relativeFilePath(path), entry);
        } else if (kind == u"huge"_s) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(PreferencesHistory::maxContentSize + (qint64{1} << 20)));
        } else if (kind == u"folder"_s) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }

        StandardOutputCapture log;
        const auto versions = fixture.history.versions(notes);
        QVERIFY(versions);
        QCOMPARE(versions->size(), std::size_t(kind == u"hash"_s ? 0 : 1));
        QVERIFY2(log.lines().join(u'\n').contains(u"Skipped "_s + path), qPrintable(log.lines().join(u'\n')));
        // Keeping and pruning go on beside it; the entry stays, and what a link points to is untouched.
        fixture.now = fixture.now.addDays(40);
        QVERIFY(fixture.history.keep(notes, preferences(u"Dark"_s), u"second"_s));
        QVERIFY(QFileInfo(path).isSymLink() || QFileInfo::exists(path));
        QCOMPARE(contents(outside), preferences(u"Secret"_s));
        QCOMPARE(fixture.history.versions(notes)->front().reason, u"second"_s);
    }

    // A version once found sound is not read again while it stays as it was; changed after that (in place or
    // replaced, within the same second, with the same size), it is read again and a damaged one is skipped.
    void aVersionChangedSinceItWasReadIsReadAgain_data() {
        QTest::addColumn<bool>("inPlace");
        QTest::addRow("written over in place") << true;
        QTest::addRow("replaced by another file") << false;
    }
    void aVersionChangedSinceItWasReadIsReadAgain() {
        QFETCH(bool, inPlace);
        Fixture fixture;
        QVERIFY(fixture.history.keep(notes, preferences(u"Light"_s), u"first"_s));
        fixture.now = fixture.now.addSecs(60);
        QVERIFY(fixture.history.keep(notes, preferences(u"Dark"_s), u"second"_s));
        QCOMPARE(fixture.reasons(), (QList<QString>{u"second"_s, u"first"_s}));
        const QString older = fixture.folder() + u'/' + everything(fixture.folder()).first();
        QByteArray entry = contents(older);
        // The same size and the same modification time, the content under its hash changed.
        const QByteArray light = preferences(u"Light"_s);
        entry.replace(light, preferences(u"Dirty"_s).left(light.size()));
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(older).constData(), &before), 0);
        if (inPlace) {
            QFile file(older);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write(entry), qint64(entry.size()));
            file.close();
        } else {
            QVERIFY(QFile::remove(older));
            fixture.tree.writeFile(QDir(fixture.tree.root()).relativeFilePath(older), entry);
        }
        // To the nanosecond.
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(older).constData(), times, 0), 0);

        StandardOutputCapture log;
        QCOMPARE(fixture.reasons(), QList<QString>{u"second"_s});
        QVERIFY2(log.lines().join(u'\n').contains(u"Skipped "_s + older),
                 qPrintable(log.lines().join(u'\n')));
    }

    // A link planted in place of the application's folder, or of the History folder, costs nothing there.
    void aLinkInPlaceOfAFolderIsNeverFollowed_data() {
        QTest::addColumn<QString>("planted");
        QTest::addRow("the application's folder") << u"data/Quillory/History/com.example.notes"_s;
        QTest::addRow("the History folder") << u"data/Quillory/History"_s;
    }
    void aLinkInPlaceOfAFolderIsNeverFollowed() {
        QFETCH(QString, planted);
        Fixture fixture;
        const QString outside = fixture.tree.makeDirectory(u"outside"_s);
        fixture.tree.writeFile(u"outside/keep.txt"_s, "mine");
        QDir().mkpath(QFileInfo(fixture.tree.path(planted)).path());
        fixture.tree.makeSymlink(planted, outside);

        QVERIFY(!fixture.history.keep(notes, preferences(u"Light"_s), u"first"_s));
        QCOMPARE(everything(outside), QStringList{u"keep.txt"_s});
        QVERIFY(!fixture.history.versions(notes));
    }

    void identifiersThatAreNoPlainNameAreRefused_data() {
        QTest::addColumn<QString>("identifier");
        QTest::addRow("empty") << QString();
        QTest::addRow("a path") << u"../elsewhere"_s;
        QTest::addRow("a slash") << u"com/example"_s;
        QTest::addRow("dot dot") << u".."_s;
        QTest::addRow("hidden") << u".hidden"_s;
    }
    void identifiersThatAreNoPlainNameAreRefused() {
        QFETCH(QString, identifier);
        Fixture fixture;
        QVERIFY(!fixture.history.keep(identifier, preferences(u"Light"_s), u"first"_s));
        QVERIFY(!QFileInfo::exists(fixture.history.root()) || everything(fixture.history.root()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_PreferencesHistory)
#include "tst_PreferencesHistory.moc"
