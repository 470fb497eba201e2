// The main window driven over AT-SPI, as assistive technology drives it: its own X server, its own session
// bus, its own accessibility bus, the real window on the real controllers (quillory_main_window_demo), and a
// client that knows the window only through the accessibility tree.
#include "core/controllers/PreferencesHistory.h"
#include "support/AccessibilityBus.h"
#include "support/ChildProcess.h"
#include "support/SessionBusDaemon.h"
#include "support/XServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;
using namespace quillory::test;

namespace {

// The module is installed for the system's interpreter, which need not be the first python3 on PATH.
const QString systemPython = u"/usr/bin/python3"_s;

// An unset variable gives an empty string. For the demo path the exists() check then fails the
// test at once; for QUILLORY_SOURCE_DIR the script path would begin at /tests and the Python
// client would exit with an error.
QString environmentPath(const char* name) {
    return QString::fromLocal8Bit(qgetenv(name));
}

} // namespace

// The tests share one display, session bus and accessibility bus, set up once in initTestCase, and
// one QProcess for the window. Each test starts the demo on its own directory tree, waits for its
// "computer " line, runs a Python client against it, then checks the files left on disk.
class tst_MainWindowAccessibility : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each step uses what the one before it set up, and QVERIFY returns at the first failure. A
    // missing interpreter fails the probe too, because waitForFinished returns false when the
    // process never started.
    void initTestCase() {
        QProcess probe;
        probe.start(systemPython, {u"-c"_s, u"import pyatspi"_s});
        QVERIFY2(probe.waitForFinished(30000) && probe.exitCode() == 0,
                 "pyatspi is missing for /usr/bin/python3 (Debian package python3-pyatspi)");
        QVERIFY(m_directory.isValid());
        // This directory becomes XDG_RUNTIME_DIR below, which must be accessible to its owner
        // alone (mode 0700).
        QVERIFY(QFile::setPermissions(m_directory.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                              QFileDevice::ExeOwner));

        QString error;
        m_xServer = XServer::start({}, &error);
        QVERIFY2(m_xServer, qPrintable(u"Xvfb did not start: "_s + error));
        // The dialogs take the focus, and Escape reaches a menu, as under a desktop.
        QVERIFY2(m_xServer->startWindowManager(&error), qPrintable(error));
        QVERIFY(QDir().mkpath(m_directory.filePath(u"bus"_s)));
        m_bus = std::make_unique<SessionBusDaemon>(m_directory.filePath(u"bus"_s));
        QVERIFY2(m_bus->start(&error), qPrintable(error));

        // Starts from the X server's environment, so that the accessibility bus, the windows and
        // the clients all meet on the same display and session bus.
        m_environment = m_xServer->environment();
        m_environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_bus->address());
        m_environment.insert(u"XDG_RUNTIME_DIR"_s, m_directory.path());
        // Left in place, these two could lead a program to the desktop the tests were started
        // from: to its Wayland compositor, or straight to its accessibility bus without asking our
        // session bus.
        m_environment.remove(u"WAYLAND_DISPLAY"_s);
        m_environment.remove(u"AT_SPI_BUS_ADDRESS"_s);

        // The accessibility bus and its registry, on our session bus only.
        QVERIFY2(m_accessibility.start(m_environment, &error), qPrintable(error));
    }

    // Stops things in the reverse of their start order, so that the window and the accessibility
    // bus end while the session bus and display they use are still there.
    void cleanupTestCase() {
        ChildProcess::stop(m_window);
        m_accessibility.stop();
        m_bus.reset();
        m_xServer.reset();
    }

    void selectingARowAndPressingBackupBacksTheApplicationUp() {
        const QString demo = environmentPath("QUILLORY_MAIN_WINDOW_DEMO");
        QVERIFY2(QFileInfo::exists(demo), "QUILLORY_MAIN_WINDOW_DEMO names no program");
        const QString root = m_directory.filePath(u"tree"_s);

        QProcessEnvironment environment = m_environment;
        // Qt otherwise exposes its accessibility tree only once assistive technology is announced
        // on the bus. These additions go into a copy, so the Python client runs without them.
        environment.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        // In an AddressSanitizer build this turns off the leak check at exit; other builds ignore
        // it.
        environment.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
        m_window.setProcessEnvironment(environment);
        // Only standard error is passed through. Standard output has to stay readable here, since
        // the loop below takes the computer's identifier from it.
        m_window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ChildProcess::endWithThisProgram(m_window);
        m_window.start(demo, {u"--root"_s, root, u"--scenario"_s, u"one-computer"_s});
        QVERIFY2(m_window.waitForStarted(10000), qPrintable(m_window.errorString()));
        QString computer;
        // canReadLine comes first because waitForReadyRead waits for new data and would block on a
        // line that is already buffered. The 30 seconds apply to each wait, not to the whole loop,
        // which also ends if the program exits.
        while (computer.isEmpty() && (m_window.canReadLine() || m_window.waitForReadyRead(30000))) {
            const QString line = QString::fromUtf8(m_window.readLine()).trimmed();
            // "computer " is 9 characters long, so mid(9) keeps the rest: "computer abc" gives
            // "abc". Other lines are skipped.
            if (line.startsWith(u"computer "_s))
                computer = line.mid(9);
        }
        QVERIFY2(!computer.isEmpty(), "the window program did not start");

        // Sketchbook has no backup yet; Atlas, the first row, does.
        const QString backup =
            root + u"/Cloud/"_s + computer + u"/Library/Preferences/com.example.sketchbook.plist"_s;
        // Without this check, a backup already present in the tree would let the test pass
        // although the client's press did nothing.
        QVERIFY(!QFileInfo::exists(backup));

        QProcess client;
        client.setProcessEnvironment(m_environment);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(systemPython,
                     {environmentPath("QUILLORY_SOURCE_DIR") + u"/tests/app/gui/select_and_back_up.py"_s,
                      QFileInfo(demo).fileName(), u"Sketchbook"_s, u"com.example.sketchbook"_s});
        QVERIFY(client.waitForStarted(10000));
        // The result is kept rather than verified here, so that the client's output is read and
        // logged even after a timeout. That output is also the failure message, hence the merged
        // channels.
        const bool finished = client.waitForFinished(120000);
        const QByteArray output = client.readAll();
        qInfo().noquote() << QString::fromUtf8(output).trimmed();
        QVERIFY2(finished && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0,
                 output.constData());

        QVERIFY2(QFileInfo(backup).isFile(), qPrintable(backup));
        QFile made(backup);
        QFile original(root + u"/home/Library/Preferences/com.example.sketchbook.plist"_s);
        QVERIFY(made.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
        // The backup has to match the original byte for byte, not just hold the same settings.
        QCOMPARE(made.readAll(), original.readAll());
    }

    // The History row, its dialogs and a card's Restore menu as a screen reader reaches them; every restore
    // is offered with the focus on Cancel, and cancelling it changes nothing.
    void theHistoryRowAndTheRestoresAreNamedOverAtSpi() {
        const QString demo = environmentPath("QUILLORY_MAIN_WINDOW_DEMO");
        QVERIFY2(QFileInfo::exists(demo), "QUILLORY_MAIN_WINDOW_DEMO names no program");
        // One window of the program on the bus at a time.
        ChildProcess::stop(m_window);
        // A tree of its own, so that nothing the other test wrote can change the contents or the
        // version count checked here.
        const QString root = m_directory.filePath(u"history"_s);

        QProcessEnvironment environment = m_environment;
        environment.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        environment.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
        // Puts the program's data under this test's root, where the PreferencesHistory below looks
        // for the kept versions.
        environment.insert(u"XDG_DATA_HOME"_s, root + u"/data"_s);
        m_window.setProcessEnvironment(environment);
        m_window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ChildProcess::endWithThisProgram(m_window);
        m_window.start(demo, {u"--root"_s, root, u"--scenario"_s, u"three-computers"_s, u"--history"_s});
        QVERIFY2(m_window.waitForStarted(10000), qPrintable(m_window.errorString()));
        bool started = false;
        // Here the line only signals that the program is up; the identifier itself is not needed.
        while (!started && (m_window.canReadLine() || m_window.waitForReadyRead(30000)))
            started = QString::fromUtf8(m_window.readLine()).startsWith(u"computer "_s);
        QVERIFY2(started, "the window program did not start");

        const QString preferences = root + u"/home/Library/Preferences/com.example.atlas.plist"_s;
        QFile before(preferences);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray content = before.readAll();
        const quillory::PreferencesHistory history(quillory::PreferencesHistory::rootIn(root + u"/data"_s));
        // value_or turns a history that gives no result into an empty list, so the comparison
        // fails with 0 against 3 instead of reading an empty value.
        QCOMPARE(
            history.versions(u"com.example.atlas"_s).value_or(std::vector<quillory::HistoryVersion>()).size(),
            3U);

        QProcess client;
        client.setProcessEnvironment(m_environment);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(systemPython,
                     {environmentPath("QUILLORY_SOURCE_DIR") + u"/tests/app/gui/history_over_atspi.py"_s,
                      QFileInfo(demo).fileName(), u"Atlas"_s, u"com.example.atlas"_s, u"Travel Laptop"_s,
                      u"undo"_s, u"restored from office's backup"_s, u"applied from laptop"_s});
        QVERIFY(client.waitForStarted(10000));
        const bool finished = client.waitForFinished(180000);
        const QByteArray output = client.readAll();
        qInfo().noquote() << QString::fromUtf8(output).trimmed();
        QVERIFY2(finished && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0,
                 output.constData());

        // Cancelled: the file is as it was, and nothing new was kept.
        QFile after(preferences);
        // Opened anew by path: the first QFile is already at its end, and it would still show the
        // old contents had the file been replaced by a rename.
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), content);
        QCOMPARE(
            history.versions(u"com.example.atlas"_s).value_or(std::vector<quillory::HistoryVersion>()).size(),
            3U);
    }

private:
    // Declared first and so destroyed last, which keeps the directory in place while the members
    // that use it are torn down.
    QTemporaryDir m_directory;
    std::unique_ptr<XServer> m_xServer;
    std::unique_ptr<SessionBusDaemon> m_bus;
    QProcessEnvironment m_environment;
    AccessibilityBus m_accessibility;
    // Reused by both tests, so it must be stopped before it is started again; a new environment
    // takes effect only at the next start.
    QProcess m_window;
};

// The test itself opens no window, so it needs no display of its own; only its child processes use
// the X server.
QTEST_GUILESS_MAIN(tst_MainWindowAccessibility)
#include "tst_MainWindowAccessibility.moc"
