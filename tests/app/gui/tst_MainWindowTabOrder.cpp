// The real program's main window, walked with Tab on its own X server under a window manager, with the focus
// read over AT-SPI as a screen reader reads it: search, sort, list, the detail pane's actions, its History
// row, another computer's Restore button, Feedback, and round again, every stop with a name; and the sort
// control worked with the arrow keys.
#include "core/controllers/MachineController.h"
#include "core/controllers/PreferencesHistory.h"
#include "core/models/DestinationLayout.h"
#include "core/platform/PropertyListFile.h"
#include "support/AccessibilityBus.h"
#include "support/ChildProcess.h"
#include "support/SessionBusDaemon.h"
#include "support/XServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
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

bool writePlist(const QString& path, const quillory::PlistValue::Dictionary& dictionary) {
    return QDir().mkpath(QFileInfo(path).path()) &&
           quillory::PropertyListFile::write(path, dictionary, quillory::PropertyListFormat::xml).has_value();
}

} // namespace

class tst_MainWindowTabOrder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The real program on its own display, window manager, session bus and accessibility bus, for every test.
    void initTestCase() {
        QProcess probe;
        probe.start(systemPython, {u"-c"_s, u"import pyatspi"_s});
        QVERIFY2(probe.waitForFinished(30000) && probe.exitCode() == 0,
                 "pyatspi is missing for /usr/bin/python3 (Debian package python3-pyatspi)");
        QVERIFY(m_directory.isValid());
        QVERIFY(QFile::setPermissions(m_directory.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                              QFileDevice::ExeOwner));
        const QDir home(m_directory.filePath(u"home"_s));
        QVERIFY(writeApplication(home, u"Atlas"_s, u"com.example.atlas"_s));
        QVERIFY(writeApplication(home, u"Sketchbook"_s, u"com.example.sketchbook"_s));
        QVERIFY(QDir().mkpath(home.filePath(u"Cloud"_s)));
        // Atlas, shown first, has a kept version and a synced copy on another computer, so its History row
        // and the laptop's card have controls of their own.
        const quillory::PreferencesHistory history(
            quillory::PreferencesHistory::rootIn(m_directory.filePath(u"data"_s)));
        QVERIFY(
            history.keep(u"com.example.atlas"_s,
                         "<plist version=\"1.0\"><dict><key>Theme</key><string>Dark</string></dict></plist>",
                         u"applied from laptop"_s));
        const quillory::DestinationLayout cloud(home.filePath(u"Cloud"_s));
        QVERIFY(writePlist(cloud.computerRecord(u"laptop"_s),
                           quillory::MachineController::record(
                               quillory::Machine(u"laptop"_s, u"Laptop"_s, quillory::Machine::State::idle))));
        QVERIFY(writePlist(cloud.syncBackupFile(u"laptop"_s, u"com.example.atlas.plist"_s),
                           {{u"Theme"_s, u"Dark"_s}}));

        QString error;
        m_server = XServer::start({}, &error);
        QVERIFY2(m_server, qPrintable(u"Xvfb did not start: "_s + error));
        QVERIFY2(m_server->startWindowManager(&error), qPrintable(error));
        QVERIFY(QDir().mkpath(m_directory.filePath(u"bus"_s)));
        m_bus = std::make_unique<SessionBusDaemon>(m_directory.filePath(u"bus"_s));
        QVERIFY2(m_bus->start(&error), qPrintable(error));

        m_environment = m_server->environment();
        m_environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_bus->address());
        m_environment.insert(u"XDG_RUNTIME_DIR"_s, m_directory.path());
        m_environment.insert(u"HOME"_s, home.path());
        m_environment.insert(u"XDG_CONFIG_HOME"_s, m_directory.filePath(u"config"_s));
        m_environment.insert(u"XDG_CACHE_HOME"_s, m_directory.filePath(u"cache"_s));
        m_environment.insert(u"XDG_DATA_HOME"_s, m_directory.filePath(u"data"_s));
        for (const QString& name : {u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s, u"AT_SPI_BUS_ADDRESS"_s,
                                    u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"XDG_CURRENT_DESKTOP"_s})
            m_environment.remove(name);
        if (!m_accessibility.start(m_environment, &error))
            QSKIP(qPrintable(error));

        QCOMPARE(quillory({u"config"_s, u"set"_s, u"quilloryUrl"_s, home.filePath(u"Cloud"_s)}), QString());

        QProcessEnvironment programEnvironment = m_environment;
        programEnvironment.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
        m_program.setProcessEnvironment(programEnvironment);
        m_program.setProcessChannelMode(QProcess::ForwardedChannels);
        ChildProcess::endWithThisProgram(m_program);
        // Without a status bar the main window opens by itself.
        m_program.start(qEnvironmentVariable("QUILLORY_BINARY"), {});
        QVERIFY2(m_program.waitForStarted(10000), qPrintable(m_program.errorString()));
    }

    // Ended before its display and buses go, whatever way the tests end.
    void cleanupTestCase() {
        ChildProcess::stop(m_program);
        m_accessibility.stop();
        m_bus.reset();
        m_server.reset();
    }

    void tabVisitsTheControlsInOrderOverAtSpi() {
        // One round, and the first stop again. The sort control's stop is its checked radio button.
        const QList<QString> round{u"text\tSearch"_s,          u"radio button\tName"_s,
                                   u"list\tApplications"_s,    u"push button\tBackup"_s,
                                   u"push button\tSync"_s,     u"table\tKept versions"_s,
                                   u"push button\tRestore…"_s, u"push button\tUndo"_s,
                                   u"push button\tCompare…"_s, u"push button\tRestore from Laptop…"_s,
                                   u"push button\tFeedback"_s};
        QString output;
        QVERIFY2(runClient(u"tab_through_window.py"_s,
                           {u"Quillory"_s, u"Quillory"_s, QString::number(round.size() + 1)}, &output),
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

    // One stop whose focus AT-SPI reports on the checked segment; the arrows move the check, the selection
    // and the focus together, and the program sorts as the control says.
    void theSortControlIsARadioGroupOverAtSpi() {
        QCOMPARE(quillory({u"config"_s, u"get"_s, u"listSort"_s}), u"Name"_s);
        QString output;
        QVERIFY2(runClient(u"sort_control_over_atspi.py"_s, {u"Quillory"_s, u"Quillory"_s}, &output),
                 qPrintable(output));
        QCOMPARE(quillory({u"config"_s, u"get"_s, u"listSort"_s}), u"Synced"_s);
    }

private:
    // Runs a client of tests/app/gui on the accessibility bus: whether it ended well, with its output.
    bool runClient(const QString& script, const QStringList& arguments, QString* output) {
        QProcess client;
        client.setProcessEnvironment(m_environment);
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(systemPython, QStringList{qEnvironmentVariable("QUILLORY_SOURCE_DIR") +
                                               u"/tests/app/gui/"_s + script} +
                                       arguments);
        if (!client.waitForStarted(10000)) {
            *output = script + u" did not start: "_s + client.errorString();
            return false;
        }
        const bool finished = client.waitForFinished(180000);
        *output = QString::fromUtf8(client.readAll()).trimmed();
        qInfo().noquote() << *output;
        return finished && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
    }

    // The command line on the program's settings; its standard output, trimmed.
    QString quillory(const QStringList& arguments) {
        QProcess command;
        command.setProcessEnvironment(m_environment);
        command.start(qEnvironmentVariable("QUILLORY_BINARY"), arguments);
        if (!command.waitForFinished(30000) || command.exitCode() != 0)
            return u"failed: "_s + QString::fromUtf8(command.readAllStandardError());
        return QString::fromUtf8(command.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir m_directory;
    std::unique_ptr<XServer> m_server;
    std::unique_ptr<SessionBusDaemon> m_bus;
    QProcessEnvironment m_environment;
    AccessibilityBus m_accessibility;
    QProcess m_program;
};

QTEST_GUILESS_MAIN(tst_MainWindowTabOrder)
#include "tst_MainWindowTabOrder.moc"
