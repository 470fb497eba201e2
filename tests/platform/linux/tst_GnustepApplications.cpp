// Real GNUstep applications as Debian installs them (edenmath.app, charmap.app, gnustep-base-runtime): found
// in GNUstep's folders, listed with the preferences GNUstep's own defaults tool writes, shown with their own
// icons, and, on an X server of our own, in front, quit and started again.
#include "core/controllers/ApplicationController.h"
#include "core/controllers/InfoPropertyListController.h"
#include "core/controllers/PreferencesController.h"
#include "platform/linux/LinuxSystemFolders.h"
#include "platform/linux/LinuxWorkspace.h"
#include "plist/PropertyListReader.h"
#include "support/FakeShellController.h"
#include "support/ManualDispatch.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryTree.h"
#include "support/XServer.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

const QString systemApplications = u"/usr/lib/GNUstep/Applications"_s;
const QString edenMath = systemApplications + u"/EdenMath.app"_s;
const QString charmap = systemApplications + u"/Charmap.app"_s;

QString run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        return u"<failed: "_s + QString::fromLocal8Bit(process.readAllStandardError()) + u'>';
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The bundle's processes that this test started: others of the same user (another test's, in a namespace of
// its own) run from the same bundle, and are not this test's to end.
std::optional<RunningApplication> running(const LinuxWorkspace& workspace, const QString& bundle) {
    const QByteArray mark = "GNUSTEP_CONFIG_FILE=" + qgetenv("GNUSTEP_CONFIG_FILE");
    for (RunningApplication application : workspace.runningApplications()) {
        if (application.bundlePath != bundle)
            continue;
        application.processIdentifiers.removeIf([&](qint64 pid) {
            QFile environment(u"/proc/%1/environ"_s.arg(pid));
            return !environment.open(QIODevice::ReadOnly) ||
                   !environment.readAll().split('\0').contains(mark);
        });
        if (!application.processIdentifiers.isEmpty())
            return application;
    }
    return std::nullopt;
}

} // namespace

class tst_GnustepApplications : public QObject {
    Q_OBJECT

    TemporaryTree m_tree;
    std::unique_ptr<ScopedEnvironment> m_configuration;
    std::unique_ptr<ScopedEnvironment> m_temporary;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
    QString m_defaultsTool;

private Q_SLOTS:
    void initTestCase() {
        m_defaultsTool = QStandardPaths::findExecutable(u"defaults"_s);
        if (m_defaultsTool.isEmpty() || !QFile::exists(edenMath + u"/EdenMath"_s) ||
            !QFile::exists(charmap + u"/Charmap"_s))
            QSKIP("needs GNUstep's edenmath.app, charmap.app and gnustep-base-runtime "
                  "(scripts/debian-packages.txt)");
        // GNUstep keeps its defaults below the passwd entry's home; a configuration file of ours moves them
        // here. Its daemons meet in the temporary folder, so theirs are ours alone.
        const QByteArray root = QFile::encodeName(m_tree.root());
        const QString configuration = m_tree.writeFile(
            u"GNUstep.conf"_s, "GNUSTEP_USER_CONFIG_FILE=\nGNUSTEP_USER_DEFAULTS_DIR=" + root +
                                   "/Defaults\nGNUSTEP_USER_DIR_LIBRARY=" + root + "/Library\n");
        m_configuration =
            std::make_unique<ScopedEnvironment>("GNUSTEP_CONFIG_FILE", QFile::encodeName(configuration));
        m_temporary =
            std::make_unique<ScopedEnvironment>("TMPDIR", QFile::encodeName(m_tree.makeDirectory(u"tmp"_s)));
        m_environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [domain, value] : {std::pair{u"EdenMath"_s, u"Eden"_s}, {u"Charmap"_s, u"Map"_s}})
            QCOMPARE(run(m_defaultsTool, {u"write"_s, domain, u"QuilloryProbe"_s, value}, m_environment),
                     QString());
    }

    void cleanupTestCase() {
        // gdnc, which the applications start on their own and which outlives them, runs with our TMPDIR.
        const QByteArray mark = "TMPDIR=" + QFile::encodeName(m_tree.path(u"tmp"_s));
        for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
            QFile environ(u"/proc/"_s + entry + u"/environ"_s);
            if (entry.toLongLong() > 0 && environ.open(QIODevice::ReadOnly) &&
                environ.readAll().split('\0').contains(mark))
                ::kill(static_cast<pid_t>(entry.toLongLong()), SIGTERM);
        }
    }

    void catalogueListsThemWithTheDefaultsToolsFiles() {
        const LinuxSystemFolders folders;
        QCOMPARE(folders.gnustepDefaultsDirectory(), m_tree.path(u"Defaults"_s));
        const QList<QUrl> directories = ApplicationController::applicationDirectories(folders).value();
        QVERIFY(directories.indexOf(QUrl::fromLocalFile(systemApplications)) >= 9);

        FakeShellController shell;
        PreferencesController preferences(m_tree.path(u"Library"_s), folders.gnustepDefaultsDirectory());
        InfoPropertyListController info;
        ManualDispatch dispatch;
        ApplicationController catalogue(preferences, shell, info, dispatch, nullptr);
        const QList<Application> listed =
            catalogue.applications(catalogue.applicationURLs(QUrl::fromLocalFile(systemApplications)));
        QStringList identifiers;
        for (const Application& application : listed)
            identifiers.append(application.propertyList().bundleIdentifier());
        // GNUstep's speech servers have no defaults, so no preferences to keep.
        QCOMPARE(identifiers, (QStringList{u"gnustep:Charmap"_s, u"gnustep:EdenMath"_s}));

        const struct {
            QString name;
            QString version;
            QString value;
        } expected[] = {{u"Charmap"_s, u"0.3"_s, u"Map"_s}, {u"EdenMath"_s, u"1.1.1"_s, u"Eden"_s}};
        for (qsizetype i = 0; i < listed.size(); ++i) {
            const Application& application = listed[i];
            QVERIFY(application.propertyList().isGnustep());
            QCOMPARE(application.propertyList().bundleName(), expected[i].name);
            QCOMPARE(application.propertyList().versionString(), expected[i].version);
            QCOMPARE(application.propertyList().preferencesDomain(), expected[i].name);
            QCOMPARE(application.propertyList().path(),
                     systemApplications + u'/' + expected[i].name + u".app/Resources/Info-gnustep.plist"_s);
            QCOMPARE(application.preferences().url().toLocalFile(),
                     m_tree.path(u"Defaults/"_s + expected[i].name + u".plist"_s));
            // The file the defaults tool wrote holds what it was told.
            const auto contents = PropertyListReader::readFile(application.preferences().url().toLocalFile());
            QVERIFY(contents);
            QCOMPARE(PlistValue::stringEntry(contents->dictionary(), u"QuilloryProbe"_s), expected[i].value);
        }
    }

    void ownIcons_data() {
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<QString>("file");
        QTest::addRow("EdenMath, a TIFF") << edenMath << u"EdenMath.tiff"_s;
        QTest::addRow("Charmap, a PNG") << charmap << u"Charmap.png"_s;
    }
    void ownIcons() {
        QFETCH(QString, bundle);
        QFETCH(QString, file);
        const QImage expected = QImageReader(bundle + u"/Resources/"_s + file).read();
        QVERIFY(!expected.isNull());
        const QImage icon = LinuxWorkspace().iconForFile(bundle);
        QCOMPARE(icon.convertToFormat(QImage::Format_ARGB32),
                 expected.convertToFormat(QImage::Format_ARGB32));
    }

    // EdenMath's windows have no _NET_WM_PID: the X-Resource extension names its process.
    void inFrontQuitAndStartedAgain() {
        for (const char* tool : {"Xvfb", "openbox", "xdotool"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP("needs Xvfb, openbox and xdotool");
        }
        QString error;
        const std::unique_ptr<XServer> server = XServer::start({}, &error);
        QVERIFY2(server, qPrintable(error));
        QVERIFY2(server->startWindowManager(&error), qPrintable(error));
        QProcessEnvironment environment = m_environment;
        environment.insert(u"DISPLAY"_s, QString::fromLocal8Bit(server->name()));
        const ScopedEnvironment display("DISPLAY", server->name());

        QProcess application;
        application.setProcessEnvironment(environment);
        application.setStandardInputFile(QProcess::nullDevice());
        application.setStandardOutputFile(m_tree.path(u"EdenMath.log"_s));
        application.setStandardErrorFile(m_tree.path(u"EdenMath.log"_s), QIODevice::Append);
        const auto report = qScopeGuard([&] {
            if (QTest::currentTestFailed()) {
                QFile log(m_tree.path(u"EdenMath.log"_s));
                if (log.open(QIODevice::ReadOnly))
                    qInfo("EdenMath said: %s", log.readAll().constData());
            }
        });
        application.start(edenMath + u"/EdenMath"_s, {});
        QVERIFY(application.waitForStarted());
        LinuxWorkspace workspace({systemApplications}, server->name());
        QTRY_VERIFY_WITH_TIMEOUT(running(workspace, edenMath), 20000);
        QCOMPARE(running(workspace, edenMath)->bundleIdentifier, u"gnustep:EdenMath"_s);
        QCOMPARE(running(workspace, edenMath)->processIdentifiers, QList<qint64>{application.processId()});

        // Its main window (of its visible windows titled EdenMath, neither the menu nor the icon), which the
        // window manager brings to the front. A search may fail while the application creates and destroys
        // windows as it starts.
        QString window;
        const auto findWindow = [&] {
            const QString found = run(
                u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^EdenMath$"_s}, environment);
            for (const QString& candidate : found.split(u'\n', Qt::SkipEmptyParts)) {
                const QString properties =
                    run(u"xprop"_s, {u"-id"_s, candidate, u"_NET_WM_WINDOW_TYPE"_s, u"_NET_WM_STATE"_s},
                        environment);
                if (!found.startsWith(u'<') && properties.contains(u"_NET_WM_WINDOW_TYPE_NORMAL"_s) &&
                    !properties.contains(u"SKIP_TASKBAR"_s))
                    window = candidate;
            }
            return !window.isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(findWindow(), 30000);
        QVERIFY(!run(u"xprop"_s, {u"-id"_s, window, u"_NET_WM_PID"_s}, environment).contains(u'='));
        run(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, window}, environment);
        QTRY_COMPARE_WITH_TIMEOUT(workspace.frontmostApplication().value_or(RunningApplication()).bundlePath,
                                  edenMath, 20000);
        QCOMPARE(workspace.frontmostApplication()->bundleIdentifier, u"gnustep:EdenMath"_s);

        // SIGTERM ends it. GNUstep handles it from the application's run loop and loses one that comes while
        // the application is still launching, which a loaded computer draws out past its window's appearance:
        // it is given a moment, and a second request if the first was lost.
        const auto quit = [&](const RunningApplication& target) {
            QTest::qWait(2000);
            QVERIFY(workspace.terminate(target));
            if (QTest::qWaitFor([&] { return !running(workspace, edenMath); }, 15000))
                return;
            QVERIFY(workspace.terminate(target));
            QTRY_VERIFY_WITH_TIMEOUT(!running(workspace, edenMath), 15000);
        };
        quit(*running(workspace, edenMath));
        QVERIFY(!running(workspace, edenMath));
        QVERIFY(application.state() == QProcess::NotRunning || application.waitForFinished(30000));

        // Started again from the top of its bundle, detached, by the identifier the list shows.
        window.clear();
        const Workspace::LaunchResult launched = workspace.launchApplication(u"gnustep:EdenMath"_s);
        QVERIFY2(launched, launched ? "" : qPrintable(launched.error().description));
        QTRY_VERIFY_WITH_TIMEOUT(running(workspace, edenMath), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(findWindow(), 30000);
        quit(*running(workspace, edenMath));
        QVERIFY(!running(workspace, edenMath));
    }
};

QTEST_GUILESS_MAIN(tst_GnustepApplications)
#include "tst_GnustepApplications.moc"
