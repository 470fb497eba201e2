#include "app/cli/AgentCoordinator.h"
#include "app/cli/NoDirectoryChooser.h"
#include "app/composition/DependencyContainer.h"
#include "core/controllers/ApplicationController.h"
#include "core/controllers/MachineController.h"
#include "core/controllers/OperationController.h"
#include "core/controllers/OperationFactory.h"
#include "core/controllers/SyncController.h"
#include "core/models/Settings.h"
#include "core/platform/NotificationCenter.h"
#include "plist/PropertyListReader.h"
#include "support/BundleFixture.h"
#include "support/FakeSystem.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace quillory;
using namespace quillory::test;

// The agent's coordinator (AgentCoordinator) routing what the controllers report. The program's name keeps
// filter words of the catalogue out of the temporary folders' paths.
namespace {

const QString editor = u"com.example.editor"_s;

// The agent's composition root on fakes: one computer, "studio", with Editor installed and its preferences
// file, and a destination folder. Nothing runs until the test moves the virtual clock.
class Agent final {
public:
    Agent() {
        BundleFixture::writeBundle(m_system.tree, u"home/Applications/Editor.app"_s,
                                   BundleFixture::infoPlist(editor, u"Editor"_s));
        m_system.tree.writeXmlPlist(u"home/Library/Preferences/"_s + editor + u".plist"_s,
                                    {{u"Theme"_s, u"Light"_s}});
        if (!Settings(m_system.defaults)
                 .setDestination(QUrl::fromLocalFile(m_system.tree.makeDirectory(u"Cloud"_s))))
            qFatal("the destination could not be stored");
        m_root = DependencyContainer::make(m_services, DependencyContainer::Publication::publish).value();
        m_coordinator = std::make_unique<AgentCoordinator>(*m_root, m_system.defaults);
    }

    QString theme() const {
        const auto contents = PropertyListReader::readDictionaryFile(
            m_system.tree.path(u"home/Library/Preferences/"_s + editor + u".plist"_s), {u"Theme"_s});
        return contents ? PlistValue::stringEntry(*contents, u"Theme"_s).value_or(u"<no theme>"_s)
                        : u"<unreadable>"_s;
    }
    QString pendingFile() const {
        return m_system.tree.path(u"Cloud/Sync/studio/Pending/"_s + editor + u".plist"_s);
    }
    QStringList notifications() const {
        QStringList result;
        for (const UserNotification& notification : m_system.notifications.notifications())
            result.append(notification.subtitle + u": "_s + notification.body);
        return result;
    }

    FakeSystem m_system;
    NotificationCenter m_notificationCenter;
    NoDirectoryChooser m_directoryChooser;
    PlatformServices m_services{m_system.system(), m_notificationCenter, m_directoryChooser};
    std::unique_ptr<DependencyContainer> m_root;
    std::unique_ptr<AgentCoordinator> m_coordinator;
};

} // namespace

class tst_CoordinatorRouting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The registry's own timer finds the user away; the coordinator hands the new state to the engine, which
    // quits the running application, moves the file into place and starts it again.
    void theRegistryTurningIdleAppliesWhatWaits() {
        Agent agent;
        agent.m_root->applicationController().load(
            ApplicationController::applicationDirectories(agent.m_system.folders).value());
        agent.m_system.dispatch.runUntilIdle();
        QVERIFY(agent.m_coordinator->hasLoadedApplications());
        QCOMPARE(agent.m_root->syncController().applications().size(), 1);
        // Left by another computer for this one.
        agent.m_system.tree.writeXmlPlist(u"Cloud/Sync/studio/Pending/"_s + editor + u".plist"_s,
                                          {{u"Theme"_s, u"Dark"_s}});
        agent.m_system.workspace.setRunning({editor});

        // Away for exactly the threshold is still active: ticks come and go and nothing happens.
        agent.m_system.idle.m_idleTime = MachineController::threshold;
        agent.m_system.dispatch.advance(3 * MachineController::timerInterval);
        QCOMPARE(agent.m_root->machineController().machine().state(), Machine::State::active);
        QVERIFY(agent.m_system.workspace.terminated().isEmpty());
        QVERIFY(QFileInfo::exists(agent.pendingFile()));

        agent.m_system.idle.m_idleTime = MachineController::threshold + 0.5;
        agent.m_system.dispatch.advance(MachineController::timerInterval - 1ms);
        QVERIFY(agent.m_system.workspace.terminated().isEmpty());
        agent.m_system.dispatch.advance(1ms);
        QCOMPARE(agent.m_root->machineController().machine().state(), Machine::State::idle);
        QCOMPARE(agent.m_system.workspace.terminated(), QStringList{editor});

        agent.m_system.dispatch.advance(30s);
        QCOMPARE(agent.theme(), u"Dark"_s);
        QVERIFY(!QFileInfo::exists(agent.pendingFile()));
        QCOMPARE(agent.m_system.workspace.launched(), QStringList{editor});
        QCOMPARE(agent.notifications(),
                 (QStringList{u"Editor: Quit Editor"_s, u"Editor: Editor was updated and restarted"_s}));
        QVERIFY(!agent.m_root->operationController().isExecuting());
    }

    // On every change of state, with backupWhenIdle on, exactly the applications that already have a backup
    // of this computer are backed up again; with it off or absent, nothing is.
    void aChangeOfStateBacksUpAgainWhatWasBackedUp_data() {
        QTest::addColumn<QString>("setting"); // "absent", "false", "true"
        QTest::addColumn<bool>("backsUp");
        QTest::addRow("absent") << u"absent"_s << false;
        QTest::addRow("off") << u"false"_s << false;
        QTest::addRow("on") << u"true"_s << true;
    }
    void aChangeOfStateBacksUpAgainWhatWasBackedUp() {
        QFETCH(QString, setting);
        QFETCH(bool, backsUp);
        Agent agent;
        BundleFixture::writeBundle(agent.m_system.tree, u"home/Applications/Paint.app"_s,
                                   BundleFixture::infoPlist(u"com.example.paint"_s, u"Paint"_s));
        agent.m_system.tree.writeXmlPlist(u"home/Library/Preferences/com.example.paint.plist"_s,
                                          {{u"Size"_s, 1}});
        if (setting != u"absent"_s)
            QVERIFY(Settings(agent.m_system.defaults).setBackupWhenIdle(setting == u"true"_s));
        agent.m_root->applicationController().load(
            ApplicationController::applicationDirectories(agent.m_system.folders).value());
        agent.m_system.dispatch.runUntilIdle();
        // Editor was backed up once, long ago; Paint never was.
        const QString editorBackup = agent.m_system.tree.writeFile(
            u"Cloud/studio/Library/Preferences/"_s + editor + u".plist"_s, "old backup");
        QFile old(editorBackup);
        QVERIFY(old.open(QIODevice::ReadWrite));
        QVERIFY(
            old.setFileTime(QDateTime(QDate(2001, 3, 24), QTime(12, 0)), QFileDevice::FileModificationTime));
        old.close();

        for (const double idle : {MachineController::threshold + 1, 0.0}) {
            agent.m_system.idle.m_idleTime = idle;
            agent.m_system.dispatch.advance(MachineController::timerInterval);
            const QDateTime date = QFileInfo(editorBackup).lastModified();
            QCOMPARE(date.date().year() > 2001, backsUp);
            QVERIFY(!QFileInfo::exists(
                agent.m_system.tree.path(u"Cloud/studio/Library/Preferences/com.example.paint.plist"_s)));
        }
    }
};

QTEST_GUILESS_MAIN(tst_CoordinatorRouting)
#include "tst_CoordinatorRouting.moc"
