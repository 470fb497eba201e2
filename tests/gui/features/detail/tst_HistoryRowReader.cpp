#include "core/controllers/PreferencesHistory.h"
#include "gui/features/detail/HistoryRowReader.h"
#include "support/TemporaryTree.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace quillory;
using quillory::test::TemporaryTree;

namespace {

const QString identifier = u"com.example.notes"_s;
// Of one length, so that a rewrite in place keeps the file's size.
const QByteArray localContent = "<plist><dict><key>Theme</key><string>Lite</string></dict></plist>";
const QByteArray keptContent = "<plist><dict><key>Theme</key><string>Dark</string></dict></plist>";
const QByteArray laterContent = "<plist><dict><key>Theme</key><string>Rose</string></dict></plist>";

qint64 systemNow() {
    return qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count());
}

// A clock past the settling time: what was just read is taken as settled, so that it is kept.
qint64 settledNow() {
    return systemNow() + std::chrono::nanoseconds(2 * HistoryRowReader::settledAge).count();
}

// One application whose preferences file and history live in a temporary tree; its history holds one kept
// version.
class Fixture final {
public:
    explicit Fixture(const QByteArray& local = localContent)
        : m_history(m_tree.path(u"History"_s)),
          m_application(QUrl::fromLocalFile(m_tree.path(u"Notes.app"_s)),
                        ApplicationPropertyList(u"1"_s, identifier, u"Notes"_s, std::nullopt,
                                                m_tree.path(u"Notes.app/Contents/Info.plist"_s), u"1.0"_s),
                        Preferences(identifier + u".plist"_s, std::nullopt, PreferenceKind::library,
                                    QUrl::fromLocalFile(m_tree.writeFile(
                                        u"Preferences/"_s + identifier + u".plist"_s, local))),
                        false) {
        keep(keptContent, -60);
    }
    Q_DISABLE_COPY_MOVE(Fixture)

    const PreferencesHistory& history() const { return m_history; }
    const Application& application() const { return m_application; }
    QString localPath() const { return m_application.preferences().url().toLocalFile(); }
    QString folder() const { return m_history.root() + u'/' + identifier; }
    // Kept by another PreferencesHistory, as another process keeps it.
    void keep(const QByteArray& content, int secondsAgo) const {
        const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(secondsAgo);
        const PreferencesHistory other(m_history.root(), [when] { return when; });
        QVERIFY(other.keep(identifier, content, u"applied from laptop"_s).has_value());
    }
    QString oldestVersionPath() const {
        const auto versions = m_history.versions(identifier);
        return versions && !versions->empty() ? folder() + u'/' + versions->back().name : QString();
    }

private:
    TemporaryTree m_tree;
    PreferencesHistory m_history;
    Application m_application;
};

// The file system's clock moves on, so that a change made now has a change time of its own even where that
// clock is coarse.
void letTheFileSystemClockMoveOn() {
    QThread::msleep(20);
}

bool rewriteInPlace(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.write(content) == content.size();
}

bool replaceByRename(const QString& path, const QByteArray& content) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}

} // namespace

class tst_HistoryRowReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Whatever changed after a read that was kept, by this program or another, shows at the next read.
    void aChangeShowsAtTheNextRead_data() {
        QTest::addColumn<QByteArray>("local");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("versions");
        QTest::addColumn<bool>("canUndo");
        QTest::addRow("another process keeps a version") << localContent << u"keep"_s << 2 << true;
        QTest::addRow("the version is pruned") << localContent << u"prune"_s << 0 << false;
        QTest::addRow("the history folder goes") << localContent << u"removeFolder"_s << 0 << false;
        QTest::addRow("a restore renames the kept content into place")
            << localContent << u"renameKept"_s << 1 << false;
        QTest::addRow("the file is rewritten in place with the kept content")
            << localContent << u"rewriteKept"_s << 1 << false;
        QTest::addRow("the file that equalled the version is rewritten in place")
            << keptContent << u"rewriteOther"_s << 1 << true;
        QTest::addRow("the file that equalled the version goes")
            << keptContent << u"removeFile"_s << 1 << true;
    }
    void aChangeShowsAtTheNextRead() {
        QFETCH(QByteArray, local);
        QFETCH(QString, change);
        QFETCH(int, versions);
        QFETCH(bool, canUndo);
        Fixture fixture(local);
        HistoryRowReader reader(fixture.history(), settledNow);
        const HistoryRowReader::Row before = reader.row(fixture.application());
        QCOMPARE(before.versions.size(), std::size_t(1));
        QCOMPARE(before.canUndo, local != keptContent);
        QCOMPARE(reader.row(fixture.application()).versions, before.versions);

        letTheFileSystemClockMoveOn();
        if (change == u"keep"_s)
            fixture.keep(laterContent, 0);
        else if (change == u"prune"_s)
            QVERIFY(QFile::remove(fixture.oldestVersionPath()));
        else if (change == u"removeFolder"_s)
            QVERIFY(QDir(fixture.folder()).removeRecursively());
        else if (change == u"renameKept"_s)
            QVERIFY(replaceByRename(fixture.localPath(), keptContent));
        else if (change == u"rewriteKept"_s)
            QVERIFY(rewriteInPlace(fixture.localPath(), keptContent));
        else if (change == u"rewriteOther"_s)
            QVERIFY(rewriteInPlace(fixture.localPath(), laterContent));
        else if (change == u"removeFile"_s)
            QVERIFY(QFile::remove(fixture.localPath()));

        const HistoryRowReader::Row after = reader.row(fixture.application());
        QCOMPARE(after.versions.size(), std::size_t(versions));
        QCOMPARE(after.canUndo, canUndo);
        if (change == u"keep"_s)
            QCOMPARE(after.versions.front().hash, PreferencesHistory::hashOf(laterContent));
    }

    // A folder that did not change since a settled read is not listed again: a version damaged in place,
    // which a read would skip, is still offered (its content is checked against its hash when it is taken).
    // Once the folder changes, it is read again.
    void anUnchangedFolderIsNotReadAgain() {
        Fixture fixture;
        HistoryRowReader reader(fixture.history(), settledNow);
        QCOMPARE(reader.row(fixture.application()).versions.size(), std::size_t(1));
        const QString kept = fixture.oldestVersionPath();
        QVERIFY(rewriteInPlace(kept, "damaged"));
        QCOMPARE(reader.row(fixture.application()).versions.size(), std::size_t(1));

        letTheFileSystemClockMoveOn();
        fixture.keep(laterContent, 0);
        const HistoryRowReader::Row row = reader.row(fixture.application());
        QCOMPARE(row.versions.size(), std::size_t(1));
        QCOMPARE(row.versions.front().hash, PreferencesHistory::hashOf(laterContent));
    }

    // Something changed within the settling time of a read may change again within the same tick of the file
    // system's clock, unseen by its stamp: it is read again every time until it has settled.
    void whatJustChangedIsReadAgainUntilItSettles() {
        Fixture fixture;
        qint64 offset = 0;
        HistoryRowReader reader(fixture.history(), [&offset] { return systemNow() + offset; });
        QCOMPARE(reader.row(fixture.application()).versions.size(), std::size_t(1));
        QVERIFY(rewriteInPlace(fixture.oldestVersionPath(), "damaged"));
        QCOMPARE(reader.row(fixture.application()).versions.size(), std::size_t(0));
        QVERIFY(rewriteInPlace(fixture.localPath(), keptContent));

        // Settled from here on: read once more, then kept.
        offset = std::chrono::nanoseconds(2 * HistoryRowReader::settledAge).count();
        fixture.keep(laterContent, 0);
        HistoryRowReader::Row row = reader.row(fixture.application());
        QCOMPARE(row.versions.size(), std::size_t(1));
        QVERIFY(row.canUndo);
        QVERIFY(rewriteInPlace(fixture.folder() + u'/' + row.versions.front().name, "damaged"));
        row = reader.row(fixture.application());
        QCOMPARE(row.versions.size(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(tst_HistoryRowReader)
#include "tst_HistoryRowReader.moc"
