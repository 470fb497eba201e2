/*
 * Checks how GNUstep's configuration files become a defaults folder and a list of application
 * folders. The tests climb in level: value() parses one key out of plain text, read() merges a
 * system file with a user's file, and LinuxSystemFolders finds the system file through the
 * environment. The last two tests compare against programs: the real defaults tool, which must
 * write where the computed folder points, and a scripted gnustep-config. Tests that need files
 * build them in a TemporaryTree of their own, with "home" standing in for the user's home folder.
 */
#include "platform/linux/GnustepConfiguration.h"
#include "platform/linux/LinuxSystemFolders.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryTree.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

// Serves as the domain given to the defaults tool and so as the base name of the plist looked for
// afterwards.
const QString fixtureName = u"QuilloryConfigurationProbe"_s;

} // namespace

class tst_GnustepConfiguration : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // How GNUstep reads a value, as its own tools were seen to.
    void value_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // "<none>": no assignment
        const QString none = u"<none>"_s;
        QTest::addRow("plain") << u"GNUSTEP_USER_DEFAULTS_DIR=/a/b\n"_s << u"/a/b"_s;
        QTest::addRow("spaces around =, leading blanks")
            << u"  GNUSTEP_USER_DEFAULTS_DIR = /a/b\n"_s << u"/a/b"_s;
        // The value is cut, not rejected: "/a b" still assigns "/a", and the "b" is dropped.
        QTest::addRow("a bare value ends at a blank") << u"GNUSTEP_USER_DEFAULTS_DIR=/a b\n"_s << u"/a"_s;
        QTest::addRow("... and at a backslash") << u"GNUSTEP_USER_DEFAULTS_DIR=/a\\ b\n"_s << u"/a"_s;
        QTest::addRow("double quotes keep blanks") << u"GNUSTEP_USER_DEFAULTS_DIR=\"/a b\"\n"_s << u"/a b"_s;
        QTest::addRow("single quotes, the rest ignored")
            << u"GNUSTEP_USER_DEFAULTS_DIR='~/x'y\n"_s << u"~/x"_s;
        // A line that fails to parse does not count as an assignment, so the earlier "/first"
        // stays in force instead of being cleared or replaced by "/a".
        QTest::addRow("unterminated quote assigns nothing")
            << u"GNUSTEP_USER_DEFAULTS_DIR=/first\nGNUSTEP_USER_DEFAULTS_DIR=\"/a\n"_s << u"/first"_s;
        // Also covers the line end: the carriage return before the final line feed must not become
        // part of "/two".
        QTest::addRow("the last assignment wins")
            << u"GNUSTEP_USER_DEFAULTS_DIR=/one\n# GNUSTEP_USER_DEFAULTS_DIR=/comment\nGNUSTEP_USER_DEFAULTS_DIR=/two\r\n"_s
            << u"/two"_s;
        QTest::addRow("empty") << u"GNUSTEP_USER_DEFAULTS_DIR=\n"_s << QString();
        // The key has to be the whole name before the equals sign, so neither a longer name nor a
        // shell-style "export" in front of it matches.
        QTest::addRow("another key with the name inside")
            << u"MY_GNUSTEP_USER_DEFAULTS_DIR=/x\nexport GNUSTEP_USER_DEFAULTS_DIR=/y\n"_s << none;
        QTest::addRow("commented out") << u"#GNUSTEP_USER_DEFAULTS_DIR=/x\n"_s << none;
    }
    void value() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const std::optional<QString> found = GnustepConfiguration::value(text, u"GNUSTEP_USER_DEFAULTS_DIR");
        // Turns a missing assignment into the marker text, which keeps it apart from an assigned
        // empty string.
        QCOMPARE(found.value_or(u"<none>"_s), expected);
    }

    // The files, as "system|user" contents; a leading "!" makes the file writable by others, "@" gives it
    // to another user.
    void folders_data() {
        QTest::addColumn<QString>("systemFile"); // empty: none
        QTest::addColumn<QString>("userFile");   // at home/.GNUstep.conf; empty: none
        QTest::addColumn<QString>("defaults");   // relative to the tree
        QTest::addColumn<QStringList>("applications");
        // Order counts, as the lists are compared element by element: the user's folder comes
        // first. Entries without a leading slash are resolved against the tree in folders(); the
        // others are compared as they stand.
        const QStringList standard{u"home/GNUstep/Applications"_s, u"/usr/local/lib/GNUstep/Applications"_s,
                                   u"/usr/lib/GNUstep/Applications"_s};
        QTest::addRow("no files: GNUstep's own defaults")
            << QString() << QString() << u"home/GNUstep/Defaults"_s << standard;
        QTest::addRow("a relative folder is below the home folder")
            << u"GNUSTEP_USER_DEFAULTS_DIR=Prefs/GS"_s << QString() << u"home/Prefs/GS"_s << standard;
        QTest::addRow("~ is the home folder")
            << u"GNUSTEP_USER_DEFAULTS_DIR=~/Tilde"_s << QString() << u"home/Tilde"_s << standard;
        // The expected path has the ".." folded away, although no folder "elsewhere" is created in
        // the tree.
        QTest::addRow("an absolute folder") << u"GNUSTEP_USER_DEFAULTS_DIR=<tree>/elsewhere/../Defaults"_s
                                            << QString() << u"Defaults"_s << standard;
        QTest::addRow("the user's file wins")
            << u"GNUSTEP_USER_DEFAULTS_DIR=System"_s << u"GNUSTEP_USER_DEFAULTS_DIR=Mine"_s << u"home/Mine"_s
            << standard;
        // The part before ">" is the file's name below home. No .GNUstep.conf is written in this
        // row, so "Mine" can only come from my.conf.
        QTest::addRow("a user's file under another name")
            << u"GNUSTEP_USER_CONFIG_FILE=my.conf\nGNUSTEP_USER_DEFAULTS_DIR=System"_s
            << u"my.conf>GNUSTEP_USER_DEFAULTS_DIR=Mine"_s << u"home/Mine"_s << standard;
        // The .GNUstep.conf exists and says "Mine", yet the system file's empty name switches it
        // off and "System" remains.
        QTest::addRow("no user's file when its name is empty")
            << u"GNUSTEP_USER_CONFIG_FILE=\nGNUSTEP_USER_DEFAULTS_DIR=System"_s
            << u"GNUSTEP_USER_DEFAULTS_DIR=Mine"_s << u"home/System"_s << standard;
        // The redirecting key counts in the system file alone. In the user's file it is passed
        // over, while the other assignments there still apply.
        QTest::addRow("the user's file cannot name another")
            << QString() << u"GNUSTEP_USER_CONFIG_FILE=/etc/passwd\nGNUSTEP_USER_DEFAULTS_DIR=Mine"_s
            << u"home/Mine"_s << standard;
        // The whole file is dropped, not just the one value, so the result is the same as with no
        // file at all.
        QTest::addRow("a system file others may write is ignored")
            << u"!GNUSTEP_USER_DEFAULTS_DIR=Theirs"_s << QString() << u"home/GNUstep/Defaults"_s << standard;
        QTest::addRow("a user's file others may write is ignored")
            << QString() << u"!GNUSTEP_USER_DEFAULTS_DIR=Theirs"_s << u"home/GNUstep/Defaults"_s << standard;
        QTest::addRow("a user's file of another user is ignored")
            << QString() << u"@GNUSTEP_USER_DEFAULTS_DIR=Theirs"_s << u"home/GNUstep/Defaults"_s << standard;
        QTest::addRow("GNUSTEP_USER_ROOT means nothing")
            << u"GNUSTEP_USER_ROOT=/somewhere"_s << QString() << u"home/GNUstep/Defaults"_s << standard;
        // The system and local domains share /opt/gs/Apps, which appears once. The user's file
        // replaces the user folder "Apps" with "MyApps", but its GNUSTEP_SYSTEM_APPS has no
        // effect: that domain belongs to the system file.
        QTest::addRow("application folders of every domain, each once")
            << u"GNUSTEP_SYSTEM_APPS=/opt/gs/Apps\nGNUSTEP_NETWORK_APPS=/net/Apps\nGNUSTEP_LOCAL_APPS=/opt/"
               u"gs/Apps\n"
               "GNUSTEP_USER_DIR_APPS=Apps"_s
            << u"GNUSTEP_USER_DIR_APPS=MyApps\nGNUSTEP_SYSTEM_APPS=/not/the/users"_s
            << u"home/GNUstep/Defaults"_s << QStringList{u"home/MyApps"_s, u"/opt/gs/Apps"_s, u"/net/Apps"_s};
    }
    void folders() {
        QFETCH(QString, systemFile);
        QFETCH(QString, userFile);
        QFETCH(QString, defaults);
        QFETCH(QStringList, applications);
        // Only root may change a file's owner, so this row is skipped for ordinary users while the
        // others still run.
        if (userFile.startsWith(u'@') && ::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        const TemporaryTree tree;
        tree.makeDirectory(u"home"_s);
        // Strips the marker before writing, so it never reaches the parser. A failing QCOMPARE in
        // here leaves only the lambda; the failure is recorded, but folders() carries on.
        const auto write = [&](const QString& relative, QString text) {
            const bool othersMayWrite = text.startsWith(u'!');
            const bool otherOwner = text.startsWith(u'@');
            if (othersMayWrite || otherOwner)
                text.remove(0, 1);
            const QString path = tree.writeFile(relative, text.replace(u"<tree>"_s, tree.root()).toUtf8());
            // The mode is set explicitly because the umask could otherwise take the write bits
            // away again, and the "!" rows would then test an ordinary file.
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), othersMayWrite ? 0666 : 0644), 0);
            if (otherOwner)
                QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        };
        // With an empty text nothing is written, and read() below gets the path of a file that
        // does not exist.
        if (!systemFile.isEmpty())
            write(u"GNUstep.conf"_s, systemFile);
        // "my.conf>KEY=x" splits at the first ">" into the name "my.conf" and the contents
        // "KEY=x"; later ">" characters would stay in the contents.
        if (userFile.contains(u'>'))
            write(u"home/"_s + userFile.section(u'>', 0, 0), userFile.section(u'>', 1));
        else if (!userFile.isEmpty())
            write(u"home/.GNUstep.conf"_s, userFile);

        // Takes the home folder, the system file and the uid that has to own the user's file.
        const GnustepConfiguration configuration =
            GnustepConfiguration::read({tree.path(u"home"_s), tree.path(u"GNUstep.conf"_s), ::getuid()});
        QCOMPARE(configuration.userDefaultsDirectory(), tree.path(defaults));
        QStringList expected;
        for (const QString& folder : std::as_const(applications))
            expected.append(folder.startsWith(u'/') ? folder : tree.path(folder));
        QCOMPARE(configuration.applicationsDirectories(), expected);
    }

    // GNUstep's own defaults tool writes where the folders say it does.
    void agreesWithTheDefaultsTool_data() {
        QTest::addColumn<QString>("line"); // <tree> stands for the tree's path
        QTest::addRow("absolute") << u"GNUSTEP_USER_DEFAULTS_DIR=<tree>/Defaults"_s;
        QTest::addRow("quoted, with a blank") << u"GNUSTEP_USER_DEFAULTS_DIR = \"<tree>/My Defaults\""_s;
        // Tool and reader must both stop at the blank and use "<tree>/Cut".
        QTest::addRow("a bare value cut at a blank") << u"GNUSTEP_USER_DEFAULTS_DIR=<tree>/Cut here"_s;
    }
    // Two independent readers get the same file: LinuxSystemFolders computes the folder, the tool
    // writes a value, and the plist must turn up in that folder.
    void agreesWithTheDefaultsTool() {
        QFETCH(QString, line);
        const QString tool = QStandardPaths::findExecutable(u"defaults"_s);
        if (tool.isEmpty())
            QSKIP("GNUstep's defaults tool is not installed (Debian package gnustep-base-runtime)");
        const TemporaryTree tree;
        // No user's file: the user's real one must not change the answer.
        const QString configuration =
            tree.writeFile(u"GNUstep.conf"_s, (u"GNUSTEP_USER_CONFIG_FILE=.quillory-no-such-file\n"_s +
                                               QString(line).replace(u"<tree>"_s, tree.root()))
                                                  .toUtf8());
        // Has to live until the tool has finished: the child process inherits the variable from
        // this one, and both sides must read the same file.
        const ScopedEnvironment environment("GNUSTEP_CONFIG_FILE", QFile::encodeName(configuration));

        const QString folder = LinuxSystemFolders().gnustepDefaultsDirectory();
        // Checked before the tool is started, so a configuration that was not picked up fails
        // here, before anything is written.
        QVERIFY(folder.startsWith(tree.root()));
        QProcess process;
        process.setProgram(tool);
        process.setArguments({u"write"_s, fixtureName, u"Key"_s, u"Value"_s});
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(QFile::exists(folder + u'/' + fixtureName + u".plist"_s), qPrintable(folder));
    }

    // A GNUstep of its own tells its application folders through gnustep-config.
    void gnustepConfig() {
        const TemporaryTree tree;
        // Answers with one distinct user folder, the same folder for local and network, and a
        // relative path for system. From these four answers two must remain: the repeated folder
        // counts once, and the relative path is dropped.
        const QString script =
            tree.writeFile(u"bin/gnustep-config"_s,
                           "#!/bin/sh\n"
                           "case \"$1\" in\n"
                           "  --variable=GNUSTEP_USER_APPS) echo /home/u/GNUstep/Applications ;;\n"
                           "  --variable=GNUSTEP_LOCAL_APPS) echo /usr/GNUstep/Local/Applications ;;\n"
                           "  --variable=GNUSTEP_NETWORK_APPS) echo /usr/GNUstep/Local/Applications ;;\n"
                           "  --variable=GNUSTEP_SYSTEM_APPS) echo relative/Applications ;;\n"
                           "  *) exit 1 ;;\n"
                           "esac\n");
        // The script is run as a program, so it needs the execute bit.
        QCOMPARE(::chmod(QFile::encodeName(script).constData(), 0755), 0);
        QCOMPARE(LinuxSystemFolders::reportedApplicationsDirectories(script),
                 (QStringList{u"/home/u/GNUstep/Applications"_s, u"/usr/GNUstep/Local/Applications"_s}));
        // A program that cannot be started yields an empty list, not a failure.
        QCOMPARE(LinuxSystemFolders::reportedApplicationsDirectories(tree.path(u"bin/missing"_s)),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(tst_GnustepConfiguration)
#include "tst_GnustepConfiguration.moc"
