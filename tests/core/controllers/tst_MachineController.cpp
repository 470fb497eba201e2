#include "core/controllers/IconController.h"
#include "core/controllers/MachineController.h"
#include "core/platform/PlistUserDefaults.h"
#include "core/platform/PropertyListReader.h"
#include "support/FakeHost.h"
#include "support/FakeIdleTimeSource.h"
#include "support/FakeSystemFolders.h"
#include "support/FakeWorkspace.h"
#include "support/ManualDispatch.h"
#include "support/TemporaryTree.h"

#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

class RecordingDelegate final : public MachineControllerDelegate {
public:
    void didChangeState(Machine::State state) override { m_states.append(state); }
    void didUpdateOtherMachines(const QList<Machine>& machines) override { m_updates.append(machines); }
    QList<Machine::State> m_states;
    QList<QList<Machine>> m_updates;
};

// This computer ("studio") with its settings, icon store and idle time in a temporary tree.
class Registry {
public:
    explicit Registry(QString hostName = u"studio"_s, QString localizedName = u"Studio"_s)
        : m_host(std::move(hostName), std::move(localizedName)), m_folders(m_tree.path(u"home"_s)),
          m_defaults(m_tree.path(u"config/defaults.plist"_s)), m_icons(m_folders, m_workspace, m_dispatch) {}

    std::expected<std::unique_ptr<MachineController>, MachineError> create() {
        return MachineController::create({m_host, m_icons, m_workspace, m_idle, m_defaults, m_dispatch});
    }
    QString destination() const { return m_tree.path(u"Cloud"_s); }
    void setDestination() {
        m_tree.makeDirectory(u"Cloud"_s);
        QVERIFY(Settings(m_defaults).setDestination(QUrl::fromLocalFile(destination())));
    }
    QString record(const QString& name = u"studio"_s) const {
        return destination() + u'/' + name + u"/Info/Computer.plist"_s;
    }
    std::optional<QString> recordedState(const QString& name = u"studio"_s) const {
        const auto contents = PropertyListReader::readDictionaryFile(record(name), {u"state"_s});
        if (!contents || !contents->contains(u"state"_s))
            return std::nullopt;
        return contents->at(u"state"_s).string();
    }

    TemporaryTree m_tree;
    FakeHost m_host;
    FakeSystemFolders m_folders;
    FakeWorkspace m_workspace;
    FakeIdleTimeSource m_idle;
    PlistUserDefaults m_defaults;
    ManualDispatch m_dispatch;
    IconController m_icons;
};

} // namespace

Q_DECLARE_METATYPE(std::optional<double>)

class tst_MachineController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void construction_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("localizedName");
        QTest::addColumn<QString>("expected"); // the machine name, or the error
        QTest::addRow("both") << u"studio"_s << u"Studio Mac"_s << u"studio"_s;
        QTest::addRow("no name") << QString() << u"Studio Mac"_s << u"resolveNameFailed"_s;
        QTest::addRow("no localized name") << u"studio"_s << QString() << u"resolveLocalizedNameFailed"_s;
        QTest::addRow("slash in the host name") << u"a/b"_s << u"A"_s << u"a-b"_s;
    }
    void construction() {
        QFETCH(QString, name);
        QFETCH(QString, localizedName);
        QFETCH(QString, expected);
        Registry registry(name, localizedName);
        const auto controller = registry.create();
        if (expected == u"resolveNameFailed"_s || expected == u"resolveLocalizedNameFailed"_s) {
            QVERIFY(!controller.has_value());
            QCOMPARE(controller.error(), expected == u"resolveNameFailed"_s ? MachineError::resolveNameFailed
                                                                              : MachineError::resolveLocalizedNameFailed);
            return;
        }
        QVERIFY(controller.has_value());
        QCOMPARE((*controller)->machine(), Machine(expected, localizedName, Machine::State::active));
        QVERIFY(!QFileInfo::exists(registry.destination())); // construction writes nothing
    }

    void stateRawValues() {
        QCOMPARE(Machine::rawValue(Machine::State::turnedOff), u"Turned off"_s);
        QCOMPARE(Machine::stateFromRawValue(u"idle"_s), Machine::State::idle);
        QCOMPARE(Machine::stateFromRawValue(u"Idle"_s), std::nullopt);
        QCOMPARE(Machine::stateFromRawValue(u"turned off"_s), std::nullopt);
        QCOMPARE(Machine::displayName(Machine::State::turnedOff), u"Turned Off"_s);
        QCOMPARE(Machine::displayName(Machine::State::active), u"Active"_s);
    }

    void threshold_data() {
        QTest::addColumn<std::optional<double>>("idle");
        QTest::addColumn<int>("expected");
        QTest::addRow("no idle time") << std::optional<double>() << int(Machine::State::active);
        QTest::addRow("exactly ten seconds") << std::optional(10.0) << int(Machine::State::active);
        QTest::addRow("just above") << std::optional(10.001) << int(Machine::State::idle);
        QTest::addRow("long idle") << std::optional(3600.0) << int(Machine::State::idle);
    }
    void threshold() {
        QFETCH(std::optional<double>, idle);
        QFETCH(int, expected);
        Registry registry;
        registry.m_idle.m_idleTime = idle;
        auto controller = std::move(registry.create().value());
        QCOMPARE(int(controller->refreshState()), expected);
    }

    void stateChangesWriteTheRecordOnce() {
        Registry registry;
        auto controller = std::move(registry.create().value());
        RecordingDelegate delegate;
        controller->setDelegate(&delegate);

        // Without a destination, in memory only.
        registry.m_idle.m_idleTime = 60;
        QCOMPARE(controller->refreshState(), Machine::State::idle);
        QCOMPARE(controller->machine().state(), Machine::State::idle);
        QVERIFY(delegate.m_states.isEmpty());
        controller->turnOff();
        QVERIFY(!QFileInfo::exists(registry.destination()));
        QCOMPARE(controller->refreshOtherMachines().has_value(), true);
        QVERIFY(delegate.m_updates.isEmpty());

        registry.setDestination();
        QVERIFY(controller->publish(QUrl::fromLocalFile(registry.destination())).has_value());
        QCOMPARE(registry.recordedState(), u"idle"_s);
        registry.m_idle.m_idleTime = 1;
        QCOMPARE(controller->refreshState(), Machine::State::active);
        QCOMPARE(registry.recordedState(), u"active"_s);
        QCOMPARE(delegate.m_states, QList<Machine::State>{Machine::State::active});

        // Unchanged: nothing written, nobody told.
        QFile::remove(registry.record());
        QCOMPARE(controller->refreshState(), Machine::State::active);
        QVERIFY(!QFileInfo::exists(registry.record()));
        QCOMPARE(delegate.m_states.size(), 1);

        controller->turnOff();
        QCOMPARE(registry.recordedState(), u"Turned off"_s);
        // The next tick moves on from turned off, which counts as a change.
        QCOMPARE(controller->refreshState(), Machine::State::active);
        QCOMPARE(registry.recordedState(), u"active"_s);
        QCOMPARE(delegate.m_states.size(), 2);
    }

    void publishKeepsTheIconAndReplacesTheRecord() {
        Registry registry;
        registry.setDestination();
        auto controller = std::move(registry.create().value());
        QVERIFY(controller->publish(QUrl::fromLocalFile(registry.destination())).has_value());
        const QString icon = registry.destination() + u"/studio/Info/Computer.tiff"_s;
        QFile iconFile(icon);
        QVERIFY(iconFile.open(QIODevice::ReadOnly));
        QVERIFY(iconFile.readAll().startsWith("\x89PNG\r\n\x1a\n")); // PNG data despite the name
        iconFile.close();
        const auto record = PropertyListReader::readFile(registry.record());
        QVERIFY(record.has_value());
        QCOMPARE(*record, PlistValue(PlistValue::Dictionary{{u"name"_s, u"studio"_s},
                                                            {u"localizedName"_s, u"Studio"_s},
                                                            {u"state"_s, u"active"_s}}));

        controller->turnOff();
        registry.m_tree.writeFile(u"Cloud/studio/Info/Computer.tiff"_s, "kept");
        registry.m_tree.writeFile(u"Cloud/studio/Info/Computer.plist"_s, "replaced");
        QVERIFY(controller->publish(QUrl::fromLocalFile(registry.destination())).has_value());
        QVERIFY(iconFile.open(QIODevice::ReadOnly));
        QCOMPARE(iconFile.readAll(), QByteArray("kept"));
        QCOMPARE(registry.recordedState(), u"Turned off"_s); // publish writes the state in memory
    }

    void publishFailsWhenTheInfoFolderCannotBeMade() {
        Registry registry;
        registry.setDestination();
        registry.m_tree.writeFile(u"Cloud/studio"_s, "a plain file where the machine folder goes");
        auto controller = std::move(registry.create().value());
        const auto published = controller->publish(QUrl::fromLocalFile(registry.destination()));
        QVERIFY(!published.has_value());
        QVERIFY(std::holds_alternative<FileSystem::Error>(published.error()));
    }

    void otherMachines() {
        Registry registry;
        registry.setDestination();
        const auto writeRecord = [&](const QString& folder, const PlistValue::Dictionary& record, bool binary = false) {
            const QString path = u"Cloud/"_s + folder + u"/Info/Computer.plist"_s;
            binary ? registry.m_tree.writeBinaryPlist(path, record) : registry.m_tree.writeXmlPlist(path, record);
        };
        const auto computer = [](const QString& name, const QString& state) {
            return PlistValue::Dictionary{{u"name"_s, name}, {u"localizedName"_s, name.toUpper()}, {u"state"_s, state}};
        };
        writeRecord(u"laptop"_s, computer(u"laptop"_s, u"idle"_s));
        writeRecord(u"attic"_s, computer(u"attic"_s, u"Turned off"_s), true);
        writeRecord(u"zz-renamed"_s, computer(u"old-name"_s, u"active"_s)); // folder names are not compared
        writeRecord(u"capital"_s, computer(u"capital"_s, u"Idle"_s));
        writeRecord(u"copy-of-me"_s, computer(u"studio"_s, u"active"_s));
        writeRecord(u"escape"_s, computer(u"../escape"_s, u"active"_s));
        writeRecord(u"slash"_s, computer(u"a/b"_s, u"active"_s));
        writeRecord(u"empty"_s, computer(QString(), u"active"_s));
        PlistValue::Dictionary numberState = computer(u"numbers"_s, u"active"_s);
        numberState[u"state"_s] = PlistValue::fromInteger(1);
        writeRecord(u"numbers"_s, numberState);
        PlistValue::Dictionary missing = computer(u"missing"_s, u"active"_s);
        missing.erase(u"localizedName"_s);
        writeRecord(u"missing"_s, missing);
        registry.m_tree.writeFile(u"Cloud/broken/Info/Computer.plist"_s, "<plist><dict><key>name</key>");
        registry.m_tree.makeDirectory(u"Cloud/Sync/laptop/Backup"_s);
        registry.m_tree.makeDirectory(u"Cloud/Photos"_s);
        registry.m_tree.writeFile(u"Cloud/notes.txt"_s, "text");
        registry.m_tree.writeXmlPlist(u"Cloud/.hidden/Info/Computer.plist"_s, computer(u"hidden"_s, u"active"_s));

        auto controller = std::move(registry.create().value());
        RecordingDelegate delegate;
        controller->setDelegate(&delegate);
        QVERIFY(controller->refreshOtherMachines().has_value());
        QCOMPARE(delegate.m_updates.size(), 1);
        QCOMPARE(controller->otherMachines(),
                 (QList<Machine>{Machine(u"attic"_s, u"ATTIC"_s, Machine::State::turnedOff),
                                 Machine(u"laptop"_s, u"LAPTOP"_s, Machine::State::idle),
                                 Machine(u"old-name"_s, u"OLD-NAME"_s, Machine::State::active)}));

        // A listing failure keeps the list and tells nobody.
        QVERIFY(Settings(registry.m_defaults).setDestination(QUrl::fromLocalFile(registry.m_tree.path(u"gone"_s))));
        QVERIFY(!controller->refreshOtherMachines().has_value());
        QCOMPARE(controller->otherMachines().size(), 3);
        QCOMPARE(delegate.m_updates.size(), 1);
    }

    void timerRefreshesOthersOnlyWhileActive() {
        Registry registry;
        registry.setDestination();
        auto controller = std::move(registry.create().value());
        RecordingDelegate delegate;
        controller->setDelegate(&delegate);
        registry.m_dispatch.advance(std::chrono::milliseconds(4999));
        QVERIFY(delegate.m_updates.isEmpty());
        registry.m_dispatch.advance(std::chrono::milliseconds(1));
        QCOMPARE(delegate.m_updates.size(), 1); // active: the others are re-read
        registry.m_idle.m_idleTime = 30;
        registry.m_dispatch.advance(std::chrono::seconds(10));
        QCOMPARE(delegate.m_states, QList<Machine::State>{Machine::State::idle});
        QCOMPARE(delegate.m_updates.size(), 1); // idle: not re-read
        registry.m_idle.m_idleTime.reset();
        registry.m_dispatch.advance(std::chrono::seconds(5));
        QCOMPARE(delegate.m_states, (QList<Machine::State>{Machine::State::idle, Machine::State::active}));
        QCOMPARE(delegate.m_updates.size(), 2);

        controller.reset(); // the timer refers to the controller without owning it
        registry.m_dispatch.advance(std::chrono::seconds(10));
        QCOMPARE(delegate.m_updates.size(), 2);
    }
};

QTEST_GUILESS_MAIN(tst_MachineController)
#include "tst_MachineController.moc"
