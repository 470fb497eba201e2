#include "core/controllers/PendingClaim.h"
#include "core/platform/ConfinedFolder.h"
#include "support/TemporaryTree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>
#include <optional>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

const QString notesFile = u"com.example.notes.plist"_s;

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList everything(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void makeOld(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(
        file.setFileTime(QDateTime::currentDateTime().addSecs(-2 * 3600), QFileDevice::FileModificationTime));
}

} // namespace

class tst_PendingClaim : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Claimed, the file leaves the listing under a hidden name of its own; it comes back under its name, or
    // goes once its content is in place.
    void aClaimHidesTheFileUntilItIsPutBackOrConsumed() {
        TemporaryTree tree;
        const QString pending = tree.makeDirectory(u"Pending"_s);
        tree.writeFile(u"Pending/"_s + notesFile, "sent");
        const ConfinedFolder folder = ConfinedFolder::open(pending).value();

        std::optional<PendingClaim> claim(PendingClaim::take(folder, notesFile).value());
        QVERIFY(folder.entries().value().empty());
        QCOMPARE(everything(pending), QStringList{claim->claimedName()});
        QCOMPARE(PendingClaim::claimedFileName(claim->claimedName()), notesFile);
        QVERIFY(!ConfinedFolder::isTemporaryName(claim->claimedName()));
        QCOMPARE(contents(pending + u'/' + claim->claimedName()), QByteArray("sent"));
        // Nobody else takes it meanwhile, and that is no failure of theirs.
        const auto second = PendingClaim::take(folder, notesFile);
        QVERIFY(!second);
        QCOMPARE(second.error().code, PendingClaim::takenByAnotherRun);

        claim->putBack();
        QCOMPARE(everything(pending), QStringList{notesFile});
        claim.emplace(PendingClaim::take(folder, notesFile).value());
        claim->consume();
        QVERIFY(everything(pending).isEmpty());
    }

    // What a run that died while applying left comes back under its name, however old; the claim of a run
    // still at work stays, and a newer file that arrived meanwhile wins. Names that are not claims of ours
    // stay as they are.
    void abandonedClaimsComeBack_data() {
        QTest::addColumn<QString>("left");      // under Pending/
        QTest::addColumn<bool>("held");         // by a run still at work
        QTest::addColumn<bool>("newerArrived"); // under the pending file's name
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QByteArray>("content"); // of notesFile afterwards
        const QString claim = u".com.example.notes.plist.quillory-claim-1x2y"_s;
        QTest::addRow("abandoned") << claim << false << false << QStringList{notesFile}
                                   << QByteArray("claimed");
        QTest::addRow("held by a run at work")
            << claim << true << false << QStringList{claim} << QByteArray("<missing>");
        QTest::addRow("a newer file arrived")
            << claim << false << true << QStringList{notesFile} << QByteArray("newer");
        const QString temporary = u".com.example.notes.plist.quillory-1x2y"_s;
        QTest::addRow("a temporary file")
            << temporary << false << false << QStringList{temporary} << QByteArray("<missing>");
        const QString hidden = u"..hidden.quillory-claim-1x2y"_s;
        QTest::addRow("the claim of a hidden name")
            << hidden << false << false << QStringList{hidden} << QByteArray("<missing>");
        const QString parent = u"....quillory-claim-1x2y"_s;
        QTest::addRow("the claim of \"..\"")
            << parent << false << false << QStringList{parent} << QByteArray("<missing>");
    }
    void abandonedClaimsComeBack() {
        QFETCH(QString, left);
        QFETCH(bool, held);
        QFETCH(bool, newerArrived);
        QFETCH(QStringList, after);
        QFETCH(QByteArray, content);
        TemporaryTree tree;
        const QString pending = tree.makeDirectory(u"Pending"_s);
        tree.writeFile(u"Pending/"_s + left, "claimed");
        if (newerArrived)
            tree.writeFile(u"Pending/"_s + notesFile, "newer");
        // Older than any sweep of leftovers waits for: a claim is never one of them.
        makeOld(pending + u'/' + left);
        const ConfinedFolder folder = ConfinedFolder::open(pending).value();
        QCOMPARE(folder.removeStaleTemporaries(ConfinedFolder::staleTemporaryAge),
                 ConfinedFolder::isTemporaryName(left) ? 1 : 0);
        if (ConfinedFolder::isTemporaryName(left))
            tree.writeFile(u"Pending/"_s + left, "claimed");

        std::optional<FileDescriptor> lock;
        if (held)
            lock.emplace(folder.lockFile(left).value());
        PendingClaim::recoverAbandoned(folder);
        QCOMPARE(everything(pending), after);
        QCOMPARE(contents(pending + u'/' + notesFile), content);

        // Once its run is gone, the held claim comes back too.
        lock.reset();
        PendingClaim::recoverAbandoned(folder);
        if (held)
            QCOMPARE(everything(pending), QStringList{notesFile});
    }
};

QTEST_GUILESS_MAIN(tst_PendingClaim)
#include "tst_PendingClaim.moc"
