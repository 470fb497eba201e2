// The real program and a status bar on its own X server (trayer, a panel that takes status items as X11
// embeds them): with a status bar the item goes there and no window opens; with none, the window opens and
// the item still goes to a status bar that starts later, as a panel may start after the program at login; the
// quill is drawn light on a dark status bar and dark on a light one, or as the status bar says it draws its
// own icons where it says so (a small status bar of the tests' own that sets _NET_SYSTEM_TRAY_COLORS, as
// Xfce's panel does).
#include "support/ChildProcess.h"
#include "support/SessionBusDaemon.h"
#include "support/XServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;
using namespace quillory::test;

namespace {

const QString noStatusBar = u"This desktop shows no status bar items"_s;

} // namespace

class tst_StatusItem : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(!QStandardPaths::findExecutable(u"trayer"_s).isEmpty(),
                 "trayer is missing (Debian package trayer)");
        QVERIFY(m_directory.isValid());
        QString error;
        m_xServer = XServer::start({}, &error);
        QVERIFY2(m_xServer, qPrintable(u"Xvfb did not start: "_s + error));
        QVERIFY(QDir().mkpath(m_directory.filePath(u"bus"_s)));
        m_bus = std::make_unique<SessionBusDaemon>(m_directory.filePath(u"bus"_s));
        QVERIFY2(m_bus->start(&error), qPrintable(error));

        m_environment = m_xServer->environment();
        m_environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_bus->address());
        m_environment.insert(u"HOME"_s, m_directory.filePath(u"home"_s));
        m_environment.insert(u"XDG_CONFIG_HOME"_s, m_directory.filePath(u"config"_s));
        m_environment.insert(u"XDG_CACHE_HOME"_s, m_directory.filePath(u"cache"_s));
        m_environment.insert(u"XDG_DATA_HOME"_s, m_directory.filePath(u"data"_s));
        // The session's lock of its own: another program's run on this computer must not look like ours.
        QVERIFY(QFile::setPermissions(m_directory.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                              QFileDevice::ExeOwner));
        m_environment.insert(u"XDG_RUNTIME_DIR"_s, m_directory.path());
        for (const QString& name : {u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s, u"XDG_CURRENT_DESKTOP"_s})
            m_environment.remove(name);
        QVERIFY(QDir().mkpath(m_directory.filePath(u"home/Cloud"_s)));
        QProcess config;
        config.setProcessEnvironment(m_environment);
        config.start(qEnvironmentVariable("QUILLORY_BINARY"),
                     {u"config"_s, u"set"_s, u"quilloryUrl"_s, m_directory.filePath(u"home/Cloud"_s)});
        QVERIFY(config.waitForFinished(30000));
        QCOMPARE(config.exitCode(), 0);
    }

    void cleanup() {
        ChildProcess::stop(m_program);
        ChildProcess::stop(m_statusBar);
    }

    void cleanupTestCase() {
        m_bus.reset();
        m_xServer.reset();
    }

    void withAStatusBarTheItemGoesThereAndNoWindowOpens() {
        startStatusBar();
        startProgram();
        QTRY_VERIFY_WITH_TIMEOUT(itemIsInTheStatusBar(), 20000);
        // Long enough for a window to map if one were opened at start.
        QTest::qWait(1000);
        QCOMPARE(visibleWindows(), QStringList());
        QVERIFY(!m_log.contains(noStatusBar.toUtf8()));
        stopProgram();
    }

    void aStatusBarThatStartsAfterTheWindowOpenedStillGetsTheItem() {
        startProgram();
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindows().isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(readLog().contains(noStatusBar.toUtf8()), 5000);
        QVERIFY(!itemIsInTheStatusBar());
        startStatusBar();
        QTRY_VERIFY_WITH_TIMEOUT(itemIsInTheStatusBar(), 20000);
        QCOMPARE(m_log.count(noStatusBar.toUtf8()), 1);
        stopProgram();
    }

    // A status bar that embeds the item says nothing of its colour: the quill is drawn for what lies behind
    // it.
    void theQuillIsDrawnForTheStatusBarsBackground_data() {
        QTest::addColumn<QStringList>("look");
        QTest::addColumn<QString>("line");
        QTest::addRow("dark, as Xfce's panel is by default")
            << QStringList{u"--transparent"_s, u"true"_s, u"--alpha"_s, u"0"_s, u"--tint"_s, u"0x202020"_s}
            << u"The status bar is dark: the quill is drawn light."_s;
        QTest::addRow("light, the toolkit's own grey")
            << QStringList() << u"The status bar is light: the quill is drawn dark."_s;
    }
    void theQuillIsDrawnForTheStatusBarsBackground() {
        QFETCH(QStringList, look);
        QFETCH(QString, line);
        startStatusBar(look);
        startProgram({{u"QT_LOGGING_RULES"_s, u"quillory.window.debug=true"_s}});
        // Generous: the machine may be busy with other tests' X servers.
        QTRY_VERIFY2_WITH_TIMEOUT(itemIsInTheStatusBar(), readLog().constData(), 60000);
        QTRY_VERIFY2_WITH_TIMEOUT(readLog().contains(line.toUtf8()), readLog().constData(), 60000);
        stopProgram();
    }

    // A status bar that says which colour it draws its own icons in is taken at its word, even where its
    // pixels would say otherwise; one that says nothing is judged by its pixels.
    void theStatusBarsOwnColourDecidesWhereItGivesOne_data() {
        QTest::addColumn<QStringList>("look");
        QTest::addColumn<QString>("line");
        QTest::addRow("light icons on a light bar")
            << QStringList{u"--background"_s, u"e8e8e7"_s, u"--foreground"_s, u"eeeeec"_s}
            << u"The status bar draws its icons light: the quill is drawn light."_s;
        QTest::addRow("dark icons on a dark bar")
            << QStringList{u"--background"_s, u"202020"_s, u"--foreground"_s, u"2e3436"_s}
            << u"The status bar draws its icons dark: the quill is drawn dark."_s;
        QTest::addRow("no word, a dark bar") << QStringList{u"--background"_s, u"202020"_s}
                                             << u"The status bar is dark: the quill is drawn light."_s;
        QTest::addRow("no word, a light bar") << QStringList{u"--background"_s, u"e8e8e7"_s}
                                              << u"The status bar is light: the quill is drawn dark."_s;
    }
    void theStatusBarsOwnColourDecidesWhereItGivesOne() {
        QFETCH(QStringList, look);
        QFETCH(QString, line);
        const QString statusBar = qEnvironmentVariable("QUILLORY_FIXTURE_STATUS_BAR");
        QVERIFY2(QFileInfo::exists(statusBar), "QUILLORY_FIXTURE_STATUS_BAR names no program");
        startStatusBar(look, statusBar);
        QVERIFY(m_statusBar.waitForReadyRead(10000));
        QVERIFY(m_statusBar.readLine().startsWith("ready "));
        startProgram({{u"QT_LOGGING_RULES"_s, u"quillory.window.debug=true"_s}});
        QTRY_VERIFY2_WITH_TIMEOUT(itemIsInTheStatusBar(), readLog().constData(), 60000);
        QTRY_VERIFY2_WITH_TIMEOUT(readLog().contains(line.toUtf8()), readLog().constData(), 60000);
        // One look decided it, and it was not taken back.
        QCOMPARE(readLog().count("the quill is drawn"), 1);
        stopProgram();
    }

private:
    void startStatusBar(const QStringList& look = {}, const QString& program = u"trayer"_s) {
        m_statusBar.setProcessEnvironment(m_environment);
        m_statusBar.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ChildProcess::endWithThisProgram(m_statusBar);
        if (program == u"trayer"_s)
            m_statusBar.start(program, QStringList{u"--edge"_s, u"top"_s, u"--widthtype"_s, u"pixel"_s,
                                                   u"--width"_s, u"200"_s, u"--height"_s, u"24"_s} +
                                           look);
        else
            m_statusBar.start(program, look);
        QVERIFY2(m_statusBar.waitForStarted(10000), qPrintable(m_statusBar.errorString()));
    }

    void startProgram(const QList<std::pair<QString, QString>>& variables = {}) {
        m_log.clear();
        QProcessEnvironment environment = m_environment;
        for (const auto& [name, value] : variables)
            environment.insert(name, value);
        m_program.setProcessEnvironment(environment);
        m_program.setProcessChannelMode(QProcess::MergedChannels);
        ChildProcess::endWithThisProgram(m_program);
        m_program.start(qEnvironmentVariable("QUILLORY_BINARY"), {});
        QVERIFY2(m_program.waitForStarted(10000), qPrintable(m_program.errorString()));
    }

    // Quit cleanly, as the session's end asks it to: a sanitizer's report would fail the exit code.
    void stopProgram() {
        m_program.terminate();
        QVERIFY(m_program.waitForFinished(20000));
        QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(m_program.exitCode() == 0, readLog().constData());
    }

    const QByteArray& readLog() {
        m_log += m_program.readAll();
        return m_log;
    }

    QString x11(const QString& program, const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(program, arguments);
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    QStringList windows(bool onlyVisible) const {
        QStringList arguments{u"search"_s, u"--pid"_s, QString::number(m_program.processId())};
        if (onlyVisible)
            arguments.insert(1, u"--onlyvisible"_s);
        return x11(u"xdotool"_s, arguments).split(u'\n', Qt::SkipEmptyParts);
    }

    // With no window manager, a window of the program's own is a child of the root window; the item a
    // status bar took in is not.
    bool isTopLevel(const QString& window) const {
        return x11(u"xwininfo"_s, {u"-tree"_s, u"-id"_s, window})
            .contains(QRegularExpression(uR"(Parent window id: 0x[0-9a-f]+ \(the root window\))"_s));
    }

    QStringList visibleWindows() const {
        QStringList shown = windows(true);
        shown.removeIf([this](const QString& window) { return !isTopLevel(window); });
        return shown;
    }

    bool itemIsInTheStatusBar() const {
        if (m_program.state() != QProcess::Running || m_statusBar.state() != QProcess::Running)
            return false;
        const QStringList all = windows(false);
        return std::ranges::any_of(all, [this](const QString& window) { return !isTopLevel(window); });
    }

    QTemporaryDir m_directory;
    std::unique_ptr<XServer> m_xServer;
    std::unique_ptr<SessionBusDaemon> m_bus;
    QProcessEnvironment m_environment;
    QProcess m_statusBar;
    QProcess m_program;
    QByteArray m_log;
};

QTEST_GUILESS_MAIN(tst_StatusItem)
#include "tst_StatusItem.moc"
