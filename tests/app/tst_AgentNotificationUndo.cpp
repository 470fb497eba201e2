// The agent on a session bus of its own with a notification server of the test's: the notification of an
// applied file carries Undo, and pressing it (the server's ActionInvoked) puts back the file that apply
// replaced, also after the file changed since; a version gone from the history changes nothing.
#include "core/controllers/MachineController.h"
#include "platform/linux/LinuxHost.h"
#include "plist/PropertyListWriter.h"
#include "support/DconfSession.h"

#include <QAtomicInteger>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

// Only how long something that must happen is waited for: a tick and a busy machine.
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

} // namespace

// The user has been away a minute: the agent applies at its first tick.
class IdleMonitor final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")

public Q_SLOTS:
    qulonglong GetIdletime() { return 60 * 1000; }
};

// The desktop's notification server: keeps every Notify call, and presses an action when told to.
class NotificationServer final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call {
        QString summary;
        QString body;
        QStringList actions;
        uint id;
    };
    QList<Call> calls() const {
        const QMutexLocker lock(&m_lock);
        return m_calls;
    }

public Q_SLOTS:
    uint Notify(const QString&, uint replacesId, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int) {
        const QMutexLocker lock(&m_lock);
        const uint id = replacesId != 0 ? replacesId : m_nextId++;
        m_calls.append({summary, body, actions, id});
        return id;
    }
    QStringList GetCapabilities() { return {u"body"_s, u"actions"_s}; }
    void press(uint id, const QString& action) {
        QDBusMessage signal = QDBusMessage::createSignal(
            u"/org/freedesktop/Notifications"_s, u"org.freedesktop.Notifications"_s, u"ActionInvoked"_s);
        signal << id << action;
        QDBusConnection(u"desktop"_s).send(signal);
    }

private:
    mutable QMutex m_lock;
    QList<Call> m_calls;
    uint m_nextId = 1;
};

class AgentNotificationUndoTest final : public QObject {
    Q_OBJECT

    DconfSession m_session;
    QTemporaryDir m_destination;
    QThread m_desktopThread;
    IdleMonitor* m_monitor = nullptr;
    NotificationServer* m_server = nullptr;
    std::unique_ptr<QProcess> m_agent;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("QUILLORY_BINARY"), "CTest sets QUILLORY_BINARY");
        QString error;
        QVERIFY2(m_session.start(&error), qPrintable(error));
        m_session.addProgram(u"kalcfixture"_s);
        writeFile(m_session.systemData(0) + u"/applications/org.example.Kalc.desktop"_s,
                  "[Desktop Entry]\nType=Application\nName=Kalc\nExec=kalcfixture 600\n");
        QVERIFY2(m_session.addSchema(u"org.example.notes"_s, schema, &error), qPrintable(error));
        m_session.addProgram(u"notesfixture"_s);
        writeFile(m_session.systemData(0) + u"/applications/org.example.Notes.desktop"_s,
                  "[Desktop Entry]\nType=Application\nName=Notes\nExec=notesfixture 600\n");
        QVERIFY(m_destination.isValid());
        int status = -1;
        m_session.run(qEnvironmentVariable("QUILLORY_BINARY"),
                      {u"config"_s, u"set"_s, u"quilloryUrl"_s, m_destination.path()}, &status);
        QCOMPARE(status, 0);
        m_session.run(u"gsettings"_s, {u"set"_s, u"org.example.notes"_s, u"font-size"_s, u"14"_s}, &status);
        QCOMPARE(status, 0);

        // The desktop's services answer on the session's bus from a thread of their own: the test's waits
        // for processes.
        m_monitor = new IdleMonitor;
        m_server = new NotificationServer;
        m_monitor->moveToThread(&m_desktopThread);
        m_server->moveToThread(&m_desktopThread);
        QObject::connect(&m_desktopThread, &QThread::finished, m_monitor, &QObject::deleteLater);
        QObject::connect(&m_desktopThread, &QThread::finished, m_server, &QObject::deleteLater);
        m_desktopThread.start();
        QDBusConnection bus = QDBusConnection::connectToBus(
            m_session.environment().value(u"DBUS_SESSION_BUS_ADDRESS"_s), u"desktop"_s);
        QVERIFY(bus.isConnected());
        QVERIFY(bus.registerObject(u"/org/gnome/Mutter/IdleMonitor/Core"_s, m_monitor,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(u"org.gnome.Mutter.IdleMonitor"_s));
        QVERIFY(bus.registerObject(u"/org/freedesktop/Notifications"_s, m_server,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(u"org.freedesktop.Notifications"_s));
    }

    void cleanupTestCase() {
        if (m_agent) {
            m_agent->terminate();
            if (!m_agent->waitForFinished(30000))
                m_agent->kill();
        }
        QDBusConnection::disconnectFromBus(u"desktop"_s);
        m_desktopThread.quit();
        m_desktopThread.wait();
    }

    void undoOnTheAppliedFilesNotificationPutsTheFileBack() {
        const QString local = m_session.config() + u"/kalcfixturerc"_s;
        const QByteArray before = "[General]\nShowHistory=true\n";
        writeFile(local, before);
        const QByteArray incoming = "[General]\nShowHistory=false\nPrecision=12\n";
        writeFile(m_destination.path() + u"/Sync/"_s + MachineController::machineName(LinuxHost().name()) +
                      u"/Pending/kalcfixturerc"_s,
                  incoming);

        m_agent = std::make_unique<QProcess>();
        m_agent->setProcessEnvironment(m_session.environment());
        m_agent->setProcessChannelMode(QProcess::MergedChannels);
        m_agent->setStandardInputFile(QProcess::nullDevice());
        m_agent->start(qEnvironmentVariable("QUILLORY_BINARY"), {u"agent"_s});
        QByteArray log;
        while (!log.contains("running as") && m_agent->waitForReadyRead(arrivalWait))
            log += m_agent->readAllStandardOutput();
        QVERIFY2(log.contains("running as"), log.constData());

        QTRY_COMPARE_WITH_TIMEOUT(readFile(local), incoming, arrivalWait);
        const uint id = undoOffered(0);
        QVERIFY(id != 0);
        press(id);

        QTRY_COMPARE_WITH_TIMEOUT(readFile(local), before, arrivalWait);
        QTRY_VERIFY_WITH_TIMEOUT(said(id, u"Undid the last replace of Kalc"_s), arrivalWait);
    }

    // The old notification stays on screen while the user changes the file: its Undo puts back what that
    // apply replaced, and the user's change goes into the history.
    void undoAfterAChangeSincePutsBackThatApplysVersion() {
        QVERIFY(m_agent);
        const QString local = m_session.config() + u"/kalcfixturerc"_s;
        const QByteArray before = readFile(local);
        // Changes only what this computer did not change since the last exchange: no merge keeps a key.
        const QByteArray incoming = "[General]\nShowHistory=true\nPrecision=4\n";
        const qsizetype shown = m_server->calls().size();
        leavePending(incoming);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(local), incoming, arrivalWait);
        const uint id = undoOffered(shown);
        QVERIFY(id != 0);
        const QByteArray changed = "[General]\nShowHistory=true\nPrecision=9\n";
        writeFile(local, changed);
        const QStringList versions = historyEntries();
        press(id);

        QTRY_COMPARE_WITH_TIMEOUT(readFile(local), before, arrivalWait);
        QTRY_VERIFY_WITH_TIMEOUT(
            said(id, u"Put back Kalc as it was before that sync; the changes since are in History"_s),
            arrivalWait);
        QCOMPARE(historyEntries().size(), versions.size() + 1);
    }

    // `quillory undo` already put back what that apply replaced while its notification stays on screen: its
    // Undo has nothing left to do, and undoes nothing else.
    void undoAfterTheCommandLinesUndoChangesNothingMore() {
        QVERIFY(m_agent);
        const QString local = m_session.config() + u"/kalcfixturerc"_s;
        const QByteArray before = readFile(local);
        const QByteArray incoming = "[General]\nShowHistory=true\nPrecision=6\n";
        const qsizetype shown = m_server->calls().size();
        leavePending(incoming);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(local), incoming, arrivalWait);
        const uint id = undoOffered(shown);
        QVERIFY(id != 0);
        int status = -1;
        QByteArray errors;
        const QByteArray out = m_session.run(qEnvironmentVariable("QUILLORY_BINARY"),
                                             {u"undo"_s, u"org.example.Kalc"_s}, &status, &errors);
        QVERIFY2(status == 0, (out + errors).constData());
        QCOMPARE(readFile(local), before);
        const QStringList versions = historyEntries();
        press(id);

        QTRY_VERIFY_WITH_TIMEOUT(
            said(id, u"Nothing was undone: Kalc is already as it was before that sync"_s), arrivalWait);
        QCOMPARE(readFile(local), before);
        QCOMPARE(historyEntries(), versions);
    }

    // The version that apply kept is gone from the history (pruned): pressing Undo changes nothing and says
    // so.
    void undoOfAPrunedVersionChangesNothing() {
        QVERIFY(m_agent);
        const QString local = m_session.config() + u"/kalcfixturerc"_s;
        const QByteArray incoming = "[General]\nShowHistory=true\nPrecision=2\n";
        const qsizetype shown = m_server->calls().size();
        leavePending(incoming);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(local), incoming, arrivalWait);
        const uint id = undoOffered(shown);
        QVERIFY(id != 0);
        // The newest entry is the one that apply kept.
        QStringList versions = historyEntries();
        QVERIFY(!versions.isEmpty());
        QVERIFY(QFile::remove(historyFolder() + u'/' + versions.takeLast()));
        press(id);

        QTRY_VERIFY_WITH_TIMEOUT(
            said(id, u"Nothing was undone: what that sync replaced is no longer in the history"_s),
            arrivalWait);
        QCOMPARE(readFile(local), incoming);
        QCOMPARE(historyEntries(), versions);
    }

    // GSettings values are written in place through dconf and read back as the store reads them: the file
    // as that apply left it is told apart from one changed since all the same.
    void undoOfGSettingsValuesAppliedInPlace() {
        QVERIFY(m_agent);
        const qsizetype shown = m_server->calls().size();
        leavePending(PropertyListWriter::write(PlistValue::Dictionary{{u"theme"_s, PlistValue(u"'dark'"_s)},
                                                                      {u"font-size"_s, PlistValue(u"14"_s)}},
                                               PropertyListFormat::xml),
                     u"org.example.Notes.gsettings"_s);
        QTRY_COMPARE_WITH_TIMEOUT(gsettings(u"theme"_s), u"'dark'"_s, arrivalWait);
        const uint id = undoOffered(shown, u"Notes"_s);
        QVERIFY(id != 0);
        press(id);

        QTRY_COMPARE_WITH_TIMEOUT(gsettings(u"theme"_s), u"'light'"_s, arrivalWait);
        QTRY_VERIFY_WITH_TIMEOUT(said(id, u"Undid the last replace of Notes"_s), arrivalWait);
        QCOMPARE(gsettings(u"font-size"_s), u"14"_s);
    }

private:
    void leavePending(const QByteArray& content, const QString& name = u"kalcfixturerc"_s) {
        writeFile(m_destination.path() + u"/Sync/"_s + MachineController::machineName(LinuxHost().name()) +
                      u"/Pending/"_s + name,
                  content);
    }
    QString gsettings(const QString& key) const {
        return QString::fromUtf8(m_session.run(u"gsettings"_s, {u"get"_s, u"org.example.notes"_s, key}))
            .trimmed();
    }
    // The id of the first notification of the application with Undo among the server's calls from `from` on;
    // 0 for none within the wait.
    uint undoOffered(qsizetype from, const QString& application = u"Kalc"_s) const {
        const auto found = [&]() -> uint {
            const QList<NotificationServer::Call> calls = m_server->calls();
            for (qsizetype index = from; index < calls.size(); ++index)
                if (calls.at(index).summary == application &&
                    calls.at(index).actions == QStringList{u"undo"_s, u"Undo"_s})
                    return calls.at(index).id;
            return 0;
        };
        (void)QTest::qWaitFor([&] { return found() != 0; }, arrivalWait);
        return found();
    }
    void press(uint id) const {
        QMetaObject::invokeMethod(m_server, [server = m_server, id] { server->press(id, u"undo"_s); });
    }
    // The notification with that id now says `body`, without actions.
    bool said(uint id, const QString& body) const {
        const QList<NotificationServer::Call> calls = m_server->calls();
        return !calls.isEmpty() && calls.constLast().body == body && calls.constLast().actions.isEmpty() &&
               calls.constLast().id == id;
    }
    QString historyFolder() const { return m_session.dataHome() + u"/Quillory/History/org.example.Kalc"_s; }
    // Oldest first: an entry's name begins with its time.
    QStringList historyEntries() const {
        return QDir(historyFolder()).entryList({u"*.plist"_s}, QDir::Files, QDir::Name);
    }
};

QTEST_GUILESS_MAIN(AgentNotificationUndoTest)
#include "tst_AgentNotificationUndo.moc"
