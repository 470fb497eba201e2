// The real program's main window, walked with Tab on its own X server under a window manager, with the focus
// read over AT-SPI as a screen reader reads it: search, sort, list, the detail pane's actions, Feedback, and
// round again, every stop with a name.
#include "support/AccessibilityBus.h"
#include "support/ChildProcess.h"
#include "support/SessionBusDaemon.h"
#include "support/XServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;
using namespace quillory::test;

namespace {

// pyatspi is installed for the system's interpreter, which need not be the first python3 on PATH.
const QString systemPython = u"/usr/bin/python3"_s;

bool write(const QString& path, const QByteArray& content) {
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(content) == content.size();
}

bool writeApplication(const QDir& home, const QString& name, const QString& identifier) {
    const QString bundle = home.filePath(u"Applications/"_s + name + u".app"_s);
    return write(bundle + u"/Contents/Info.plist"_s,
                 u"<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>%1</string>"
                 "<key>CFBundleName</key><string>%2</string></dict></plist>"_s.arg(identifier, name)
                     .toUtf8()) &&
           write(home.filePath(u"Library/Preferences/"_s + identifier + u".plist"_s),
                 "<plist version=\"1.0\"><dict><key>Theme</key><string>Light</string></dict></plist>");
}

} // namespace

class tst_MainWindowTabOrder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tabVisitsTheControlsInOrderOverAtSpi() {
        QProcess probe;
        probe.start(systemPython, {u"-c"_s, u"import pyatspi"_s});
        QVERIFY2(probe.waitForFinished(30000) && probe.exitCode() == 0,
                 "pyatspi is missing for /usr/bin/python3 (Debian package python3-pyatspi)");
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        QVERIFY(QFile::setPermissions(directory.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ExeOwner));
        const QDir home(directory.filePath(u"home"_s));
        QVERIFY(writeApplication(home, u"Atlas"_s, u"com.example.atlas"_s));
        QVERIFY(writeApplication(home, u"Sketchbook"_s, u"com.example.sketchbook"_s));
        QVERIFY(QDir().mkpath(home.filePath(u"Cloud"_s)));

        QString error;
        const std::unique_ptr<XServer> server = XServer::start({}, &error);
        QVERIFY2(server, qPrintable(u"Xvfb did not start: "_s + error));
        QVERIFY2(server->startWindowManager(&error), qPrintable(error));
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
        for (const QString& name : {u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s, u"AT_SPI_BUS_ADDRESS"_s,
                                    u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"XDG_CURRENT_DESKTOP"_s})
            environment.remove(name);
        AccessibilityBus accessibility;
        if (!accessibility.start(environment, &error))
            QSKIP(qPrintable(error));

        QProcess configure;
        configure.setProcessEnvironment(environment);
        configure.start(qEnvironmentVariable("QUILLORY_BINARY"),
                        {u"config"_s, u"set"_s, u"quilloryUrl"_s, home.filePath(u"Cloud"_s)});
        QVERIFY(configure.waitForFinished(30000));
        QCOMPARE(configure.exitCode(), 0);

        QProcessEnvironment programEnvironment = environment;
        programEnvironment.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
        QProcess program;
        // Ended before its display and buses go, whatever way the test ends.
        const auto stopProgram = qScopeGuard([&program] { ChildProcess::stop(program); });
        program.setProcessEnvironment(programEnvironment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        ChildProcess::endWithThisProgram(program);
        // Without a status bar the main window opens by itself.
        program.start(qEnvironmentVariable("QUILLORY_BINARY"), {});
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));

        // One round, and the first stop again. The sort control goes by its selected segment, as the toolkit
        // names a tab bar.
        const QList<QString> round{u"text\tSearch"_s,       u"page tab list\tName"_s,
                                   u"list\tApplications"_s, u"push button\tBackup"_s,
                                   u"push button\tSync"_s,  u"push button\tFeedback"_s};
        QProcess client;
        client.setProcessEnvironment(environment);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(systemPython,
                     {qEnvironmentVariable("QUILLORY_SOURCE_DIR") + u"/tests/app/gui/tab_through_window.py"_s,
                      u"Quillory"_s, u"Quillory"_s, QString::number(round.size() + 1)});
        QVERIFY(client.waitForStarted(10000));
        const bool finished = client.waitForFinished(180000);
        const QString output = QString::fromUtf8(client.readAll()).trimmed();
        qInfo().noquote() << output;
        QVERIFY2(finished && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0,
                 qPrintable(output));
        QList<QString> stops;
        for (const QString& line : output.split(u'\n'))
            if (line.startsWith(u"stop "_s))
                stops.append(line.mid(5));
        QCOMPARE(stops.size(), round.size() + 1);
        // Wherever the window put the focus, Tab goes the round's way from there.
        const qsizetype start = round.indexOf(stops.constFirst());
        QVERIFY2(start >= 0, qPrintable(stops.constFirst()));
        QList<QString> expected;
        for (qsizetype step = 0; step <= round.size(); ++step)
            expected.append(round.at((start + step) % round.size()));
        QCOMPARE(stops, expected);
    }
};

QTEST_GUILESS_MAIN(tst_MainWindowTabOrder)
#include "tst_MainWindowTabOrder.moc"
