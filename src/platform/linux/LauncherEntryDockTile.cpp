/*
 * Turns a badge label into a count and broadcasts it as a D-Bus signal. An empty m_connectionName
 * selects Qt's shared session connection, which is left open; otherwise the object has a
 * connection of its own, opened in the constructor, looked up by name in setBadgeLabel() and
 * closed in the destructor.
 */
#include "platform/linux/LauncherEntryDockTile.h"

#include "platform/linux/DesktopIdentity.h"

#include <QAtomicInteger>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>
#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

QString uniqueConnectionName() {
    static QAtomicInteger<quint64> counter;
    // Qt keys connections by name and hands back the existing one for a name in use, so with a
    // repeated name two tiles would share a connection.
    return u"quillory-launcher-entry-%1"_s.arg(counter.fetchAndAddRelaxed(1));
}

std::optional<qint64> count(const QString& label) {
    // Digits only: no sign, no spaces, which Qt's number parsing would accept.
    if (label.isEmpty() || !std::ranges::all_of(label, [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 value = label.toLongLong(&ok);
    // A number too large for a signed 64-bit integer, such as 9223372036854775808, fails to
    // convert and hides the badge.
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

LauncherEntryDockTile::LauncherEntryDockTile() = default;

LauncherEntryDockTile::LauncherEntryDockTile(const QString& busAddress)
    : m_connectionName(uniqueConnectionName()) {
    QDBusConnection::connectToBus(busAddress, m_connectionName);
}

LauncherEntryDockTile::~LauncherEntryDockTile() {
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

void LauncherEntryDockTile::setBadgeLabel(const QString& label) {
    QDBusConnection bus =
        m_connectionName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(m_connectionName);
    if (!bus.isConnected())
        return;
    const std::optional<qint64> shown = count(label);
    QDBusMessage update = QDBusMessage::createSignal(DesktopIdentity::objectPath(),
                                                     u"com.canonical.Unity.LauncherEntry"_s, u"Update"_s);
    // The listeners expect "count" as a 64-bit integer (x) and "count-visible" as a boolean (b).
    const QVariantMap properties{{u"count"_s, QVariant::fromValue(shown.value_or(0))},
                                 {u"count-visible"_s, shown.has_value()}};
    // The label "12" sends count 12 with count-visible true; an empty label sends 0 with false.
    update << DesktopIdentity::launcherUri() << properties;
    bus.send(update);
}

} // namespace quillory
