// `quillory` without a subcommand needs a display; without one it says so in one line. On an X display its
// windows carry the program's icon and the desktop file's id as their class.
#include "app/gui/GuiProgram.h"
#include "platform/linux/DesktopIdentity.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/SessionBusDaemon.h"
#include "support/XServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

// One property of the window titled `title`, as xprop prints it; empty while there is no such window.
QString windowProperty(const QProcessEnvironment& environment, const QString& title,
                       const QString& property) {
    QProcess xprop;
    xprop.setProcessEnvironment(environment);
    xprop.start(u"xprop"_s, {u"-name"_s, title, property});
    if (!xprop.waitForFinished(10000) || xprop.exitCode() != 0)
        return {};
    return QString::fromUtf8(xprop.readAllStandardOutput());
}

// The first mapped window whose title matches the pattern, as xdotool takes it; empty while there is none.
QString visibleWindow(const QProcessEnvironment& environment, const QString& titlePattern) {
    QProcess xdotool;
    xdotool.setProcessEnvironment(environment);
    xdotool.start(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, titlePattern});
    if (!xdotool.waitForFinished(10000) || xdotool.exitCode() != 0)
        return {};
    return QString::fromLatin1(xdotool.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
}

} // namespace

class tst_GuiProgram : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutADisplayItSaysSoInOneLine() {
        // Starts from the full environment, so the program still finds its libraries, and takes
        // out just the three variables that hasDisplay() is tested with below.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
            environment.remove(name);
        QProcess program;
        program.setProcessEnvironment(environment);
        // The test runner has to set QUILLORY_BINARY. When it is missing the path is empty,
        // nothing starts and the wait below fails.
        program.start(qEnvironmentVariable("QUILLORY_BINARY"), {});
        QVERIFY(program.waitForFinished(30000));
        // Checked before the exit code, which means nothing after a crash. Qt aborts when it
        // cannot load a platform plugin, so the program has to notice the missing display before
        // it creates its GUI application.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 2);
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
        const QString error = QString::fromUtf8(program.readAllStandardError());
        // Ending in a newline and holding exactly one means one complete line.
        QVERIFY2(error.endsWith(u'\n') && error.count(u'\n') == 1, qPrintable(error));
        QVERIFY2(error.contains(u"quillory --help"_s), qPrintable(error));
    }

    // A first start opens the welcome window; what the window manager and task lists read from it.
    void theWindowsCarryTheIconAndTheDesktopFilesClass() {
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        QVERIFY(QFile::setPermissions(directory.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ExeOwner));
        QString error;
        const std::unique_ptr<XServer> server = XServer::start({}, &error);
        QVERIFY2(server, qPrintable(u"Xvfb did not start: "_s + error));
        QVERIFY(QDir().mkpath(directory.filePath(u"bus"_s)));
        SessionBusDaemon bus(directory.filePath(u"bus"_s));
        QVERIFY2(bus.start(&error), qPrintable(error));

        QProcessEnvironment environment = server->environment();
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address());
        environment.insert(u"XDG_RUNTIME_DIR"_s, directory.path());
        environment.insert(u"HOME"_s, directory.filePath(u"home"_s));
        environment.insert(u"XDG_CONFIG_HOME"_s, directory.filePath(u"config"_s));
        environment.insert(u"XDG_CACHE_HOME"_s, directory.filePath(u"cache"_s));
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        environment.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
        environment.remove(u"WAYLAND_DISPLAY"_s);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        ChildProcess::endWithThisProgram(program);
        program.start(qEnvironmentVariable("QUILLORY_BINARY"), {});
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));

        const QString title = u"Welcome to Quillory"_s;
        QString windowClass;
        QTRY_VERIFY_WITH_TIMEOUT(!(windowClass = windowProperty(environment, title, u"WM_CLASS"_s)).isEmpty(),
                                 60000);
        QCOMPARE(windowClass.trimmed(),
                 u"WM_CLASS(STRING) = \"%1\", \"Quillory\""_s.arg(DesktopIdentity::applicationId()));

        // Several sizes of the icon, the small ones that task lists draw among them.
        const QString icon = windowProperty(environment, title, u"_NET_WM_ICON"_s);
        QStringList sizes;
        const QRegularExpression size(u"Icon \\((\\d+) x (\\d+)\\)"_s);
        for (auto match = size.globalMatch(icon); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            QCOMPARE(found.captured(1), found.captured(2));
            sizes.append(found.captured(1));
        }
        QVERIFY2(sizes.contains(u"16"_s) && sizes.contains(u"32"_s) && sizes.contains(u"48"_s),
                 qPrintable(icon.left(200)));
        ChildProcess::stop(program);
    }

    // A FIFO as an application's icon: the list and the detail pane read icons off the main thread and never
    // wait for a writer, so the window shows the application and SIGTERM still ends the program at once.
    void aFifoAsAnApplicationsIconNeitherFreezesTheWindowNorItsEnd() {
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        QVERIFY(QFile::setPermissions(directory.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ExeOwner));
        const QDir home(directory.filePath(u"home"_s));
        const QString bundle = home.filePath(u"Applications/Atlas.app"_s);
        QVERIFY(QDir().mkpath(bundle + u"/Contents/Resources"_s));
        QVERIFY(QDir().mkpath(home.filePath(u"Library/Preferences"_s)));
        QVERIFY(QDir().mkpath(home.filePath(u"Cloud"_s)));
        const auto write = [](const QString& path, const QByteArray& content) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
        };
        QVERIFY(write(bundle + u"/Contents/Info.plist"_s,
                      "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>com.example.atlas"
                      "</string><key>CFBundleName</key><string>Atlas</string><key>CFBundleIconFile</key>"
                      "<string>AppIcon</string></dict></plist>"));
        QVERIFY(write(home.filePath(u"Library/Preferences/com.example.atlas.plist"_s),
                      "<plist version=\"1.0\"><dict><key>Theme</key><string>Light</string></dict></plist>"));
        QCOMPARE(
            ::mkfifo(QFile::encodeName(bundle + u"/Contents/Resources/AppIcon.icns"_s).constData(), 0600), 0);

        QString error;
        const std::unique_ptr<XServer> server = XServer::start({}, &error);
        QVERIFY2(server, qPrintable(u"Xvfb did not start: "_s + error));
        QVERIFY(QDir().mkpath(directory.filePath(u"bus"_s)));
        SessionBusDaemon bus(directory.filePath(u"bus"_s));
        QVERIFY2(bus.start(&error), qPrintable(error));
        QProcessEnvironment environment = server->environment();
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address());
        environment.insert(u"XDG_RUNTIME_DIR"_s, directory.path());
        environment.insert(u"HOME"_s, home.path());
        environment.insert(u"XDG_CONFIG_HOME"_s, directory.filePath(u"config"_s));
        environment.insert(u"XDG_CACHE_HOME"_s, directory.filePath(u"cache"_s));
        environment.insert(u"XDG_DATA_HOME"_s, directory.filePath(u"data"_s));
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        environment.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
        environment.remove(u"WAYLAND_DISPLAY"_s);

        QProcess configure;
        configure.setProcessEnvironment(environment);
        configure.start(qEnvironmentVariable("QUILLORY_BINARY"),
                        {u"config"_s, u"set"_s, u"quilloryUrl"_s, home.filePath(u"Cloud"_s)});
        QVERIFY(configure.waitForFinished(30000));
        QCOMPARE(configure.exitCode(), 0);

        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        ChildProcess::endWithThisProgram(program);
        program.start(qEnvironmentVariable("QUILLORY_BINARY"), {});
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
        // Without a status bar the main window opens by itself. It has its name before it is mapped, and the
        // click needs it mapped.
        QString window;
        QTRY_VERIFY_WITH_TIMEOUT(!(window = visibleWindow(environment, u"^Quillory$"_s)).isEmpty(), 60000);

        // The list's first row, Atlas, clicked, so that the detail pane asks for its icon too. A main thread
        // waiting for the FIFO would never serve SIGTERM, nor would the end of a pool waiting for it come.
        QProcess click;
        click.setProcessEnvironment(environment);
        click.start(u"xdotool"_s,
                    {u"mousemove"_s, u"--window"_s, window, u"60"_s, u"150"_s, u"click"_s, u"1"_s});
        QVERIFY(click.waitForFinished(30000));
        QVERIFY2(click.exitCode() == 0, click.readAllStandardError().constData());
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY2(program.waitForFinished(30000), "the program did not end at SIGTERM");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    void hasDisplay_data() {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("has");
        QTest::addRow("nothing") << QString() << QString() << QString() << false;
        QTest::addRow("X11") << u":5"_s << QString() << QString() << true;
        QTest::addRow("Wayland") << QString() << u"wayland-0"_s << QString() << true;
        QTest::addRow("offscreen") << QString() << QString() << u"offscreen"_s << true;
        // Naming a platform is not enough by itself: xcb needs an X11 display, offscreen needs
        // none.
        QTest::addRow("xcb without a display") << QString() << QString() << u"xcb"_s << false;
    }
    void hasDisplay() {
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QString, platform);
        QFETCH(bool, has);
        const auto value = [](const QString& text) { return text.isEmpty() ? QByteArray() : text.toUtf8(); };
        // The three guards are named so that they last until hasDisplay() has been called; unnamed
        // ones would end at their own semicolon.
        const test::ScopedEnvironment x11("DISPLAY", value(display));
        const test::ScopedEnvironment waylandDisplay("WAYLAND_DISPLAY", value(wayland));
        const test::ScopedEnvironment qpa("QT_QPA_PLATFORM", value(platform));
        QCOMPARE(GuiProgram::hasDisplay(), has);
    }
};

// Without a GUI application the test itself can run where there is no display.
QTEST_GUILESS_MAIN(tst_GuiProgram)
#include "tst_GuiProgram.moc"
