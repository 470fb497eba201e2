/*
 * Checks the D-Bus signal that LauncherEntryDockTile sends when its badge label changes. A private
 * bus daemon is started once for all tests, and a separate listener connection records the
 * launcher updates that arrive on it. Tests set labels on a tile and then run the event loop until
 * the expected number of updates has come in. The daemon's address must be in the environment
 * before the session bus is first opened; without a daemon the address stays empty and the tests
 * that need a bus skip themselves.
 */
#include "platform/linux/LauncherEntryDockTile.h"
#include "support/SessionBusDaemon.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;
using namespace quillory;

// Records every launcher-entry update on the bus, from anyone.
class UpdateListener final : public QObject {
    Q_OBJECT

public:
    // In order of arrival, which everyChangeIsSent() relies on.
    QList<QDBusMessage> updates;

public Q_SLOTS:
    void received(const QDBusMessage& message) { updates.append(message); }
};

class tst_LauncherEntryDockTile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Returning instead of skipping leaves m_address empty, so withoutBus() can still run
        // while the other tests skip.
        if (QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty())
            return;
        QVERIFY(m_directory.isValid());
        m_daemon = std::make_unique<quillory::test::SessionBusDaemon>(m_directory.path());
        QString error;
        QVERIFY2(m_daemon->start(&error), qPrintable(error));
        m_address = m_daemon->address();
        // Before anything in this process opens the session bus, so the user's own bus is never touched.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());

        // A named connection of its own, apart from the session bus connection that a tile may
        // use.
        m_listenerBus = QDBusConnection::connectToBus(m_address, u"launcher-listener"_s);
        QVERIFY(m_listenerBus.isConnected());
        // The empty service and path match any sender and any object, so an update from a wrong
        // path is still recorded and then fails the path check in update().
        QVERIFY(m_listenerBus.connect(QString(), QString(), u"com.canonical.Unity.LauncherEntry"_s,
                                      u"Update"_s, &m_listener, SLOT(received(QDBusMessage))));
    }

    void cleanupTestCase() {
        QDBusConnection::disconnectFromBus(u"launcher-listener"_s);
        m_daemon.reset();
    }

    // Runs before each data row too; without it, the counts of updates would include those of
    // earlier rows.
    void init() { m_listener.updates.clear(); }

    void update_data() {
        QTest::addColumn<bool>("sessionBus"); // the session bus, or the same bus by address
        QTest::addColumn<QString>("label");
        QTest::addColumn<qlonglong>("count");
        QTest::addColumn<bool>("visible");
        // Both ways of constructing the tile reach the same daemon, since the session bus address
        // was pointed at it, so one listener hears both.
        for (const bool sessionBus : {true, false}) {
            const char* bus = sessionBus ? "session bus" : "bus by address";
            QTest::addRow("%s: count", bus) << sessionBus << u"3"_s << 3LL << true;
            QTest::addRow("%s: no badge", bus) << sessionBus << QString() << 0LL << false;
        }
        // The visible flag is what tells a badge of "0" from no badge: the count is 0 in both
        // cases.
        QTest::addRow("zero") << false << u"0"_s << 0LL << true;
        // Does not fit into 32 bits, so a narrower count would show up here.
        QTest::addRow("large") << false << u"12345678901"_s << 12345678901LL << true;
        // Above the 64-bit maximum of 9223372036854775807 the badge is hidden, not capped.
        QTest::addRow("beyond 64 bits") << false << u"99999999999999999999"_s << 0LL << false;
        QTest::addRow("negative") << false << u"-2"_s << 0LL << false;
        // QString's own number parsing would accept the sign here and the blanks in the next row;
        // the badge takes plain digits only.
        QTest::addRow("plus sign") << false << u"+2"_s << 0LL << false;
        QTest::addRow("spaces") << false << u" 4 "_s << 0LL << false;
        QTest::addRow("not a number") << false << u"new"_s << 0LL << false;
        QTest::addRow("digits of another script") << false << u"\u0663"_s << 0LL << false;
    }
    void update() {
        QFETCH(bool, sessionBus);
        QFETCH(QString, label);
        QFETCH(qlonglong, count);
        QFETCH(bool, visible);
        if (m_address.isEmpty())
            QSKIP("dbus-daemon (Debian package dbus-daemon) is not installed");
        const auto tile = sessionBus ? std::make_unique<LauncherEntryDockTile>()
                                     : std::make_unique<LauncherEntryDockTile>(m_address);
        tile->setBadgeLabel(label);
        // Signals are delivered through the event loop, which this macro keeps running until the
        // count matches or time runs out.
        QTRY_COMPARE(m_listener.updates.size(), 1);

        const QDBusMessage& update = m_listener.updates.constFirst();
        QCOMPARE(update.type(), QDBusMessage::SignalMessage);
        QCOMPARE(update.path(), u"/com/quillory/Quillory"_s);
        QCOMPARE(update.interface(), u"com.canonical.Unity.LauncherEntry"_s);
        QCOMPARE(update.member(), u"Update"_s);
        QCOMPARE(update.signature(), u"sa{sv}"_s);
        QCOMPARE(update.arguments().at(0).toString(), u"application://com.quillory.Quillory.desktop"_s);
        // The nested map arrives still packed as a QDBusArgument and has to be unpacked
        // explicitly.
        const QVariantMap properties =
            qdbus_cast<QVariantMap>(update.arguments().at(1).value<QDBusArgument>());
        // A QVariantMap keeps its keys sorted, so this comparison fixes the exact set of keys
        // whatever order they were sent in.
        QCOMPARE(properties.keys(), (QStringList{u"count"_s, u"count-visible"_s}));
        // Docks read the count as a 64-bit integer only.
        QCOMPARE(properties.value(u"count"_s).metaType(), QMetaType::fromType<qlonglong>());
        QCOMPARE(properties.value(u"count"_s).toLongLong(), count);
        QCOMPARE(properties.value(u"count-visible"_s).metaType(), QMetaType::fromType<bool>());
        QCOMPARE(properties.value(u"count-visible"_s).toBool(), visible);
    }

    void everyChangeIsSent() {
        if (m_address.isEmpty())
            QSKIP("dbus-daemon (Debian package dbus-daemon) is not installed");
        LauncherEntryDockTile tile(m_address);
        // No waiting in between: quick changes must not be merged into one update. The empty label
        // gives the 0 in the expected 1, 2, 0, 1.
        for (const QString& label : {u"1"_s, u"2"_s, QString(), u"1"_s})
            tile.setBadgeLabel(label);
        QTRY_COMPARE(m_listener.updates.size(), 4);
        QList<qlonglong> counts;
        for (const QDBusMessage& update : std::as_const(m_listener.updates))
            counts.append(qdbus_cast<QVariantMap>(update.arguments().at(1).value<QDBusArgument>())
                              .value(u"count"_s)
                              .toLongLong());
        QCOMPARE(counts, (QList<qlonglong>{1, 2, 0, 1}));
    }

    void withoutBus() {
        // Set before the tile exists, so a warning from its constructor fails the test as well.
        QTest::failOnWarning(QRegularExpression(u".*"_s));
        LauncherEntryDockTile tile(u"unix:path="_s + m_directory.filePath(u"no-bus"_s));
        tile.setBadgeLabel(u"3"_s);
        tile.setBadgeLabel(QString());
        // Gives late warnings or updates a chance to appear before the check.
        QTest::qWait(100);
        QCOMPARE(m_listener.updates.size(), 0);
    }

private:
    // Declared before the daemon, so it is destroyed after it.
    QTemporaryDir m_directory;
    std::unique_ptr<quillory::test::SessionBusDaemon> m_daemon;
    QString m_address;
    // Starts as an unconnected placeholder; initTestCase() assigns the real connection.
    QDBusConnection m_listenerBus{QString()};
    UpdateListener m_listener;
};

QTEST_GUILESS_MAIN(tst_LauncherEntryDockTile)
#include "tst_LauncherEntryDockTile.moc"
