#include "platform/linux/DBusIdleTimeSource.h"

#include <QAtomicInteger>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMetaType>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// Long enough for a busy compositor on the same machine, short enough not to stall the main thread.
constexpr int callTimeout = 200; // ms

// A non-negative integer of any D-Bus integer type; services disagree on signedness.
std::optional<double> unsignedValue(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst();
    switch (value.metaType().id()) {
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return static_cast<double>(value.toULongLong());
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::LongLong:
        if (value.toLongLong() < 0)
            return std::nullopt;
        return static_cast<double>(value.toLongLong());
    default:
        return std::nullopt;
    }
}

std::optional<double> ask(const QDBusConnection& bus, const QString& service, const QString& path,
                          const QString& interface, const QString& method) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    // An idle monitor that is not running has nothing to tell; activating one would only cost time.
    message.setAutoStartService(false);
    return unsignedValue(bus.call(message, QDBus::Block, callTimeout));
}

QString uniqueConnectionName() {
    static QAtomicInteger<quint64> counter;
    return u"quillory-idle-time-%1"_s.arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

DBusIdleTimeSource::DBusIdleTimeSource() = default;

DBusIdleTimeSource::DBusIdleTimeSource(const QString& busAddress) : m_connectionName(uniqueConnectionName()) {
    QDBusConnection::connectToBus(busAddress, m_connectionName);
}

DBusIdleTimeSource::~DBusIdleTimeSource() {
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

std::optional<double> DBusIdleTimeSource::systemIdleTime() const {
    const QDBusConnection bus =
        m_connectionName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(m_connectionName);
    if (!bus.isConnected())
        return std::nullopt;
    if (const auto milliseconds =
            ask(bus, u"org.gnome.Mutter.IdleMonitor"_s, u"/org/gnome/Mutter/IdleMonitor/Core"_s,
                u"org.gnome.Mutter.IdleMonitor"_s, u"GetIdletime"_s))
        return *milliseconds / 1000.0;
    return ask(bus, u"org.freedesktop.ScreenSaver"_s, u"/org/freedesktop/ScreenSaver"_s,
               u"org.freedesktop.ScreenSaver"_s, u"GetSessionIdleTime"_s);
}

} // namespace quillory
