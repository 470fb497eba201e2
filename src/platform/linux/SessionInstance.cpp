/*
 * Claims the session in two steps: an flock on a file, then a name on the bus with an object
 * behind it that answers for this process. Either guard is enough to claim, and a guard found in
 * someone else's hands refuses. A refused claim finds out the other side's role, by a bus call or
 * from the text in the lock file, and turns it into the error. Whatever claim() took, release()
 * gives back, while the bus connection stays open for later calls until destruction. Waiting for a
 * bus reply runs a nested event loop, so other events of this thread can be handled in the middle
 * of a claim.
 */
#include "platform/linux/SessionInstance.h"

#include "core/platform/Log.h"
#include "platform/linux/DesktopIdentity.h"

#include <QAtomicInteger>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// introspect() spells both interface names out again in its XML, so a change here has to be made
// there too.
const QString engineInterface = u"com.quillory.Quillory.Engine"_s;
const QString applicationInterface = u"org.freedesktop.Application"_s;
// A program still starting answers within this; a holder that does not is treated as unknown.
constexpr int callTimeout = 5000;

// These words are what Role returns on the bus and what the lock file contains. Another process
// reads them back with roleFromName(), so the two functions must stay exact inverses.
QString roleName(SessionRole role) {
    return role == SessionRole::program ? u"program"_s : u"agent"_s;
}

std::optional<SessionRole> roleFromName(QStringView name) {
    if (name == u"program")
        return SessionRole::program;
    if (name == u"agent")
        return SessionRole::agent;
    // Empty or half-written text ends here as well, which lets holderInTheLockFile() treat it as
    // not written yet and read again.
    return std::nullopt;
}

// Qt keeps connections by name for the whole process, and connecting under a name in use would
// hand back the existing connection. The counter gives each connection its own name, starting with
// quillory-session-instance-0, so two instances in one process are separate peers on the bus.
QString uniqueConnectionName() {
    static QAtomicInteger<quint64> counter;
    return u"quillory-session-instance-%1"_s.arg(counter.fetchAndAddRelaxed(1));
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The reply, waited for in a local event loop: the holder may be this very process, whose main thread has to
// go on answering the bus meanwhile.
QDBusMessage callAndWait(const QDBusConnection& bus, const QDBusMessage& call) {
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, callTimeout));
    QEventLoop loop;
    // Queued, so that the quit is delivered inside the loop; a quit() that ran before exec() would
    // have no effect.
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    // A second limit behind the call's own: the call gives up after 5000 ms, the loop after 6000
    // ms even if the watcher never reports.
    QTimer::singleShot(callTimeout + 1000, &loop, &QEventLoop::quit);
    if (!watcher.isFinished())
        loop.exec();
    // The default message is of type InvalidMessage, so callers that test for ReplyMessage treat
    // it like an error reply.
    return watcher.isFinished() ? watcher.reply() : QDBusMessage();
}

} // namespace

// What the holder answers at the object path. Called on the main thread, which the connection delivers to.
class SessionInstance::EngineObject final : public QDBusVirtualObject {
public:
    EngineObject(SessionInstance& instance, SessionRole role) : m_instance(instance), m_role(role) {}

    QString introspect(const QString&) const override {
        QString xml = uR"(<interface name="com.quillory.Quillory.Engine">
  <method name="Role"><arg name="role" type="s" direction="out"/></method>
</interface>
)"_s;
        // An agent does not list the application interface, in keeping with handleMessage(), which
        // does not accept those calls for it.
        if (m_role == SessionRole::program)
            xml += uR"(<interface name="org.freedesktop.Application">
  <method name="Activate"><arg name="platform_data" type="a{sv}" direction="in"/></method>
  <method name="Open"><arg name="uris" type="as" direction="in"/><arg name="platform_data" type="a{sv}" direction="in"/></method>
  <method name="ActivateAction"><arg name="action_name" type="s" direction="in"/><arg name="parameter" type="av" direction="in"/><arg name="platform_data" type="a{sv}" direction="in"/></method>
</interface>
)"_s;
        return xml;
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        const QString interface = message.interface();
        const QString member = message.member();
        // D-Bus lets a caller leave the interface out, so an empty one matches on the member name
        // alone.
        if ((interface.isEmpty() || interface == engineInterface) && member == u"Role"_s &&
            message.signature().isEmpty()) {
            connection.send(message.createReply(roleName(m_role)));
            return true;
        }
        // Returning false makes Qt answer with an error. That is how activateRunning() in another
        // process gets false when an agent holds the name.
        if (m_role != SessionRole::program || !(interface.isEmpty() || interface == applicationInterface))
            return false;
        // The signature check guarantees that there is a first argument and that it is a map, so
        // constFirst() and the cast below need no checks of their own.
        if (member == u"Activate"_s && message.signature() == u"a{sv}"_s) {
            const auto platformData = qdbus_cast<QVariantMap>(message.arguments().constFirst());
            QString token = platformData.value(u"activation-token"_s).toString();
            // The activation token wins when both are sent. With neither, the signal still goes
            // out, with an empty token.
            if (token.isEmpty())
                token = platformData.value(u"desktop-startup-id"_s).toString();
            // Answered before the signal, so the caller's wait does not depend on how long the
            // connected slots take.
            connection.send(message.createReply());
            Q_EMIT m_instance.activationRequested(token);
            return true;
        }
        if (member == u"Open"_s || member == u"ActivateAction"_s) {
            connection.send(message.createErrorReply(QDBusError::NotSupported,
                                                     u"Quillory opens no files and has no actions"_s));
            return true;
        }
        return false;
    }

private:
    SessionInstance& m_instance;
    SessionRole m_role;
};

SessionInstance::SessionInstance() : m_useSessionBus(true) {}

SessionInstance::SessionInstance(QString busAddress, QString lockDirectory)
    : m_useSessionBus(false), m_busAddress(std::move(busAddress)), m_lockDirectory(std::move(lockDirectory)) {
}

// release() still needs the connection to give up the name and the object, so disconnecting comes
// last.
SessionInstance::~SessionInstance() {
    release();
    if (m_connected)
        QDBusConnection::disconnectFromBus(m_connectionName);
}

std::expected<void, SessionInstanceError> SessionInstance::claim(SessionRole role) {
    // A repeated claim starts from nothing: the old hold is given up first, and if the new claim
    // is refused the session is not held any more.
    release();
    m_role = role;
    const auto locked = lock(role);
    // Only a lock held by someone else refuses here. A lock that could not be tried, for want of a
    // folder or because open() failed, leaves the decision to the bus name.
    if (locked && *locked == LockState::taken)
        return std::unexpected(refusal(holder(), {SessionInstanceError::Reason::lockTaken, lockPath()}));

    Obstacle busObstacle;
    if (const auto connected = connectBus(); !connected) {
        busObstacle = connected.error();
    } else {
        QDBusConnection bus(m_connectionName);
        // In place before the name is, so that whoever sees the name finds someone to answer.
        m_object = std::make_unique<EngineObject>(*this, role);
        if (!bus.registerVirtualObject(DesktopIdentity::objectPath(), m_object.get())) {
            m_object.reset();
            busObstacle = {SessionInstanceError::Reason::objectPathTaken, DesktopIdentity::objectPath()};
        } else {
            const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> registered =
                bus.interface()->registerService(DesktopIdentity::busName(),
                                                 QDBusConnectionInterface::DontQueueService,
                                                 QDBusConnectionInterface::DontAllowReplacement);
            if (registered.isValid() && registered.value() == QDBusConnectionInterface::ServiceRegistered) {
                m_ownsName = true;
            } else {
                bus.unregisterObject(DesktopIdentity::objectPath());
                m_object.reset();
                // A valid reply without ownership means another connection has the name. An
                // invalid one means the bus did not carry out the request, which says nothing
                // about another engine, so the lock may still carry the claim.
                if (registered.isValid()) {
                    // Someone else's engine, whose runtime folder is not ours.
                    const std::optional<SessionRole> other = holderOnTheBus();
                    // Also gives back the lock taken above; otherwise this refused process would
                    // go on blocking others that share the folder.
                    release();
                    return std::unexpected(refusal(
                        other, {SessionInstanceError::Reason::nameTaken, DesktopIdentity::busName()}));
                }
                busObstacle = {SessionInstanceError::Reason::nameRefused, {}, registered.error().message()};
            }
        }
    }
    // Reached without the name, busObstacle has been filled by one of the branches above, so the
    // error reports both guards. With the lock held, a bus obstacle alone does not fail the claim.
    if (!locked && !m_ownsName) {
        release();
        return std::unexpected(
            SessionInstanceError{SessionInstanceError::Kind::unavailable, locked.error(), busObstacle});
    }
    m_claimed = true;
    Log::debug(Log::session(),
               u"This session's engine is the "_s + roleName(role) +
                   (m_ownsName ? u", on the session bus as "_s + DesktopIdentity::busName() : QString()) +
                   (m_lockFile >= 0 ? u", holding "_s + lockPath() : QString()));
    return {};
}

// Each step checks its own state, so this may run after a partial claim, twice, or with nothing
// held. The name goes before the object, the reverse of claim(), so that the name is not left
// without someone to answer.
void SessionInstance::release() {
    if (m_ownsName) {
        QDBusConnection(m_connectionName).interface()->unregisterService(DesktopIdentity::busName());
        m_ownsName = false;
    }
    if (m_object) {
        QDBusConnection(m_connectionName).unregisterObject(DesktopIdentity::objectPath());
        m_object.reset();
    }
    if (m_lockFile >= 0) {
        // Emptied before it is unlocked: the next holder's role is the only one anybody reads there.
        (void)::ftruncate(m_lockFile, 0);
        ::close(m_lockFile);
        m_lockFile = -1;
    }
    m_claimed = false;
}

// Needs no claim beforehand, since it connects by itself. An error reply, a timeout and a missing
// holder all come out as false.
bool SessionInstance::activateRunning() {
    if (!connectBus())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        DesktopIdentity::busName(), DesktopIdentity::objectPath(), applicationInterface, u"Activate"_s);
    QVariantMap platformData;
    if (const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN"); !token.isEmpty())
        platformData.insert(u"activation-token"_s, token);
    if (const QString startupId = qEnvironmentVariable("DESKTOP_STARTUP_ID"); !startupId.isEmpty())
        platformData.insert(u"desktop-startup-id"_s, startupId);
    call << platformData;
    return callAndWait(QDBusConnection(m_connectionName), call).type() == QDBusMessage::ReplyMessage;
}

std::expected<void, SessionInstance::Obstacle> SessionInstance::connectBus() {
    if (m_connected)
        return {};
    if (!m_useSessionBus && m_busAddress.isEmpty())
        return std::unexpected(Obstacle{SessionInstanceError::Reason::noBus});
    const QString name = uniqueConnectionName();
    const QDBusConnection bus = m_useSessionBus
                                    ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
                                    : QDBusConnection::connectToBus(m_busAddress, name);
    if (!bus.isConnected()) {
        // Read before the connection is dropped. m_connected stays false, so the next call tries
        // again under a fresh name.
        const QString reason = bus.lastError().message();
        QDBusConnection::disconnectFromBus(name);
        return std::unexpected(Obstacle{SessionInstanceError::Reason::noBus, {}, reason});
    }
    m_connectionName = name;
    m_connected = true;
    return {};
}

std::expected<SessionInstance::LockState, SessionInstance::Obstacle> SessionInstance::lock(SessionRole role) {
    // Qt makes a private folder when the session has none.
    if (m_lockDirectory.isEmpty())
        m_lockDirectory = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString path = lockPath();
    if (path.isEmpty())
        return std::unexpected(Obstacle{SessionInstanceError::Reason::noRuntimeFolder});
    // Opened without O_TRUNC, because at this point the file may belong to a holder whose role
    // must survive. O_CLOEXEC keeps the descriptor out of started programs, which would otherwise
    // keep the flock alive after this process has closed it.
    const int file =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0)
        return std::unexpected(Obstacle{SessionInstanceError::Reason::lockFailed, path, errorText(errno)});
    if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close() may change errno.
        const int error = errno;
        ::close(file);
        if (error == EWOULDBLOCK)
            return LockState::taken;
        return std::unexpected(Obstacle{SessionInstanceError::Reason::lockFailed, path, errorText(error)});
    }
    // For a later start that finds the lock taken and has no bus to ask on.
    const QByteArray text = roleName(role).toUtf8() + '\n';
    // Truncated first, because a shorter role would leave a tail: "agent" and its newline written
    // over "program" would leave an "m" behind, and the text would match no role. A failed write
    // is only logged, as the lock guards the session without it.
    if (::ftruncate(file, 0) != 0 || ::pwrite(file, text.constData(), size_t(text.size()), 0) != text.size())
        Log::write(Log::session(), path + u": the role could not be written: "_s + errorText(errno));
    m_lockFile = file;
    return LockState::held;
}

std::optional<SessionRole> SessionInstance::holder() {
    // A bus that is absent, silent or answers with an unknown word falls through to the file.
    if (connectBus())
        if (const std::optional<SessionRole> role = holderOnTheBus())
            return role;
    return holderInTheLockFile();
}

std::optional<SessionRole> SessionInstance::holderOnTheBus() {
    if (!m_connected)
        return std::nullopt;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        DesktopIdentity::busName(), DesktopIdentity::objectPath(), engineInterface, u"Role"_s);
    const QDBusMessage reply = callAndWait(QDBusConnection(m_connectionName), call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return roleFromName(reply.arguments().constFirst().toString());
}

std::optional<SessionRole> SessionInstance::holderInTheLockFile() const {
    const int file = ::open(QFile::encodeName(lockPath()).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0)
        return std::nullopt;
    // The holder writes its role just after it has locked the file.
    const QDeadlineTimer deadline(500);
    std::optional<SessionRole> role;
    // Reads at least once, then about every 20 ms until the text is a role or 500 ms have passed.
    // This sleeps without an event loop, so the thread handles nothing meanwhile.
    while (!role) {
        char buffer[16] = {};
        // Up to 15 bytes from the start on every try, enough for "program" and its newline, which
        // take 8. An error or an empty file counts as no text.
        const ssize_t count = ::pread(file, buffer, sizeof buffer - 1, 0);
        role = roleFromName(QString::fromLatin1(buffer, count > 0 ? count : 0).trimmed());
        if (role || deadline.hasExpired())
            break;
        QThread::msleep(20);
    }
    ::close(file);
    return role;
}

SessionInstanceError SessionInstance::refusal(std::optional<SessionRole> holder, const Obstacle& taken) {
    if (holder == SessionRole::program)
        return {SessionInstanceError::Kind::programRunning};
    if (holder == SessionRole::agent)
        return {SessionInstanceError::Kind::agentRunning};
    // With the role unknown, the obstacle goes into the half of the error for the guard that
    // refused, and the other half keeps its default.
    SessionInstanceError error{SessionInstanceError::Kind::unavailable};
    (taken.reason == SessionInstanceError::Reason::lockTaken ? error.lock : error.bus) = taken;
    return error;
}

// Empty until a folder is known, which lock() reports as noRuntimeFolder rather than opening a
// file in the root directory.
QString SessionInstance::lockPath() const {
    return m_lockDirectory.isEmpty() ? QString()
                                     : m_lockDirectory + u'/' + DesktopIdentity::applicationId() + u".lock"_s;
}

} // namespace quillory
