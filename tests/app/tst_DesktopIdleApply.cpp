#include "core/controllers/MachineController.h"
#include "platform/linux/LinuxHost.h"
#include "plist/PropertyListWriter.h"
#include "support/DconfSession.h"

#include <QAtomicInteger>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

// Only how long something that must happen is waited for: a tick, a quit and a busy machine.
constexpr int arrivalWait = 60000; // ms

const QByteArray schema = R"(<schemalist>
  <schema id="org.example.notes" path="/org/example/notes/">
    <key name="font-size" type="i"><default>12</default></key>
    <key name="theme" type="s"><default>'light'</default></key>
  </schema>
</schemalist>
)";

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The processes of ours that run this executable.
QList<qint64> processesOf(const QString& executable) {
    QList<qint64> found;
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && QFileInfo(u"/proc/"_s + entry + u"/exe"_s).symLinkTarget() == executable)
            found.append(pid);
    }
    return found;
}

} // namespace

// The compositor's idle monitor as GNOME's session has it, answering what the test says; on a thread of its
// own, since the test's thread waits for processes.
class FakeIdleMonitor final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")

public:
    QAtomicInteger<qulonglong> m_idleMilliseconds{0};

public Q_SLOTS:
    qulonglong GetIdletime() { return m_idleMilliseconds.loadRelaxed(); }
};

// An agent without a display, whose idle time comes from the session's idle monitor on the session bus: a
// GSettings application's file and a KConfig application's file wait while both run and the user is active;
// once the monitor says the user has been idle, the GSettings values are applied in place, the process left
// running, and the KConfig application is quit, its file replaced and it is started again.
class DesktopIdleApplyTest final : public QObject {
    Q_OBJECT

    DconfSession m_session;
    QTemporaryDir m_destination;
    QString m_pending;
    QThread m_monitorThread;
    FakeIdleMonitor* m_monitor = nullptr;
    std::unique_ptr<QProcess> m_agent;
    QProcess m_notes;
    QProcess m_kalc;

    QString gsettings(const QString& key) const {
        return QString::fromUtf8(m_session.run(u"gsettings"_s, {u"get"_s, u"org.example.notes"_s, key}))
            .trimmed();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("QUILLORY_BINARY"), "CTest sets QUILLORY_BINARY");
        QString error;
        QVERIFY2(m_session.start(&error), qPrintable(error));
        QVERIFY2(m_session.addSchema(u"org.example.notes"_s, schema, &error), qPrintable(error));
        m_session.addProgram(u"notesfixture"_s);
        m_session.addProgram(u"kalcfixture"_s);
        const QString applications = m_session.systemData(0) + u"/applications/"_s;
        writeFile(applications + u"org.example.Notes.desktop"_s,
                  "[Desktop Entry]\nType=Application\nName=Notes\nExec=notesfixture 600\n");
        writeFile(applications + u"org.example.Kalc.desktop"_s,
                  "[Desktop Entry]\nType=Application\nName=Kalc\nExec=kalcfixture 600\n");
        int status = -1;
        m_session.run(u"gsettings"_s, {u"set"_s, u"org.example.notes"_s, u"font-size"_s, u"14"_s}, &status);
        QCOMPARE(status, 0);
        writeFile(m_session.config() + u"/kalcfixturerc"_s, "[General]\nShowHistory=true\n");
        QVERIFY(m_destination.isValid());
        m_session.run(qEnvironmentVariable("QUILLORY_BINARY"),
                      {u"config"_s, u"set"_s, u"quilloryUrl"_s, m_destination.path()}, &status);
        QCOMPARE(status, 0);
        m_pending = m_destination.path() + u"/Sync/"_s + MachineController::machineName(LinuxHost().name()) +
                    u"/Pending/"_s;

        // The monitor answers on the session's bus, as GNOME Shell would.
        m_monitor = new FakeIdleMonitor;
        m_monitor->moveToThread(&m_monitorThread);
        QObject::connect(&m_monitorThread, &QThread::finished, m_monitor, &QObject::deleteLater);
        m_monitorThread.start();
        QDBusConnection bus = QDBusConnection::connectToBus(
            m_session.environment().value(u"DBUS_SESSION_BUS_ADDRESS"_s), u"idle-monitor"_s);
        QVERIFY(bus.isConnected());
        QVERIFY(bus.registerObject(u"/org/gnome/Mutter/IdleMonitor/Core"_s, m_monitor,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(u"org.gnome.Mutter.IdleMonitor"_s));
    }

    void cleanupTestCase() {
        if (m_agent) {
            m_agent->terminate();
            if (!m_agent->waitForFinished(30000))
                m_agent->kill();
        }
        for (QProcess* program : {&m_notes, &m_kalc}) {
            program->kill();
            program->waitForFinished();
        }
        // The copy the agent started again.
        for (const qint64 pid : processesOf(m_session.bin() + u"/kalcfixture"_s))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        QDBusConnection::disconnectFromBus(u"idle-monitor"_s);
        m_monitorThread.quit();
        m_monitorThread.wait();
    }

    void runningApplicationsAreUpdatedOnceTheMonitorSaysIdle() {
        for (auto [program, name] :
             {std::pair{&m_notes, u"notesfixture"_s}, std::pair{&m_kalc, u"kalcfixture"_s}}) {
            program->setProcessEnvironment(m_session.environment());
            program->start(m_session.bin() + u'/' + name, {u"600"_s});
            QVERIFY(program->waitForStarted());
        }
        const qint64 notesPid = m_notes.processId();
        writeFile(m_pending + u"org.example.Notes.gsettings"_s,
                  PropertyListWriter::write(PlistValue::Dictionary{{u"theme"_s, PlistValue(u"'dark'"_s)},
                                                                   {u"font-size"_s, PlistValue(u"14"_s)}},
                                            PropertyListFormat::xml));
        const QByteArray incoming = "[General]\nShowHistory=false\nPrecision=12\n";
        writeFile(m_pending + u"kalcfixturerc"_s, incoming);

        m_agent = std::make_unique<QProcess>();
        m_agent->setProcessEnvironment(m_session.environment());
        m_agent->setProcessChannelMode(QProcess::MergedChannels);
        m_agent->setStandardInputFile(QProcess::nullDevice());
        m_agent->start(qEnvironmentVariable("QUILLORY_BINARY"), {u"agent"_s});
        QByteArray log;
        while (!log.contains("running as") && m_agent->waitForReadyRead(arrivalWait))
            log += m_agent->readAllStandardOutput();
        QVERIFY2(log.contains("running as"), log.constData());

        // Three ticks of an active user: both run, so neither file is applied.
        QTest::qWait(3 * 5000);
        QCOMPARE(gsettings(u"theme"_s), u"'light'"_s);
        QCOMPARE(readFile(m_session.config() + u"/kalcfixturerc"_s),
                 QByteArray("[General]\nShowHistory=true\n"));
        QCOMPARE(m_kalc.state(), QProcess::Running);

        m_monitor->m_idleMilliseconds.storeRelaxed(60 * 1000);
        QTRY_COMPARE_WITH_TIMEOUT(gsettings(u"theme"_s), u"'dark'"_s, arrivalWait);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(m_session.config() + u"/kalcfixturerc"_s), incoming, arrivalWait);
        // Notes saw its values in place and was never quit; Kalc was quit for its file and started again.
        QCOMPARE(m_notes.state(), QProcess::Running);
        QCOMPARE(m_notes.processId(), notesPid);
        QTRY_COMPARE_WITH_TIMEOUT(m_kalc.state(), QProcess::NotRunning, arrivalWait);
        QTRY_VERIFY_WITH_TIMEOUT(!processesOf(m_session.bin() + u"/kalcfixture"_s).isEmpty(), arrivalWait);
        QTRY_VERIFY_WITH_TIMEOUT(QDir(m_pending).entryList(QDir::Files).isEmpty(), arrivalWait);
    }
};

QTEST_GUILESS_MAIN(DesktopIdleApplyTest)
#include "tst_DesktopIdleApply.moc"
