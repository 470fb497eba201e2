/*
 * Checks three sources of the time since the user's last input: one asks an X server, one asks two
 * D-Bus services, and one chooses between the display and the session service according to the
 * environment. The tests use private servers: an Xvfb and a bus daemon started once for the class,
 * with further X servers where one has to be missing an extension or go away. On the bus, a
 * FakeSession plays the idle services and answers each call as the data row says. Tests skip
 * themselves when a needed program is not installed. The environment is redirected before a source
 * is built, so the user's own display and bus stay out of it.
 */
#include "platform/linux/DBusIdleTimeSource.h"
#include "platform/linux/LinuxIdleTimeSource.h"
#include "platform/linux/X11IdleTimeSource.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/SessionBusDaemon.h"
#include "support/XServer.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using namespace quillory;
using quillory::test::ChildProcess;
using quillory::test::ScopedEnvironment;
using quillory::test::SessionBusDaemon;
using quillory::test::XServer;

namespace {

// What one fake service answers: "absent" (not on the bus), "error", "slow" (a valid answer, after the
// caller has stopped waiting), or "<D-Bus type>:<value>" such as "t:1500".
using Answer = QString;

// Longer than the one second dbusIdleTime() allows for a whole query, so a source that waited for
// the answer would fail the test.
constexpr int slowReplyMs = 1500;

// QtDBus picks the type on the wire from the type inside the QVariant, so each letter needs its
// exact C++ type: "t:1500" becomes an unsigned 64-bit 1500, "i:-5" a signed 32-bit -5. Texts with
// no known type letter, "slow" among them, give an invalid QVariant.
QVariant replyValue(const Answer& answer) {
    const QString type = answer.section(u':', 0, 0);
    const QString text = answer.section(u':', 1);
    if (type == u"t"_s)
        return QVariant::fromValue(text.toULongLong());
    if (type == u"u"_s)
        return QVariant::fromValue(text.toUInt());
    if (type == u"i"_s)
        return QVariant::fromValue(text.toInt());
    if (type == u"x"_s)
        return QVariant::fromValue(text.toLongLong());
    if (type == u"d"_s)
        return QVariant::fromValue(text.toDouble());
    if (type == u"s"_s)
        return QVariant::fromValue(text);
    // Wraps an unsigned number in a D-Bus variant, to see whether the source unwraps it.
    if (type == u"v"_s)
        return QVariant::fromValue(QDBusVariant(QVariant::fromValue(text.toUInt())));
    return {};
}

} // namespace

// Answers as told. It lives on a thread of its own, since the source under test blocks the main thread while
// it waits.
class FakeService : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    explicit FakeService(Answer answer) : m_answer(std::move(answer)) {}

protected:
    void answer() {
        // Turns off the automatic reply made from the slot's return value. That lets the reply
        // carry an error or a type other than the one the slot declares.
        setDelayedReply(true);
        if (m_answer == u"error"_s) {
            connection().send(message().createErrorReply(QDBusError::NotSupported, u"not here"_s));
            return;
        }
        QVariant value = replyValue(m_answer);
        // replyValue() has nothing for "slow", so a valid number is put in after the sleep: the
        // reply is late, not malformed.
        if (m_answer == u"slow"_s) {
            QThread::msleep(slowReplyMs);
            value = QVariant::fromValue(5u);
        }
        connection().send(message().createReply(value));
    }

private:
    Answer m_answer;
};

// The interface name given here and the slot's name together form the D-Bus method that the source
// calls.
class FakeIdleMonitor final : public FakeService {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.IdleMonitor")

public:
    using FakeService::FakeService;

public Q_SLOTS:
    // The returned 0 is never sent, because answer() has already replied by itself. The same holds
    // for the screen saver's slot.
    qulonglong GetIdletime() {
        answer();
        return 0;
    }
};

class FakeScreenSaver final : public FakeService {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    using FakeService::FakeService;

public Q_SLOTS:
    uint GetSessionIdleTime() {
        answer();
        return 0;
    }
};

namespace {

// The fake idle services of one test on our own bus, gone when this is. Each has a thread of its own, as
// each would be a process of its own in a desktop session: one that is slow does not hold up the other.
class FakeSession final {
public:
    Q_DISABLE_COPY_MOVE(FakeSession)

    FakeSession(const QString& address, const Answer& idleMonitor, const Answer& screenSaver)
        : m_bus(QDBusConnection::connectToBus(address, connectionName)) {
        // An absent service is not registered at all, so its name has no owner on the bus.
        if (idleMonitor != u"absent"_s)
            add(std::make_unique<FakeIdleMonitor>(idleMonitor), u"org.gnome.Mutter.IdleMonitor"_s,
                u"/org/gnome/Mutter/IdleMonitor/Core"_s);
        if (screenSaver != u"absent"_s)
            add(std::make_unique<FakeScreenSaver>(screenSaver), u"org.freedesktop.ScreenSaver"_s,
                u"/org/freedesktop/ScreenSaver"_s);
    }

    // The order matters. First the names and objects are withdrawn so that no new calls come in,
    // then the connection is closed, then the threads are stopped. Only after that do the members
    // go, since a QThread must not be destroyed while it runs.
    ~FakeSession() {
        for (Service& service : m_services) {
            m_bus.unregisterService(service.name);
            m_bus.unregisterObject(service.path);
        }
        // Frees the connection name. connectToBus() hands back an existing connection of the same
        // name, so the next data row would otherwise share this one.
        QDBusConnection::disconnectFromBus(connectionName);
        for (Service& service : m_services) {
            service.thread->quit();
            // A slow answer may still be sleeping; quit() takes effect once its slot has returned,
            // so this can last up to slowReplyMs.
            service.thread->wait();
        }
    }

    // False after any failed registration; tests check it first, so a broken setup is not mistaken
    // for a wrong idle time.
    bool isReady() const { return m_bus.isConnected() && m_ready; }

private:
    // Fixed, so only one FakeSession can exist at a time.
    static inline const QString connectionName = u"fake-idle-services"_s;

    struct Service {
        QString name;
        QString path;
        std::unique_ptr<QThread> thread;
        std::unique_ptr<FakeService> object; // destroyed after its thread has stopped
    };

    // The object moves to its running thread before it is registered, so that calls are handled
    // there from the first one on. The object is registered before the name, so whoever sees the
    // name also finds the object.
    void add(std::unique_ptr<FakeService> object, const QString& name, const QString& path) {
        Service service{name, path, std::make_unique<QThread>(), std::move(object)};
        service.object->moveToThread(service.thread.get());
        service.thread->start();
        // After one failure the && skips further registrations, but the service is still stored
        // below so that the destructor stops its thread.
        m_ready = m_ready &&
                  m_bus.registerObject(path, service.object.get(), QDBusConnection::ExportAllSlots) &&
                  m_bus.registerService(name);
        m_services.push_back(std::move(service));
    }

    QDBusConnection m_bus;
    std::vector<Service> m_services;
    bool m_ready = true;
};

} // namespace

// QSKIP leaves only the function it is written in, so these are macros.
#define REQUIRE_X_SERVER()                                                                                   \
    if (!m_xServer)                                                                                          \
    QSKIP("Xvfb (Debian package xvfb) is not installed")
// An empty address means that initTestCase() found no daemon to start.
#define REQUIRE_BUS()                                                                                        \
    if (m_busAddress.isEmpty())                                                                              \
    QSKIP("dbus-daemon (Debian package dbus-daemon) is not installed")

namespace QTest {
// Lets a failed QCOMPARE print the optional's content. QTest frees the text with delete[], which
// suits both branches.
template <> char* toString(const std::optional<double>& value) {
    return value ? QTest::toString(*value) : qstrdup("nothing");
}
} // namespace QTest

class tst_LinuxIdleTime : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Whatever display and bus the user has are never touched.
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        // Points at no bus at all, so that without a daemon the session bus fails to connect
        // instead of reaching the user's.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");

        // A program that is not installed leaves m_xServer null and its tests skip; one that is
        // installed but does not start is a failure.
        if (!QStandardPaths::findExecutable(u"Xvfb"_s).isEmpty()) {
            QString error;
            m_xServer = XServer::start({}, &error);
            QVERIFY2(m_xServer, qPrintable(u"Xvfb did not start: "_s + error));
        }
        if (!QStandardPaths::findExecutable(u"dbus-daemon"_s).isEmpty()) {
            QVERIFY(m_busDirectory.isValid());
            // Both services can be started on demand here, as on many desktops; a started one leaves a mark.
            for (const QString& name :
                 {u"org.gnome.Mutter.IdleMonitor"_s, u"org.freedesktop.ScreenSaver"_s}) {
                // Written before the daemon starts, so that it knows these services from the
                // beginning.
                QFile file(m_busDirectory.filePath(u"dbus-1/services/"_s + name + u".service"_s));
                QVERIFY(QDir().mkpath(QFileInfo(file).path()));
                QVERIFY(file.open(QIODevice::WriteOnly));
                // The command only creates the mark and never takes the bus name. That is enough
                // to show dbusStartsNoService() that a start was attempted.
                file.write(u"[D-BUS Service]\nName=%1\nExec=/bin/touch %2\n"_s
                               .arg(name, m_busDirectory.filePath(name + u".started"_s))
                               .toUtf8());
            }
            m_busDaemon = std::make_unique<SessionBusDaemon>(m_busDirectory.path());
            QString error;
            QVERIFY2(m_busDaemon->start(&error), qPrintable(error));
            m_busAddress = m_busDaemon->address();
            // Before anything in this process opens the session bus, which Qt connects to only once.
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toUtf8());
        }
    }

    void cleanupTestCase() {
        m_xServer.reset();
        m_busDaemon.reset();
    }

    void x11IdleTimeGrowsAndDropsAfterInput() {
        REQUIRE_X_SERVER();
        if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
            QSKIP("xdotool (Debian package xdotool) is not installed");
        const X11IdleTimeSource source(m_xServer->name());

        // Input first, so that the idle time starts from a known moment rather than the server's start.
        if (!moveMouse(10, 10))
            return;
        // Up to a second is allowed here for the time between the pointer's move and this query.
        const auto before = source.systemIdleTime();
        QVERIFY(before);
        QVERIFY2(*before >= 0.0 && *before < 1.0, qPrintable(QString::number(*before)));

        // Measures the real sleep, which may exceed 1500 ms on a busy machine. With 0.1 s before
        // and 1.5 s slept, the later value has to lie between 1.35 and 1.85 s.
        QElapsedTimer clock;
        clock.start();
        QTest::qSleep(1500);
        const auto later = source.systemIdleTime();
        const double slept = static_cast<double>(clock.elapsed()) / 1000.0;
        QVERIFY(later);
        QVERIFY2(*later - *before >= slept - 0.25 && *later - *before <= slept + 0.25,
                 qPrintable(u"%1 s, then %2 s after sleeping %3 s"_s.arg(*before).arg(*later).arg(slept)));

        // Moves to a different place, so that the pointer really travels and the server sees
        // input.
        if (!moveMouse(200, 150))
            return;
        const auto afterInput = source.systemIdleTime();
        QVERIFY(afterInput);
        // The reading before this input was at least 1.25 s, so a value under 0.5 s shows a real
        // drop.
        QVERIFY2(*afterInput < 0.5,
                 qPrintable(u"%1 s after input, %2 s before"_s.arg(*afterInput).arg(*later)));
    }

    void x11NoIdleTime_data() {
        QTest::addColumn<QString>("display"); // "<unset>": from an empty $DISPLAY, "<no extension>": a
                                              // server without MIT-SCREEN-SAVER, "<unused>": nobody there
        QTest::addRow("$DISPLAY unset") << u"<unset>"_s;
        QTest::addRow("no server on the display") << u"<unused>"_s;
        QTest::addRow("malformed display name") << u"not a display"_s;
        QTest::addRow("server without the extension") << u"<no extension>"_s;
    }
    void x11NoIdleTime() {
        QFETCH(QString, display);
        // Declared before the source, so the source is destroyed first, while its server is still
        // running.
        std::unique_ptr<XServer> bareServer;
        std::unique_ptr<X11IdleTimeSource> source;
        if (display == u"<unset>"_s) {
            // Built without a name, it falls back on $DISPLAY, which initTestCase() has unset.
            source = std::make_unique<X11IdleTimeSource>();
        } else if (display == u"<unused>"_s) {
            source = std::make_unique<X11IdleTimeSource>(XServer::unusedDisplayName());
        } else if (display == u"<no extension>"_s) {
            // Required in this branch only; the other rows work without Xvfb.
            REQUIRE_X_SERVER();
            QString error;
            bareServer = XServer::start({u"-extension"_s, u"MIT-SCREEN-SAVER"_s}, &error);
            QVERIFY2(bareServer, qPrintable(u"Xvfb did not start: "_s + error));
            source = std::make_unique<X11IdleTimeSource>(bareServer->name());
        } else {
            source = std::make_unique<X11IdleTimeSource>(display.toUtf8());
        }
        QCOMPARE(source->systemIdleTime(), std::optional<double>());
        // Asked a second time because a failed first attempt must neither crash the next one nor
        // make it answer.
        QCOMPARE(source->systemIdleTime(), std::optional<double>());
    }

    void x11ServerGoingAwayIsSurvived() {
        REQUIRE_X_SERVER();
        QString error;
        // A server of its own, since the shared one is needed by other tests.
        auto server = XServer::start({}, &error);
        QVERIFY2(server, qPrintable(u"Xvfb did not start: "_s + error));
        const X11IdleTimeSource source(server->name());
        // Makes sure that a connection was working before the server is taken away.
        QVERIFY(source.systemIdleTime());

        server->shutDown();
        // Xlib would end the process here by default; the source must just stop answering. (Asked again, it
        // may find a new server that took the display number.)
        QCOMPARE(source.systemIdleTime(), std::optional<double>());
        (void)source.systemIdleTime();
    }

    // An agent started before the X server is up finds it once it is there.
    void x11ServerStartedLaterIsFound() {
        REQUIRE_X_SERVER();
        const QByteArray name = XServer::unusedDisplayName();
        const X11IdleTimeSource source(name);
        // This failure must not be remembered as final, or the source would miss the server
        // started below.
        QCOMPARE(source.systemIdleTime(), std::optional<double>());
        QProcess server;
        ChildProcess::endWithThisProgram(server);
        server.start(u"Xvfb"_s, {QString::fromLatin1(name), u"-nolisten"_s, u"tcp"_s});
        QVERIFY(server.waitForStarted(10000));
        std::optional<double> idle;
        // A started process does not yet accept connections, so the source is polled every 50 ms,
        // for up to about ten seconds.
        for (int waited = 0; waited < 200 && !idle; ++waited) {
            QTest::qWait(50);
            idle = source.systemIdleTime();
        }
        QVERIFY(idle);
        ChildProcess::stop(server);
    }

    void dbusIdleTime_data() {
        QTest::addColumn<Answer>("idleMonitor");
        QTest::addColumn<Answer>("screenSaver");
        QTest::addColumn<double>("expected"); // negative: no idle time
        QTest::addRow("nothing on the bus") << u"absent"_s << u"absent"_s << -1.0;
        // The idle monitor counts in milliseconds and the screen saver in seconds: 12345 becomes
        // 12.345, while 77 in the next row stays 77.
        QTest::addRow("idle monitor, milliseconds") << u"t:12345"_s << u"absent"_s << 12.345;
        QTest::addRow("screen saver, seconds") << u"absent"_s << u"u:77"_s << 77.0;
        // Both services answer and the idle monitor wins, with 1500 ms giving 1.5 and not 77.
        QTest::addRow("idle monitor first") << u"t:1500"_s << u"u:77"_s << 1.5;
        // Zero is a proper answer, not a reason to go on to the screen saver.
        QTest::addRow("idle monitor just had input") << u"t:0"_s << u"u:77"_s << 0.0;
        QTest::addRow("idle monitor fails") << u"error"_s << u"u:77"_s << 77.0;
        QTest::addRow("idle monitor too slow") << u"slow"_s << u"u:77"_s << 77.0;
        QTest::addRow("both fail") << u"error"_s << u"error"_s << -1.0;
        QTest::addRow("both too slow") << u"slow"_s << u"slow"_s << -1.0;
        // A reply of the wrong type counts as a failure even if its text looks like a number, and
        // the next service is asked.
        QTest::addRow("idle monitor answers a string") << u"s:1500"_s << u"u:77"_s << 77.0;
        QTest::addRow("idle monitor answers a double") << u"d:1500"_s << u"u:77"_s << 77.0;
        // The number inside a variant is not unwrapped, and with no other service left there is no
        // idle time.
        QTest::addRow("screen saver answers a variant") << u"absent"_s << u"v:77"_s << -1.0;
        // Signed types are accepted as long as the value is not negative; the next two rows show
        // negative ones being refused.
        QTest::addRow("signed seconds") << u"absent"_s << u"i:30"_s << 30.0;
        QTest::addRow("negative seconds") << u"absent"_s << u"i:-5"_s << -1.0;
        QTest::addRow("negative milliseconds") << u"x:-1500"_s << u"u:77"_s << 77.0;
        // Far beyond 32 bits, so a narrowed value would give a wrong time.
        QTest::addRow("large milliseconds") << u"t:86400000000"_s << u"absent"_s << 86400000.0;
    }
    void dbusIdleTime() {
        QFETCH(Answer, idleMonitor);
        QFETCH(Answer, screenSaver);
        QFETCH(double, expected);
        REQUIRE_BUS();
        // The services are in place before the source is built, and outlive it.
        const FakeSession session(m_busAddress, idleMonitor, screenSaver);
        QVERIFY(session.isReady());
        const DBusIdleTimeSource source(m_busAddress);

        QElapsedTimer clock;
        clock.start();
        const auto seconds = source.systemIdleTime();
        // Two services that do not answer cost two short waits, no more.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(u"%1 ms"_s.arg(clock.elapsed())));
        // Optionals are compared exactly, without the tolerance QCOMPARE has for plain doubles.
        if (expected < 0)
            QCOMPARE(seconds, std::optional<double>());
        else
            QCOMPARE(seconds, std::optional(expected));
    }

    void dbusStartsNoService() {
        REQUIRE_BUS();
        // No FakeSession here: the names have no owner, but the daemon could start both services
        // if a call asked for them by name.
        const DBusIdleTimeSource source(m_busAddress);
        QCOMPARE(source.systemIdleTime(), std::optional<double>());
        // Starting is asynchronous: give a started service the time to leave its mark.
        QTest::qWait(300);
        const QStringList started = QDir(m_busDirectory.path()).entryList({u"*.started"_s}, QDir::Files);
        QVERIFY2(started.isEmpty(), qPrintable(started.join(u", "_s)));
    }

    void dbusWithoutBus() {
        // Needs no daemon, so it has no skip.
        QCOMPARE(DBusIdleTimeSource(u"unix:path=/nonexistent/bus"_s).systemIdleTime(),
                 std::optional<double>());
    }

    // The program's own source, built from the environment as at start.
    void linuxIdleTime_data() {
        QTest::addColumn<QString>("display");    // "<ours>": our Xvfb, "<unused>": nobody there, empty: unset
        QTest::addColumn<bool>("wayland");       // a Wayland session (WAYLAND_DISPLAY set)
        QTest::addColumn<Answer>("screenSaver"); // the session's idle service
        QTest::addColumn<QString>("expected");   // "x11": the X server's, "session": the service's, "none"
        QTest::addRow("X display, no session service") << u"<ours>"_s << false << u"absent"_s << u"x11"_s;
        // On a plain X session the display is preferred; the Wayland rows below turn this order
        // round.
        QTest::addRow("X display before session service") << u"<ours>"_s << false << u"u:4242"_s << u"x11"_s;
        QTest::addRow("no display, session service") << QString() << false << u"u:4242"_s << u"session"_s;
        // A display that is named but does not answer must not end the search.
        QTest::addRow("display not answering, session service")
            << u"<unused>"_s << false << u"u:4242"_s << u"session"_s;
        QTest::addRow("no display, no session service: active")
            << QString() << false << u"absent"_s << u"none"_s;
        QTest::addRow("no display, session service failing") << QString() << false << u"error"_s << u"none"_s;
        QTest::addRow("Wayland: session service before XWayland")
            << u"<ours>"_s << true << u"u:4242"_s << u"session"_s;
        QTest::addRow("Wayland without session service: XWayland")
            << u"<ours>"_s << true << u"absent"_s << u"x11"_s;
        QTest::addRow("Wayland, neither") << QString() << true << u"absent"_s << u"none"_s;
    }
    void linuxIdleTime() {
        QFETCH(QString, display);
        QFETCH(bool, wayland);
        QFETCH(Answer, screenSaver);
        QFETCH(QString, expected);
        REQUIRE_BUS();
        QByteArray displayName;
        if (display == u"<ours>"_s) {
            REQUIRE_X_SERVER();
            displayName = m_xServer->name();
        } else if (display == u"<unused>"_s) {
            displayName = XServer::unusedDisplayName();
        }
        // Both variables are set before the source is built, as it takes its choice from the
        // environment. The scoped objects put the old values back even when a check leaves the
        // function early.
        const ScopedEnvironment displayVariable("DISPLAY", displayName);
        const ScopedEnvironment waylandVariable("WAYLAND_DISPLAY", wayland ? "wayland-0"_ba : QByteArray());
        // The idle monitor stays absent, so a session answer can only come from the screen saver.
        const FakeSession session(m_busAddress, u"absent"_s, screenSaver);
        QVERIFY(session.isReady());

        const LinuxIdleTimeSource source;
        const auto seconds = source.systemIdleTime();
        if (expected == u"none"_s) {
            QCOMPARE(seconds, std::optional<double>());
        } else if (expected == u"session"_s) {
            // 4242 is far more than the test server's age, which is how the two origins are told
            // apart.
            QCOMPARE(seconds, std::optional(4242.0));
        } else {
            QVERIFY(seconds);
            // Our server has run for seconds, not the 4242 the session service would say.
            QVERIFY2(*seconds >= 0.0 && *seconds < 600.0, qPrintable(QString::number(*seconds)));
        }
    }

private:
    // Returns whether it worked; a failure is recorded.
    bool moveMouse(int x, int y) {
        QProcess xdotool;
        // This process has no DISPLAY any more, so the tool is given the test server's name in an
        // environment of its own.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DISPLAY"_s, QString::fromLatin1(m_xServer->name()));
        xdotool.setProcessEnvironment(environment);
        xdotool.start(u"xdotool"_s, {u"mousemove"_s, QString::number(x), QString::number(y)});
        // The QVERIFY macros leave their function with a plain return, which a function returning
        // bool does not allow; the lambda gives them a void one to leave.
        [&] {
            QVERIFY(xdotool.waitForFinished(10000));
            QCOMPARE(xdotool.exitStatus(), QProcess::NormalExit);
            QVERIFY2(xdotool.exitCode() == 0, xdotool.readAllStandardError().constData());
        }();
        // Also false if an earlier check in the same test has failed, so callers return at once.
        return !QTest::currentTestFailed();
    }

    // Null when Xvfb is not installed, which is what REQUIRE_X_SERVER tests.
    std::unique_ptr<XServer> m_xServer;
    // Holds the service files and the marks of started services. Declared before the daemon, so it
    // is removed after it.
    QTemporaryDir m_busDirectory;
    std::unique_ptr<SessionBusDaemon> m_busDaemon;
    QString m_busAddress;
};

QTEST_GUILESS_MAIN(tst_LinuxIdleTime)
#include "tst_LinuxIdleTime.moc"
