/*
 * Checks DBusNotificationCenter against a notification server that lives in this same process, on
 * a session bus started for the test. Calls to add travel over that bus to NotificationServer,
 * which records them for the tests to compare; pressed actions travel back as ActionInvoked
 * signals to the centre's handler. The server's slots run in the main thread, so its records grow
 * while a test spins the event loop, which the QTRY macros and qWait do. The bus must be up and
 * its address set before the first centre is made. The case without a bus needs a process of its
 * own and runs in a copy of this program.
 */
#include "platform/linux/DBusNotificationCenter.h"
#include "support/SessionBusDaemon.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

// Set in the copy of this program that runs without any bus.
constexpr auto childMarker = "QUILLORY_TEST_NO_BUS_CHILD";

// Without an image path the attachment stays empty. With one, the path becomes a file URL and the
// attachment's identifier is the notification's with -image added. Actions are left at their
// default and set by the test that needs them.
UserNotification notification(const QString& identifier, const QString& subtitle, const QString& body,
                              const QString& imagePath = {}) {
    UserNotification result{identifier, subtitle, body, std::nullopt};
    if (!imagePath.isEmpty())
        result.attachment =
            UserNotification::Attachment{identifier + u"-image"_s, QUrl::fromLocalFile(imagePath)};
    return result;
}

} // namespace

// A notification server of our own: records every Notify call and answers with increasing ids, a replaced
// notification keeping its id. It can answer late or with an error.
class NotificationServer final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Notify fills this by position, so the fields must stay in the order of its parameters, with
    // the answered id last.
    struct Call {
        QString appName;
        uint replacesId;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout;
        uint returnedId; // 0 when answered with an error
    };

    // In order of arrival, calls answered with an error included.
    QList<Call> calls;
    int replyDelayMs = 0;
    // Holds for one call: Notify clears it as it reads it.
    bool failNext = false;
    QStringList capabilities{u"body"_s};
    bool capabilitiesFail = false;

    // Runs before every test and row. m_nextId is left alone, so ids keep rising through the whole
    // program and a notification id from an earlier test is not handed out again as a new one.
    void reset() {
        calls.clear();
        replyDelayMs = 0;
        failNext = false;
        capabilities = {u"body"_s};
        capabilitiesFail = false;
    }

public Q_SLOTS:
    // Qt matches an incoming call to this slot by its name and by the D-Bus signature made from
    // the parameter types, so changing a type here would make the centre's calls fail as unknown.
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int expireTimeout) {
        Call call{appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, 0};
        // The call is recorded before the error goes out, with a returnedId of 0. The exchange
        // takes the flag down in the same step, so the call after it succeeds again.
        if (std::exchange(failNext, false)) {
            calls.append(call);
            // Once an error reply is sent, Qt no longer sends the slot's return value, so the 0
            // below does not reach the caller.
            sendErrorReply(QDBusError::Failed, u"cannot show it"_s);
            return 0;
        }
        // With m_nextId at 5, a call replacing nothing gets 5 and leaves 6 for the next; a call
        // replacing 3 gets 3 back and leaves m_nextId as it is.
        call.returnedId = replacesId != 0 ? replacesId : m_nextId++;
        calls.append(call);
        if (replyDelayMs > 0) {
            // Keeps Qt from answering with the return value as soon as the slot ends. The
            // connection and the reply are copied into the timer's lambda because connection() and
            // message() are valid only while the slot runs. Each call has a timer of its own, so a
            // late answer does not hold up the calls after it.
            setDelayedReply(true);
            QTimer::singleShot(
                replyDelayMs, this,
                [bus = connection(), reply = message().createReply(call.returnedId)] { bus.send(reply); });
        }
        return call.returnedId;
    }

    QStringList GetCapabilities() {
        // As in Notify, the error takes the place of the list returned below.
        if (capabilitiesFail)
            sendErrorReply(QDBusError::UnknownMethod, u"no capabilities"_s);
        return capabilities;
    }

private:
    uint m_nextId = 1;
};

class tst_DBusNotificationCenter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // The copy of the program must keep the dead bus address it was given; starting a daemon
        // here would give it a working bus.
        if (isChild())
            return;
        QVERIFY(m_directory.isValid());
        m_daemon = std::make_unique<quillory::test::SessionBusDaemon>(m_directory.path());
        QString error;
        QVERIFY2(m_daemon->start(&error), qPrintable(error));
        const QString address = m_daemon->address();
        // Before anything in this process opens the session bus, so the user's own bus is never touched.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());

        // The server has a named connection of its own, apart from the process's shared session
        // bus, so it is a separate client to the daemon, with its own unique name as sender.
        m_serverBus = QDBusConnection::connectToBus(address, u"notification-server"_s);
        QVERIFY(m_serverBus.isConnected());
        // The object is registered before the service name is taken, so whoever sees the name on
        // the bus also finds the object behind it.
        QVERIFY(m_serverBus.registerObject(u"/org/freedesktop/Notifications"_s, &m_server,
                                           QDBusConnection::ExportAllSlots));
        QVERIFY(m_serverBus.registerService(u"org.freedesktop.Notifications"_s));
    }

    void cleanupTestCase() {
        if (isChild())
            return;
        // The connection is closed while the daemon still runs, then the daemon is stopped.
        QDBusConnection::disconnectFromBus(u"notification-server"_s);
        m_daemon.reset();
    }

    void init() { m_server.reset(); }

    void notifyArguments_data() {
        QTest::addColumn<QString>("imagePath"); // empty: no attachment
        QTest::addColumn<QString>("expectedImage");
        QTest::addRow("without an image") << QString() << QString();
        QTest::addRow("with an image") << u"/cache/IconCache/com.example.Editor.png"_s
                                       << u"file:///cache/IconCache/com.example.Editor.png"_s;
        // The space becomes %20, the ä its two UTF-8 bytes C3 and A4, and the # becomes %23, as it
        // would otherwise start the URL's fragment and cut the path short.
        QTest::addRow("image path needing escapes")
            << u"/home/Jane Doe/.cache/ä#1.png"_s << u"file:///home/Jane%20Doe/.cache/%C3%A4%231.png"_s;
    }

    void notifyArguments() {
        QFETCH(QString, imagePath);
        QFETCH(QString, expectedImage);
        DBusNotificationCenter center;
        center.add(notification(u"com.example.Editor"_s, u"Editor"_s, u"Backup complete"_s, imagePath));
        // add returns before the call has been recorded here, so the test spins the event loop
        // until the server has seen it.
        QTRY_COMPARE(m_server.calls.size(), 1);

        const NotificationServer::Call& call = m_server.calls.constFirst();
        QCOMPARE(call.appName, u"Quillory"_s);
        // The centre is new and has shown nothing, and 0 is the protocol's way of asking for a new
        // notification.
        QCOMPARE(call.replacesId, 0u);
        QCOMPARE(call.appIcon, QString());
        QCOMPARE(call.summary, u"Editor"_s);
        QCOMPARE(call.body, u"Backup complete"_s);
        QCOMPARE(call.actions, QStringList());
        // The whole map is compared, so a hint too many fails the test as much as a missing one.
        // The image hint may be present only if there is an image.
        QVariantMap expectedHints{{u"desktop-entry"_s, u"com.quillory.Quillory"_s}};
        if (!expectedImage.isEmpty())
            expectedHints.insert(u"image-path"_s, expectedImage);
        QCOMPARE(call.hints, expectedHints);
        // Leaves it to the server how long the notification stays.
        QCOMPARE(call.expireTimeout, -1);
    }

    // A bundle name in the body is never read as markup: escaped for a server that reads markup there (or
    // cannot say whether it does), as it is for one that shows the body as plain text. The summary is plain
    // text to every server.
    void markupInTheBodyIsEscaped_data() {
        QTest::addColumn<QStringList>("capabilities"); // empty: GetCapabilities fails
        QTest::addColumn<QString>("expectedBody");
        const QString plain = u"Quit <a href=\"file:///etc\">Ed & Co</a><img src=\"x\"/>"_s;
        const QString escaped =
            u"Quit &lt;a href=&quot;file:///etc&quot;&gt;Ed &amp; Co&lt;/a&gt;&lt;img src=&quot;x&quot;/&gt;"_s;
        // The body-markup capability is what decides. A list without it gets the plain body, while
        // a failed question gets the escaped one, which at worst shows the entities as text.
        QTest::addRow("server reads markup") << QStringList{u"body"_s, u"body-markup"_s} << escaped;
        QTest::addRow("server shows plain text") << QStringList{u"body"_s, u"actions"_s} << plain;
        QTest::addRow("server cannot say") << QStringList() << escaped;
    }
    void markupInTheBodyIsEscaped() {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, expectedBody);
        // Set before the centre exists, so the answer is the same whenever the centre asks for it.
        m_server.capabilities = capabilities;
        m_server.capabilitiesFail = capabilities.isEmpty();
        const QString name = u"<a href=\"file:///etc\">Ed & Co</a><img src=\"x\"/>"_s;
        DBusNotificationCenter center;
        // The same name goes into summary and body, so one call shows that the body follows the
        // capabilities while the summary stays as it was in all three rows.
        center.add(notification(u"com.example.Editor"_s, name, u"Quit "_s + name));
        QTRY_COMPARE(m_server.calls.size(), 1);
        QCOMPARE(m_server.calls.constFirst().body, expectedBody);
        QCOMPARE(m_server.calls.constFirst().summary, name);
    }

    // A pressed action reaches the handler as the notification's identifier and the action, with the context
    // its poster attached, only for a notification the centre shows now with that action, and only when the
    // notification server sends it.
    void aPressedActionReachesTheHandler_data() {
        QTest::addColumn<QString>("press");
        // The context heard with the action; empty when nothing is heard.
        QTest::addColumn<QString>("heard");
        QTest::addRow("the shown notification's action") << u"shown"_s << u"first apply"_s;
        QTest::addRow("an action it does not offer") << u"other action"_s << QString();
        QTest::addRow("an id the server never gave") << u"unknown id"_s << QString();
        QTest::addRow("replaced by one without actions") << u"replaced"_s << QString();
        QTest::addRow("replaced by one with an action of its own")
            << u"replaced with an action"_s << u"second apply"_s;
        QTest::addRow("sent by another client") << u"another client"_s << QString();
        QTest::addRow("after the handler was taken away") << u"no handler"_s << QString();
    }
    void aPressedActionReachesTheHandler() {
        QFETCH(QString, press);
        QFETCH(QString, heard);
        DBusNotificationCenter center;
        QList<QStringList> pressed;
        // Each press is noted as identifier, action and context. The context tells which of two
        // notifications with the same identifier and action the centre had in mind.
        center.setActionHandler(
            [&pressed](const QString& notification, const UserNotification::Action& action) {
                pressed.append({notification, action.identifier, action.context.toString()});
            });
        UserNotification applied =
            notification(u"com.example.Editor"_s, u"Editor"_s, u"Application synced"_s);
        applied.actions = {{u"undo"_s, u"Undo"_s, u"first apply"_s}};
        center.add(applied);
        QTRY_COMPARE(m_server.calls.size(), 1);
        // Over the bus an action is a pair of identifier and label. The context is not sent, so
        // the centre has to keep it until the action is pressed.
        QCOMPARE(m_server.calls.constFirst().actions, (QStringList{u"undo"_s, u"Undo"_s}));
        const uint id = m_server.calls.constFirst().returnedId;
        // The other application's notification, whose action tells the end of each case.
        UserNotification sentinel = notification(u"com.example.Mail"_s, u"Mail"_s, u"Application synced"_s);
        // Showing that nothing was heard would otherwise need a fixed wait. Signals of one sender
        // arrive in order, so once this notification's action is heard, an earlier one would have
        // been heard too.
        sentinel.actions = {{u"undo"_s, u"Undo"_s, u"sentinel"_s}};
        center.add(sentinel);
        QTRY_COMPARE(m_server.calls.size(), 2);
        const uint sentinelId = m_server.calls.at(1).returnedId;

        // Sends what a server sends when an action is pressed, on whichever connection it is
        // given. The receiver can tell a genuine signal from another client's only by the sender,
        // as path, interface and contents are equal.
        const auto invoke = [](QDBusConnection bus, uint serverId, const QString& action) {
            QDBusMessage signal = QDBusMessage::createSignal(
                u"/org/freedesktop/Notifications"_s, u"org.freedesktop.Notifications"_s, u"ActionInvoked"_s);
            signal << serverId << action;
            QVERIFY(bus.send(signal));
        };
        if (press.startsWith(u"replaced"_s)) {
            UserNotification replacement =
                notification(u"com.example.Editor"_s, u"Editor"_s, u"Application synced"_s);
            if (press == u"replaced with an action"_s)
                replacement.actions = {{u"undo"_s, u"Undo"_s, u"second apply"_s}};
            center.add(replacement);
            QTRY_COMPARE(m_server.calls.size(), 3);
            // The replacement keeps the id, so the press below carries the same number as before.
            // What the centre does with it must depend on the actions of the notification now
            // shown under that id.
            QCOMPARE(m_server.calls.at(2).replacesId, id);
            QCOMPARE(m_server.calls.at(2).returnedId, id);
        }
        if (press == u"no handler"_s)
            center.setActionHandler({});
        if (press == u"another client"_s) {
            QDBusConnection other = QDBusConnection::connectToBus(m_daemon->address(), u"another-client"_s);
            QVERIFY(other.isConnected());
            invoke(other, id, u"undo"_s);
            // A call answered by the bus: the signal went out before it.
            QVERIFY(other.interface()->isServiceRegistered(u"org.freedesktop.Notifications"_s).value());
            QDBusConnection::disconnectFromBus(u"another-client"_s);
        } else {
            // The sentinel is the one new notification since id was given, so its id is id + 1 and
            // id + 100 is a number the server has not used: with id 5, the sentinel has 6 and the
            // press names 105.
            invoke(m_serverBus, press == u"unknown id"_s ? id + 100 : id,
                   press == u"other action"_s ? u"open"_s : u"undo"_s);
        }
        // With no handler the sentinel would not be heard either, so this row has to wait a fixed
        // time instead.
        if (press == u"no handler"_s) {
            QTest::qWait(200);
            QVERIFY(pressed.isEmpty());
            return;
        }
        invoke(m_serverBus, sentinelId, u"undo"_s);
        QTRY_VERIFY(!pressed.isEmpty() && pressed.constLast().constFirst() == u"com.example.Mail"_s);
        QList<QStringList> expected;
        // The full list is compared: the action must be heard exactly once, before the sentinel,
        // or not at all.
        if (!heard.isEmpty())
            expected.append({u"com.example.Editor"_s, u"undo"_s, heard});
        expected.append({u"com.example.Mail"_s, u"undo"_s, u"sentinel"_s});
        QCOMPARE(pressed, expected);
    }

    void replacesEarlierNotificationOfSameApplication_data() {
        QTest::addColumn<bool>("fromWorkerThread");
        QTest::addRow("main thread") << false;
        QTest::addRow("worker thread without event loop") << true;
    }

    void replacesEarlierNotificationOfSameApplication() {
        QFETCH(bool, fromWorkerThread);
        DBusNotificationCenter center;
        // The centre is made in the main thread and, in the second row, called from another. The
        // join ends that thread before the loop here spins again, so delivery can rest on nothing
        // that lived in the thread.
        const auto post = [&](const QList<UserNotification>& notifications) {
            const auto addAll = [&] {
                for (const UserNotification& each : notifications)
                    center.add(each);
            };
            if (fromWorkerThread)
                std::thread(addAll).join();
            else
                addAll();
        };

        post({notification(u"com.example.Editor"_s, u"Editor"_s, u"Application synced"_s),
              notification(u"com.example.Mail"_s, u"Mail"_s, u"Backup complete"_s)});
        QTRY_COMPARE(m_server.calls.size(), 2);
        post({notification(u"com.example.Editor"_s, u"Editor"_s, u"Restarted Editor"_s)});
        QTRY_COMPARE(m_server.calls.size(), 3);

        const auto& calls = m_server.calls;
        // Both come from the first post. They are told apart by summary, so the test does not
        // depend on which of them arrived first.
        const auto editor = calls[0].summary == u"Editor"_s ? calls[0] : calls[1];
        const auto mail = calls[0].summary == u"Mail"_s ? calls[0] : calls[1];
        QCOMPARE(editor.replacesId, 0u);
        QCOMPARE(mail.replacesId, 0u);
        QVERIFY(editor.returnedId != mail.returnedId);
        QCOMPARE(calls[2].summary, u"Editor"_s);
        QCOMPARE(calls[2].body, u"Restarted Editor"_s);
        // The id must be the one given for the same identifier, not simply the latest one: with
        // Editor at 7 and Mail at 8, this call has to name 7.
        QCOMPARE(calls[2].replacesId, editor.returnedId);
    }

    // A slow server must not hold up the caller, and notifications posted while it has not yet answered
    // still replace the first one instead of piling up beside it.
    void quickSuccessionWithSlowServer() {
        // Longer than the 300 ms allowed below for all four calls together, so waiting for even
        // one answer would fail the test. The server also needs this thread's event loop, so it
        // cannot answer at all while add is running.
        m_server.replyDelayMs = 400;
        DBusNotificationCenter center;
        QElapsedTimer clock;
        clock.start();
        center.add(notification(u"com.example.Editor"_s, u"Editor"_s, u"Quit Editor"_s));
        center.add(notification(u"com.example.Editor"_s, u"Editor"_s, u"Application synced"_s));
        center.add(notification(u"com.example.Editor"_s, u"Editor"_s, u"Restarted Editor"_s));
        center.add(notification(u"com.example.Mail"_s, u"Mail"_s, u"Backup complete"_s));
        QVERIFY2(clock.elapsed() < 300, qPrintable(QString::number(clock.elapsed())));

        const auto received = [&](const QString& body) {
            return std::any_of(m_server.calls.cbegin(), m_server.calls.cend(),
                               [&](const NotificationServer::Call& call) { return call.body == body; });
        };
        // The middle body, Application synced, is not waited for. A centre may send it or pass
        // over it for the newer one; the checks below hold in both cases.
        QTRY_VERIFY_WITH_TIMEOUT(received(u"Restarted Editor"_s) && received(u"Backup complete"_s), 10000);
        QList<NotificationServer::Call> editorCalls;
        for (const NotificationServer::Call& call : std::as_const(m_server.calls)) {
            if (call.summary == u"Editor"_s)
                editorCalls.append(call);
            else
                QCOMPARE(call.replacesId, 0u);
        }
        // The first Editor notification must go out as a new one, and the others must carry the id
        // it was given, though that id was not yet known when they were posted. The last one to
        // arrive has to be the last one posted, or an old text would stay on the screen.
        QCOMPARE(editorCalls.constFirst().body, u"Quit Editor"_s);
        QCOMPARE(editorCalls.constFirst().replacesId, 0u);
        for (qsizetype i = 1; i < editorCalls.size(); ++i)
            QCOMPARE(editorCalls[i].replacesId, editorCalls.constFirst().returnedId);
        QCOMPARE(editorCalls.constLast().body, u"Restarted Editor"_s);
    }

    // After a failed call the remembered id may belong to a server that is gone, where it could name another
    // application's notification.
    void failedCallForgetsId() {
        DBusNotificationCenter center;
        center.add(notification(u"com.example.Editor"_s, u"Editor"_s, u"Backup complete"_s));
        QTRY_COMPARE(m_server.calls.size(), 1);
        // Set after the first call has been recorded, so it is the second that fails.
        m_server.failNext = true;
        center.add(notification(u"com.example.Editor"_s, u"Editor"_s, u"Application synced"_s));
        QTRY_COMPARE(m_server.calls.size(), 2);
        QCOMPARE(m_server.calls[1].replacesId, m_server.calls[0].returnedId);
        // The server records a failing call before its error is sent, so this notification may be
        // posted while the error is still on its way. It must start anew with id 0 all the same.
        center.add(notification(u"com.example.Editor"_s, u"Editor"_s, u"Restarted Editor"_s));
        QTRY_COMPARE(m_server.calls.size(), 3);
        QCOMPARE(m_server.calls[2].body, u"Restarted Editor"_s);
        QCOMPARE(m_server.calls[2].replacesId, 0u);
    }

    void withoutSessionBus() {
        // Without this, a copy run with no test named would start another copy of itself.
        if (isChild())
            QSKIP("runs in the parent");
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(childMarker), u"1"_s);
        // Nothing in this test listens at that path, so the connection fails. The address has to
        // be set explicitly, since the child would otherwise inherit the test daemon's.
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s,
                           u"unix:path="_s + m_directory.filePath(u"no-bus"_s));
        child.setProcessEnvironment(environment);
        QElapsedTimer clock;
        clock.start();
        // Qt Test takes the argument as the name of the test function to run, so the child runs
        // postWithoutBus alone, between its initTestCase and cleanupTestCase.
        child.start(QCoreApplication::applicationFilePath(), {u"postWithoutBus"_s});
        QVERIFY(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        const QString errors = QString::fromUtf8(child.readAllStandardError());
        // The 60 seconds above end a child that hangs; this lower limit also catches one that ends
        // but was held up on the way.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 0, qPrintable(output + errors));
        // A skipped test gives exit code 0 as well, so the PASS line is needed as proof that the
        // child did run the body.
        QVERIFY2(output.contains(u"PASS   : tst_DBusNotificationCenter::postWithoutBus()"_s),
                 qPrintable(output));
        QVERIFY2(!output.contains(QRegularExpression(u"QWARN|QDEBUG|QINFO|QCRITICAL"_s)), qPrintable(output));
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
    }

    // The body of withoutSessionBus, in a process whose session bus address leads nowhere.
    void postWithoutBus() {
        if (!isChild())
            QSKIP("runs in a child process of withoutSessionBus");
        // Turns any warning into a failure from here on, so both the missing bus and the later
        // calls have to be met in silence.
        QTest::failOnWarning(QRegularExpression(u".*"_s));
        DBusNotificationCenter center;
        center.add(notification(u"com.example.Editor"_s, u"Editor"_s, u"Backup complete"_s));
        std::thread([&] {
            center.add(notification(u"com.example.Editor"_s, u"Editor"_s, u"Application synced"_s));
        }).join();
        // Spins the event loop so that anything the first two calls left pending can come up and
        // be noticed. The call after it shows that the centre still accepts notifications then.
        QTest::qWait(300);
        center.add(notification(u"com.example.Mail"_s, u"Mail"_s, u"Backup complete"_s));
        QTest::qWait(100);
    }

private:
    // Only the presence of the variable counts, not its value.
    static bool isChild() { return qEnvironmentVariableIsSet(childMarker); }

    // Declared before the daemon that works in it, so it is destroyed, and the folder removed,
    // after the daemon.
    QTemporaryDir m_directory;
    std::unique_ptr<quillory::test::SessionBusDaemon> m_daemon;
    // QDBusConnection has no default constructor, so this begins as an unconnected one with an
    // empty name until initTestCase assigns the real one.
    QDBusConnection m_serverBus{QString()};
    NotificationServer m_server;
};

QTEST_GUILESS_MAIN(tst_DBusNotificationCenter)
#include "tst_DBusNotificationCenter.moc"
