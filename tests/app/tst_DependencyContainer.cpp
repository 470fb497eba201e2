/*
 * Checks what DependencyContainer::make builds, refuses and writes under the different Publication
 * values, with fakes in place of the platform. A test makes a Services, stores a destination
 * through Settings, calls make and then looks at the returned object or at the folders of the fake
 * tree. The destination has to be stored before make is called, since make is handed the platform
 * services and the publication but no path. A refusal comes back as a variant, which the tests
 * take apart with std::get or turn into text with describe.
 */
#include "app/cli/NoDirectoryChooser.h"
#include "app/composition/DependencyContainer.h"
#include "core/controllers/MachineController.h"
#include "core/controllers/SyncController.h"
#include "core/models/Settings.h"
#include "core/platform/ConfinedFolder.h"
#include "core/platform/NotificationCenter.h"
#include "plist/PropertyListReader.h"
#include "support/FakeSystem.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

// Lets the enum be a column of a test table, read back by QFETCH. The macro belongs outside every
// namespace, hence the full name.
Q_DECLARE_METATYPE(quillory::DependencyContainer::Publication)

namespace {

// The platform side on fakes, for one computer named "studio".
struct Services : FakeSystem {
    // Lists one level only, by name. Hidden entries are included so that a stray dot file would
    // show up in a comparison, and QDir sorts by name, so a result can be compared with a fixed
    // list. A folder that does not exist gives an empty list.
    QStringList everythingBelow(const QString& relative) const {
        QStringList found;
        for (const QFileInfo& info :
             QDir(tree.path(relative)).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            found.append(info.fileName());
        return found;
    }

    NotificationCenter notificationCenter;
    NoDirectoryChooser directoryChooser;
    // Stays below the two members it is built from, as members are initialised in the order of
    // their declaration.
    PlatformServices platform{system(), notificationCenter, directoryChooser};
};

} // namespace

// The class has no fields: each test builds its own Services, so none depends on what another left
// or on their order.
class tst_DependencyContainer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noDestinationBuildsNothing_data() {
        QTest::addColumn<QString>("destination");
        QTest::addRow("never set") << QString();
        QTest::addRow("not a local folder") << u"https://example.com/share"_s;
    }
    void noDestinationBuildsNothing() {
        QFETCH(QString, destination);
        Services services;
        // The first row stores nothing at all. In the second the web address is accepted by
        // setDestination, so it is make that has to turn it down.
        if (!destination.isEmpty())
            QVERIFY(Settings(services.defaults).setDestination(QUrl(destination)));
        for (const auto publication :
             {DependencyContainer::Publication::publish, DependencyContainer::Publication::none}) {
            const auto root = DependencyContainer::make(services.platform, publication);
            QVERIFY(!root);
            // std::get throws if the variant holds another kind of error, so this checks the kind
            // as well as the value.
            QCOMPARE(std::get<DependencyContainerError>(root.error()),
                     DependencyContainerError::noBackupDestination);
        }
    }

    // Only the running engine of a desktop that does not say which application is in front follows the
    // stores; a one-off command keeps the rules of a known front wherever it runs.
    void theStoresAreFollowedOnlyWhereTheFrontIsUnknown_data() {
        // All four combinations of the two inputs; follows is true only for publish together with
        // an unknown front.
        QTest::addColumn<bool>("seesFront");
        QTest::addColumn<bool>("publish");
        QTest::addColumn<bool>("follows");
        QTest::addRow("engine, front known") << true << true << false;
        QTest::addRow("engine, front unknown") << false << true << true;
        QTest::addRow("one-off command, front unknown") << false << false << false;
        QTest::addRow("one-off command, front known") << true << false << false;
    }
    void theStoresAreFollowedOnlyWhereTheFrontIsUnknown() {
        QFETCH(bool, seesFront);
        QFETCH(bool, publish);
        QFETCH(bool, follows);
        Services services;
        services.workspace.setSeesFrontmostApplication(seesFront);
        QVERIFY(Settings(services.defaults)
                    .setDestination(QUrl::fromLocalFile(services.tree.makeDirectory(u"Cloud"_s))));
        const auto root =
            DependencyContainer::make(services.platform, publish ? DependencyContainer::Publication::publish
                                                                 : DependencyContainer::Publication::none);
        QVERIFY(root);
        QCOMPARE((*root)->quietPeriodPusher() != nullptr, follows);
        // Not simply what the workspace says: for a one-off command with an unknown front,
        // seesFront is false and follows is false, so the controller must still report that it
        // sees the front.
        QCOMPARE((*root)->syncController().seesFrontmostApplication(), !follows);
    }

    // The running program announces this computer and clears what an interrupted run left; a one-off command
    // builds the same controllers and writes nothing.
    void publicationDecidesWhatIsWritten_data() {
        QTest::addColumn<bool>("publish");
        QTest::addRow("the program and the agent") << true;
        QTest::addRow("a one-off command") << false;
    }
    void publicationDecidesWhatIsWritten() {
        QFETCH(bool, publish);
        Services services;
        const QString destination = services.tree.makeDirectory(u"Cloud"_s);
        QVERIFY(Settings(services.defaults).setDestination(QUrl::fromLocalFile(destination)));
        // The name comes from the function that names temporary files, so the file is recognised
        // as a leftover without the test repeating the pattern.
        const QString leftover =
            u"Cloud/Sync/studio/Pending/"_s + ConfinedFolder::temporaryName(u"x.plist"_s);
        QFile file(services.tree.writeFile(leftover, "half a file"));
        // setFileTime needs an open file, and ReadWrite opens it without emptying it as WriteOnly
        // would.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-2 * 3600),
                                 QFileDevice::FileModificationTime));
        file.close();
        // An apply killed before it finished: its claim is never a leftover, and comes back as a waiting
        // file.
        const QString claim = u"Cloud/Sync/studio/Pending/.x.plist.quillory-claim-1x2y"_s;
        QFile claimed(services.tree.writeFile(claim, "claimed"));
        QVERIFY(claimed.open(QIODevice::ReadWrite));
        // As old as the leftover, 2 * 3600 = 7200 seconds, so the different fates of the two files
        // below cannot come from their age.
        QVERIFY(claimed.setFileTime(QDateTime::currentDateTime().addSecs(-2 * 3600),
                                    QFileDevice::FileModificationTime));
        claimed.close();

        const auto root =
            DependencyContainer::make(services.platform, publish ? DependencyContainer::Publication::publish
                                                                 : DependencyContainer::Publication::none);
        QVERIFY(root);
        QCOMPARE((*root)->isPublished(), publish);
        QCOMPARE((*root)->syncController().destination(), destination + u"/Sync"_s);
        QCOMPARE((*root)->machineController().machine().name(), u"studio"_s);
        QCOMPARE(services.dispatch.timersScheduled() > 0, publish);
        QCOMPARE(QFile::exists(services.tree.path(leftover)), !publish);
        QCOMPARE(QFile::exists(services.tree.path(claim)), !publish);
        // The claim's content is back under its plain name only when publishing; otherwise both
        // dot files stay exactly where the test put them.
        QCOMPARE(QFile::exists(services.tree.path(u"Cloud/Sync/studio/Pending/x.plist"_s)), publish);
        if (publish) {
            QCOMPARE(services.everythingBelow(u"Cloud/studio/Info"_s),
                     (QStringList{u"Computer.plist"_s, u"Computer.tiff"_s}));
            const auto record = PropertyListReader::readDictionaryFile(
                services.tree.path(u"Cloud/studio/Info/Computer.plist"_s), {u"state"_s});
            QCOMPARE(record->at(u"state"_s), PlistValue(u"active"_s));
        } else {
            // Sync is there because the test itself wrote two files below it; a folder for
            // "studio" beside it would mean that the command had announced the computer.
            QCOMPARE(services.everythingBelow(u"Cloud"_s), QStringList{u"Sync"_s});
        }
    }

    // A destination that has gone is never made again: the agent refuses it, saying where it was; the program
    // is built all the same, unpublished, so its window can say so and offer another; a one-off command needs
    // no record.
    void aMissingDestinationIsNeverMade_data() {
        QTest::addColumn<DependencyContainer::Publication>("publication");
        QTest::addColumn<bool>("built");
        QTest::addRow("the agent") << DependencyContainer::Publication::publish << false;
        QTest::addRow("the program") << DependencyContainer::Publication::publishWhereThere << true;
        QTest::addRow("a one-off command") << DependencyContainer::Publication::none << true;
    }
    void aMissingDestinationIsNeverMade() {
        QFETCH(DependencyContainer::Publication, publication);
        QFETCH(bool, built);
        Services services;
        // Only the parent is made. The destination is a path inside it that does not exist, like a
        // folder on a drive that is not there.
        services.tree.makeDirectory(u"Drive"_s);
        const QString destination = services.tree.path(u"Drive/Cloud"_s);
        QVERIFY(Settings(services.defaults).setDestination(QUrl::fromLocalFile(destination)));
        const auto root = DependencyContainer::make(services.platform, publication);
        QCOMPARE(root.has_value(), built);
        if (root) {
            QVERIFY(!(*root)->isPublished());
            // The path is still reported although nothing is there, which is what lets a window
            // name it.
            QCOMPARE((*root)->destination(), QUrl::fromLocalFile(destination));
        } else {
            QCOMPARE(describe(root.error()), u"The backup destination "_s + destination +
                                                 u" does not exist: the drive it is on may not be mounted, "
                                                 u"or the folder was renamed or removed. Choose another "
                                                 u"destination, or make the folder available again."_s);
        }
        QVERIFY(services.everythingBelow(u"Drive"_s).isEmpty());
    }

    // Publishing comes before everything else is built: a destination that refuses it builds no root.
    void aRecordThatCannotBePublishedBuildsNothing() {
        Services services;
        const QString destination = services.tree.makeDirectory(u"Cloud"_s);
        const QString outside = services.tree.makeDirectory(u"outside"_s);
        // The place where this computer's record would go is a link that leads out of the
        // destination; publishing must stop at it instead of writing through it.
        QVERIFY(QFile::link(outside, destination + u"/studio"_s));
        QVERIFY(Settings(services.defaults).setDestination(QUrl::fromLocalFile(destination)));
        const auto root =
            DependencyContainer::make(services.platform, DependencyContainer::Publication::publish);
        QVERIFY(!root);
        QVERIFY(std::holds_alternative<PublishError>(root.error()));
        // The errors are nested: the container's error holds a PublishError, which in turn holds
        // the file system's error.
        const PublishError& publishing = std::get<PublishError>(root.error());
        QVERIFY(std::holds_alternative<FileSystem::Error>(publishing));
        QCOMPARE(std::get<FileSystem::Error>(publishing).refusal, FileSystem::Refusal::link);
        // The error names the link itself, not the folder it points to.
        QCOMPARE(std::get<FileSystem::Error>(publishing).path, destination + u"/studio"_s);
        QVERIFY2(describe(root.error()).contains(u"symbolic link"_s), qPrintable(describe(root.error())));
        QVERIFY(services.everythingBelow(u"outside"_s).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_DependencyContainer)
#include "tst_DependencyContainer.moc"
