/*
 * Checks that one engine at a time holds a session, guarded by a lock file in a runtime folder and
 * by a name on a message bus. SessionInstance objects claim a role against a private bus daemon
 * that serves the whole run, and the tests look at the refusal, at activation of the holder and at
 * the raw D-Bus replies. Both sides live in this one process and thread, so calls between them
 * need a running event loop. Each row has its own tree for lock files, but the bus name is common
 * to all rows and has to be free again when a row ends.
 */
#include "platform/linux/SessionInstance.h"
#include "support/ScopedEnvironment.h"
#include "support/SessionBusDaemon.h"
#include "support/TemporaryTree.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

// The data tables store and fetch their cells through the meta-type system, so these enums are
// made known to it.
Q_DECLARE_METATYPE(SessionRole)
Q_DECLARE_METATYPE(SessionInstanceError::Kind)
Q_DECLARE_METATYPE(SessionInstanceError::Reason)

namespace {

const char* roleName(SessionRole role) {
    return role == SessionRole::program ? "program" : "agent";
}

// The kind of a refusal follows the role of the holder, not the role that was asked for: an agent
// refused by a program gets programRunning.
SessionInstanceError::Kind refusalBy(SessionRole holder) {
    return holder == SessionRole::program ? SessionInstanceError::Kind::programRunning
                                          : SessionInstanceError::Kind::agentRunning;
}

} // namespace

class tst_SessionInstance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        m_daemon = std::make_unique<SessionBusDaemon>(m_busFolder.root());
        QString error;
        QVERIFY2(m_daemon->start(&error), qPrintable(error));
    }

    // Whichever engine holds the session, a second one is refused and told which it is; only the program,
    // and only over the bus, opens its window for the second start. The bus name guards alone when the two
    // have different runtime folders, the lock file alone without a bus.
    void secondEngineIsRefused_data() {
        QTest::addColumn<bool>("bus");
        QTest::addColumn<bool>("sharedLock");
        QTest::addColumn<SessionRole>("first");
        QTest::addColumn<SessionRole>("second");
        const struct {
            const char* name;
            bool bus;
            bool sharedLock;
        } guards[] = {{"bus and lock", true, true}, {"bus only", true, false}, {"lock only", false, true}};
        // Three guards, two first roles and two second roles make twelve rows, named like "bus
        // only: agent, then program".
        for (const auto& guard : guards)
            for (const SessionRole first : {SessionRole::program, SessionRole::agent})
                for (const SessionRole second : {SessionRole::program, SessionRole::agent})
                    QTest::addRow("%s: %s, then %s", guard.name, roleName(first), roleName(second))
                        << guard.bus << guard.sharedLock << first << second;
    }
    void secondEngineIsRefused() {
        QFETCH(bool, bus);
        QFETCH(bool, sharedLock);
        QFETCH(SessionRole, first);
        QFETCH(SessionRole, second);
        TemporaryTree tree;
        // Without a bus neither instance gets an address, and the shared folder is what the two
        // have left in common; the refusal must still name the holder's role.
        const QString address = bus ? m_daemon->address() : QString();
        auto holder = std::make_unique<SessionInstance>(address, tree.makeDirectory(u"run-first"_s));
        // With a shared lock this asks for run-first a second time and gets the same folder;
        // otherwise the two lock files lie apart and cannot collide.
        SessionInstance other(address, tree.makeDirectory(sharedLock ? u"run-first"_s : u"run-second"_s));
        QSignalSpy activations(holder.get(), &SessionInstance::activationRequested);

        const auto claimed = holder->claim(first);
        // The error is read only after a refusal, because the message argument may be evaluated
        // even when the check passes.
        QVERIFY2(claimed, qPrintable(claimed ? QString() : claimed.error().description()));
        const auto refused = other.claim(second);
        QVERIFY(!refused);
        QCOMPARE(refused.error().kind, refusalBy(first));
        QVERIFY(!refused.error().description().contains(u'\n'));
        QVERIFY(!other.isClaimed());

        // The second start hands its activation token on to the holder, whose signal must carry it
        // as the first argument. The variable is set for the rest of this scope only.
        const ScopedEnvironment token("XDG_ACTIVATION_TOKEN", "token-42");
        // The second role plays no part. Four of the twelve rows open a window: program first,
        // with "bus and lock" or "bus only", for either second role. "lock only: program, then
        // agent" gives false and no signal.
        const bool opens = first == SessionRole::program && bus;
        QCOMPARE(other.activateRunning(), opens);
        // The count is compared at once, without waiting, so activateRunning must not return true
        // before the holder has emitted its signal.
        QCOMPARE(activations.size(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(activations.first().first().toString(), u"token-42"_s);

        // Going away, without a word, frees the session.
        holder.reset();
        // The object refused before is used again, so a refused claim must leave it able to claim
        // later, with nothing of the first attempt in the way.
        const auto taken = other.claim(second);
        QVERIFY2(taken, qPrintable(taken ? QString() : taken.error().description()));
        QVERIFY(other.isClaimed());
    }

    // What answers on the bus, for the desktop and for tools: the role, and org.freedesktop.Application's
    // Activate from the program only.
    void busInterface_data() {
        QTest::addColumn<SessionRole>("role");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("reply"); // the first argument, or the error's name
        QTest::addColumn<int>("activations");
        const QString engine = u"com.quillory.Quillory.Engine"_s;
        const QString application = u"org.freedesktop.Application"_s;
        QTest::addRow("program's role") << SessionRole::program << engine << u"Role"_s << u"program"_s << 0;
        QTest::addRow("agent's role") << SessionRole::agent << engine << u"Role"_s << u"agent"_s << 0;
        QTest::addRow("program activated")
            << SessionRole::program << application << u"Activate"_s << QString() << 1;
        // The two errors differ on purpose: an agent does not offer the application interface at
        // all, while a program offers it and declines Open.
        QTest::addRow("agent has no window") << SessionRole::agent << application << u"Activate"_s
                                             << u"org.freedesktop.DBus.Error.UnknownInterface"_s << 0;
        QTest::addRow("no files to open") << SessionRole::program << application << u"Open"_s
                                          << u"org.freedesktop.DBus.Error.NotSupported"_s << 0;
    }
    void busInterface() {
        QFETCH(SessionRole, role);
        QFETCH(QString, interface);
        QFETCH(QString, method);
        QFETCH(QString, reply);
        QFETCH(int, activations);
        TemporaryTree tree;
        SessionInstance holder(m_daemon->address(), tree.makeDirectory(u"run"_s));
        QSignalSpy activated(&holder, &SessionInstance::activationRequested);
        QVERIFY(holder.claim(role));

        // A separate named connection makes the caller a client of its own on the bus, as a
        // desktop or a tool would be.
        QDBusConnection caller = QDBusConnection::connectToBus(m_daemon->address(), u"caller"_s);
        QDBusMessage call = QDBusMessage::createMethodCall(u"com.quillory.Quillory"_s,
                                                           u"/com/quillory/Quillory"_s, interface, method);
        // Activate takes this map alone, Open takes a list of URIs before it. The startup id in it
        // must come out as the first argument of activationRequested.
        const QVariantMap platformData{{u"desktop-startup-id"_s, u"startup-7"_s}};
        if (method == u"Activate"_s)
            call << platformData;
        else if (method == u"Open"_s)
            call << QStringList{u"file:///tmp/x"_s} << platformData;
        // The holder answers from this same thread, so a blocking call would stop the loop that
        // has to reply. The call gives up after 5000 ms and the wait after 6000, so a missing
        // answer shows up as a D-Bus error and not as a call still pending.
        QDBusPendingCall pending = caller.asyncCall(call, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), 6000);
        const QDBusMessage answer = pending.reply();
        // Disconnected before the comparisons, which leave the function when they fail, so that
        // the name "caller" is free for the next row.
        QDBusConnection::disconnectFromBus(u"caller"_s);
        if (reply.startsWith(u"org.freedesktop.DBus.Error."_s)) {
            QCOMPARE(answer.type(), QDBusMessage::ErrorMessage);
            QCOMPARE(answer.errorName(), reply);
        } else {
            QCOMPARE(answer.type(), QDBusMessage::ReplyMessage);
            // Activate replies without arguments; value(0) then yields an invalid QVariant, whose
            // string is empty and equals the QString() of that row.
            QCOMPARE(answer.arguments().value(0).toString(), reply);
        }
        QCOMPARE(activated.size(), activations);
        if (activations)
            QCOMPARE(activated.first().first().toString(), u"startup-7"_s);
    }

    // When nothing can tell whether another engine runs, none starts: two engines cost more than none.
    void unavailable_data() {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("mentions");
        // What each guard says: the reason, and the path it names relative to the tree.
        QTest::addColumn<SessionInstanceError::Reason>("lockReason");
        QTest::addColumn<QString>("lockPath");
        QTest::addColumn<SessionInstanceError::Reason>("busReason");
        QTest::addColumn<QString>("busPath");
        using Reason = SessionInstanceError::Reason;
        QTest::addRow("no bus, no runtime folder")
            << u"no folder"_s << u"no session bus"_s << Reason::lockFailed
            << u"missing/com.quillory.Quillory.lock"_s << Reason::noBus << QString();
        // The bus address is cleared in this row too, yet the bus reason is none and not noBus: a
        // lock that is taken settles the refusal without a word about the bus.
        QTest::addRow("lock held by another program")
            << u"foreign lock"_s << u"com.quillory.Quillory.lock"_s << Reason::lockTaken
            << u"run/com.quillory.Quillory.lock"_s << Reason::none << QString();
        // The lock folder is usable here, so only the bus has a reason. Its path is the bus name
        // and is compared as it stands, whereas lock paths are resolved against the tree.
        QTest::addRow("name held by another program")
            << u"foreign name"_s << u"com.quillory.Quillory"_s << Reason::none << QString()
            << Reason::nameTaken << u"com.quillory.Quillory"_s;
    }
    void unavailable() {
        QFETCH(QString, obstacle);
        QFETCH(QString, mentions);
        QFETCH(SessionInstanceError::Reason, lockReason);
        QFETCH(QString, lockPath);
        QFETCH(SessionInstanceError::Reason, busReason);
        QFETCH(QString, busPath);
        TemporaryTree tree;
        const QString run = tree.makeDirectory(u"run"_s);
        int foreignLock = -1;
        // Runs on every way out, failed checks included. Closing the descriptor drops the flock,
        // and the disconnect gives the bus name back for later rows. Being declared before the
        // instance, the guard acts after the instance has gone.
        const auto unlock = qScopeGuard([&] {
            if (foreignLock >= 0)
                ::close(foreignLock);
            QDBusConnection::disconnectFromBus(u"squatter"_s);
        });
        // Starts from a working bus and folder; each branch then takes away or occupies what its
        // obstacle needs.
        QString address = m_daemon->address();
        QString lockFolder = run;
        if (obstacle == u"no folder"_s) {
            address.clear();
            lockFolder = tree.path(u"missing"_s);
        } else if (obstacle == u"foreign lock"_s) {
            foreignLock = ::open(QFile::encodeName(run + u"/com.quillory.Quillory.lock"_s).constData(),
                                 O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            QVERIFY(foreignLock >= 0);
            // A flock belongs to the open file description, so this one stands in the way of
            // another open of the same file even within this process. LOCK_NB makes a lock already
            // held fail here instead of hanging the test.
            QCOMPARE(::flock(foreignLock, LOCK_EX | LOCK_NB), 0);
            address.clear();
        } else {
            // The variable ends with this block, but the connection stays open under its name
            // until disconnectFromBus, so the bus name is still held during the claim. Its owner
            // is no engine, hence unavailable and not programRunning.
            QDBusConnection squatter = QDBusConnection::connectToBus(m_daemon->address(), u"squatter"_s);
            QVERIFY(squatter.interface()->registerService(u"com.quillory.Quillory"_s).isValid());
        }
        SessionInstance instance(address, lockFolder);
        const auto refused = instance.claim(SessionRole::agent);
        QVERIFY(!refused);
        QCOMPARE(refused.error().kind, SessionInstanceError::Kind::unavailable);
        QCOMPARE(refused.error().lock.reason, lockReason);
        QCOMPARE(refused.error().lock.path, lockPath.isEmpty() ? QString() : tree.path(lockPath));
        QCOMPARE(refused.error().bus.reason, busReason);
        QCOMPARE(refused.error().bus.path, busPath);
        QVERIFY2(refused.error().description().contains(mentions), qPrintable(refused.error().description()));
        QVERIFY(!refused.error().description().contains(u'\n'));
        QVERIFY(!instance.isClaimed());
        // Nothing that could open a window holds the session, not even where the bus name has an
        // owner.
        QVERIFY(!instance.activateRunning());
    }

private:
    // Declared before the daemon, which is given its root: the folder exists first and is removed
    // only after the daemon has been destroyed.
    TemporaryTree m_busFolder;
    std::unique_ptr<SessionBusDaemon> m_daemon;
};

// The pending call in busInterface finishes only while events are processed, which the
// QCoreApplication made here allows.
QTEST_GUILESS_MAIN(tst_SessionInstance)
#include "tst_SessionInstance.moc"
