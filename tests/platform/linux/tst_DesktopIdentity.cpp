/*
 * Checks that one application id runs through the names DesktopIdentity hands out and the files an
 * install puts on disk. The first test compares the names with literal strings; the second runs
 * the build's own CMake install into a temporary folder, once for each prefix. It then lists what
 * landed there, opens the icons and searches the text files for those names. Both helpers report
 * what they cannot read as empty, so the comparisons have to notice it.
 */
#include "platform/linux/DesktopIdentity.h"
#include "support/TemporaryTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

// A file that cannot be opened reads as an empty string, so a check that text is absent passes on
// a missing file unless something is first required to be present.
QString contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Cuts the root off each path but keeps the slash after it: below "/s/usr", "/s/usr/bin/quillory"
// becomes "/bin/quillory". The root must therefore not end in a slash. Hidden files count too, and
// sorting is needed because the iterator promises no order.
QStringList filesBelow(const QString& root) {
    QStringList files;
    QDirIterator iterator(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (iterator.hasNext())
        files.append(iterator.next().mid(root.size()));
    files.sort();
    return files;
}

} // namespace

class tst_DesktopIdentity : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The desktop knows Quillory by one id: a second spelling anywhere splits it into two programs (a badge
    // on no icon, notifications under another name).
    void namesComeFromOneId() {
        QCOMPARE(DesktopIdentity::applicationId(), u"com.quillory.Quillory"_s);
        QCOMPARE(DesktopIdentity::desktopFileName(), u"com.quillory.Quillory.desktop"_s);
        QCOMPARE(DesktopIdentity::launcherUri(), u"application://com.quillory.Quillory.desktop"_s);
        QCOMPARE(DesktopIdentity::iconName(), u"com.quillory.Quillory"_s);
        QCOMPARE(DesktopIdentity::busName(), u"com.quillory.Quillory"_s);
        QCOMPARE(DesktopIdentity::objectPath(), u"/com/quillory/Quillory"_s);
    }

    // `cmake --install` puts every file in place under the names above; the desktop file starts the program's
    // binary and the agent's unit the command line's, under the prefix chosen at install time; a prefix they
    // could not name stops the install before anything is in place.
    void install_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("exec"); // how the unit names the command line's binary; empty: refused
        QTest::addColumn<QString>("programExec"); // how the desktop file names the program's binary
        QTest::addRow("system") << u"/usr"_s << u"/usr/bin/quillory"_s << u"/usr/bin/quillory-gui"_s;
        QTest::addRow("home with a space")
            << u"/home/jane doe/.local"_s << u"\"/home/jane doe/.local/bin/quillory\""_s
            << u"\"/home/jane doe/.local/bin/quillory-gui\""_s;
        // An empty exec sends install() into its refusal branch, which never looks at programExec.
        QTest::addRow("a dollar sign") << u"/opt/$quillory"_s << QString() << QString();
    }
    void install() {
        QFETCH(QString, prefix);
        QFETCH(QString, exec);
        QFETCH(QString, programExec);
        const QString build = qEnvironmentVariable("QUILLORY_BUILD_DIR");
        const QString cmake = qEnvironmentVariable("CMAKE_COMMAND");
        // Without both variables the test fails rather than skips, so it has to be run through
        // CTest or with them set by hand.
        QVERIFY2(!build.isEmpty() && !cmake.isEmpty(), "CTest sets QUILLORY_BUILD_DIR and CMAKE_COMMAND");
        TemporaryTree stage;
        QProcess install;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // DESTDIR goes in front of the prefix when files are copied, while the prefix itself stays
        // as given: the binary lands in the stage's /usr/bin, yet the desktop file must say
        // /usr/bin.
        environment.insert(u"DESTDIR"_s, stage.root());
        install.setProcessEnvironment(environment);
        install.start(cmake, {u"--install"_s, build, u"--prefix"_s, prefix});
        QVERIFY(install.waitForFinished(120000));
        const QString output =
            QString::fromUtf8(install.readAllStandardOutput() + install.readAllStandardError());
        if (exec.isEmpty()) {
            QVERIFY2(install.exitCode() != 0, qPrintable(output));
            QVERIFY2(output.contains(u"choose a prefix"_s), qPrintable(output));
            // The whole stage is listed, not just the prefix, so a single file copied before the
            // refusal fails the row.
            QCOMPARE(filesBelow(stage.root()), QStringList());
            return;
        }
        QVERIFY2(install.exitCode() == 0, qPrintable(output));

        const QString root = stage.root() + prefix;
        const QString id = DesktopIdentity::applicationId();
        QStringList expected{
            u"/bin/quillory"_s,
            u"/bin/quillory-gui"_s,
            u"/share/applications/"_s + DesktopIdentity::desktopFileName(),
            u"/share/bash-completion/completions/quillory"_s,
            u"/share/icons/hicolor/scalable/apps/"_s + DesktopIdentity::iconName() + u".svg"_s,
            u"/share/icons/hicolor/symbolic/apps/"_s + DesktopIdentity::iconName() + u"-symbolic.svg"_s,
            u"/share/man/man1/quillory.1"_s,
            u"/share/metainfo/"_s + id + u".metainfo.xml"_s,
            u"/share/systemd/user/quillory-agent.service"_s};
        const QList<int> sizes{16, 22, 24, 32, 48, 64, 128, 256, 512};
        // arg() replaces both %1 marks, so 16 gives "16x16". Nine sizes join the nine fixed paths:
        // a new installed file must be added here, since the comparison is exact.
        for (const int size : sizes)
            expected.append(u"/share/icons/hicolor/%1x%1/apps/"_s.arg(size) + DesktopIdentity::iconName() +
                            u".png"_s);
        expected.sort();
        QCOMPARE(filesBelow(root), expected);
        for (const int size : sizes) {
            const QImage icon(root + u"/share/icons/hicolor/%1x%1/apps/"_s.arg(size) +
                              DesktopIdentity::iconName() + u".png"_s);
            // An image that failed to load has size 0x0 and stops here, before its pixels are
            // asked for.
            QCOMPARE(icon.size(), QSize(size, size));
            QVERIFY(icon.hasAlphaChannel());
            QCOMPARE(icon.pixelColor(0, 0).alpha(), 0);                 // the rounded corner
            QVERIFY(icon.pixelColor(size / 2, size / 2).alpha() > 200); // the face
        }

        // A symbolic icon is recoloured by its fills: a stroke would keep its own colour on any status bar.
        const QString symbolic = contents(root + u"/share/icons/hicolor/symbolic/apps/"_s +
                                          DesktopIdentity::iconName() + u"-symbolic.svg"_s);
        // Also proves the file was read, which the next check relies on.
        QVERIFY(symbolic.contains(u"<path"_s));
        QVERIFY2(!symbolic.contains(u"stroke"_s), qPrintable(symbolic));

        // Left unquoted for TryExec, which holds a plain path, whereas Exec is a command line and
        // needs quotes around a space.
        const QString binary = prefix + u"/bin/quillory-gui"_s;
        // Split into lines so that contains() compares whole lines: an Exec with an extra argument
        // would not match.
        const QStringList desktop =
            contents(root + u"/share/applications/"_s + DesktopIdentity::desktopFileName()).split(u'\n');
        QVERIFY(desktop.contains(u"Exec="_s + programExec));
        QVERIFY(desktop.contains(u"TryExec="_s + binary));
        QVERIFY(desktop.contains(u"Icon="_s + DesktopIdentity::iconName()));
        // The WM_CLASS the program's windows carry.
        QVERIFY(desktop.contains(u"StartupWMClass="_s + DesktopIdentity::applicationId()));
        const QString metainfo = contents(root + u"/share/metainfo/"_s + id + u".metainfo.xml"_s);
        QVERIFY(metainfo.contains(u"<id>"_s + id + u"</id>"_s));
        QVERIFY(metainfo.contains(u"<launchable type=\"desktop-id\">"_s + DesktopIdentity::desktopFileName() +
                                  u"</launchable>"_s));
        const QStringList unit =
            contents(root + u"/share/systemd/user/quillory-agent.service"_s).split(u'\n');
        // The quotes enclose the path alone: "/home/jane doe/.local/bin/quillory" agent.
        QVERIFY(unit.contains(u"ExecStart="_s + exec + u" agent"_s));
        QVERIFY(unit.contains(u"Type=exec"_s));
        QVERIFY(unit.contains(u"Restart=on-failure"_s));
    }
};

QTEST_GUILESS_MAIN(tst_DesktopIdentity)
#include "tst_DesktopIdentity.moc"
