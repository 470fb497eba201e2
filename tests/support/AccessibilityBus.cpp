/*
 * Runs the desktop's accessibility bus for tests. start() launches at-spi-bus-launcher in the
 * given environment, asks it over that environment's session bus for the address until one
 * arrives, then switches accessibility on. An empty m_address is the sign of failure throughout,
 * and a failed start stops the launcher again.
 */
#include "support/AccessibilityBus.h"

#include "support/ChildProcess.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

using namespace Qt::StringLiterals;

namespace quillory::test {

namespace {

const QString busLauncher = u"/usr/libexec/at-spi-bus-launcher"_s;

} // namespace

AccessibilityBus::~AccessibilityBus() {
    stop();
}

// Blocks until the bus is ready or has failed. error must point to a string, as it is written on
// failure.
bool AccessibilityBus::start(const QProcessEnvironment& environment, QString* error) {
    if (!QFileInfo::exists(busLauncher)) {
        *error = u"at-spi-bus-launcher is missing (Debian package at-spi2-core)"_s;
        return false;
    }
    // Set before start(), since a running process no longer takes a new environment.
    m_launcher.setProcessEnvironment(environment);
    m_launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ChildProcess::endWithThisProgram(m_launcher);
    m_launcher.start(busLauncher, {u"--launch-immediately"_s});
    if (!m_launcher.waitForStarted(10000)) {
        *error = u"at-spi-bus-launcher did not start: "_s + m_launcher.errorString();
        return false;
    }
    // The launcher answers on the session bus once the accessibility bus runs.
    const QString connectionName = u"accessibility-bus-probe"_s;
    // Declared outside the block so that it outlives the connection object.
    QString reason;
    {
        // Connects by address because QDBusConnection::sessionBus() would follow this program's
        // own environment.
        QDBusConnection session =
            QDBusConnection::connectToBus(environment.value(u"DBUS_SESSION_BUS_ADDRESS"_s), connectionName);
        const QDeadlineTimer deadline(30000);
        // The deadline is checked between calls, so a last call of up to 5 seconds can run past
        // the 30.
        while (session.isConnected() && m_address.isEmpty() && !deadline.hasExpired() &&
               m_launcher.state() == QProcess::Running) {
            const QDBusMessage reply =
                session.call(QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s,
                                                            u"org.a11y.Bus"_s, u"GetAddress"_s),
                             QDBus::Block, 5000);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                m_address = reply.arguments().constFirst().toString();
            else
                reason = reply.errorMessage();
            if (m_address.isEmpty())
                QThread::msleep(200);
        }
        if (!session.isConnected())
            reason = session.lastError().message();
        // Turned on as a screen reader turns it on, so that programs started from now on join it.
        if (!m_address.isEmpty()) {
            QDBusMessage enable = QDBusMessage::createMethodCall(
                u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.freedesktop.DBus.Properties"_s, u"Set"_s);
            // Set expects a variant as its third argument; without QDBusVariant a plain boolean
            // would be sent.
            enable << u"org.a11y.Status"_s << u"IsEnabled"_s << QVariant::fromValue(QDBusVariant(true));
            const QDBusMessage reply = session.call(enable, QDBus::Block, 5000);
            if (reply.type() != QDBusMessage::ReplyMessage) {
                reason = u"IsEnabled could not be set: "_s + reply.errorMessage();
                // Sends this failure down the same path as a missing address.
                m_address.clear();
            }
        }
    }
    // The block above has ended, so no connection object still holds the name.
    QDBusConnection::disconnectFromBus(connectionName);
    // The message is built before stop(), because it depends on whether the launcher is still
    // running.
    if (m_address.isEmpty()) {
        *error = u"the accessibility bus did not start: "_s +
                 (m_launcher.state() == QProcess::Running ? reason : u"at-spi-bus-launcher ended"_s);
        stop();
        return false;
    }
    return true;
}

void AccessibilityBus::stop() {
    ChildProcess::stop(m_launcher);
}

} // namespace quillory::test
