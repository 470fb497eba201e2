#include "platform/linux/AutostartEntry.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryTree.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray execLine(const QString& path) {
    for (const QByteArray& line : contents(path).split('\n'))
        if (line.startsWith("Exec="))
            return line;
    return {};
}

// The desktop's own check of an entry; empty when it finds nothing wrong.
QString validation(const QString& path) {
    QProcess validate;
    validate.start(u"desktop-file-validate"_s, {path});
    if (!validate.waitForFinished(30000))
        return u"desktop-file-validate (Debian package desktop-file-utils) did not run"_s;
    const QString output =
        QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError());
    return validate.exitCode() == 0 && output.isEmpty() ? QString() : output;
}

} // namespace

class tst_AutostartEntry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // "Start at login" on writes an entry the desktop accepts and that starts this very executable, however
    // its path is spelled; off removes it again.
    void writesAndRemoves_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QByteArray>("exec");
        QTest::addRow("plain") << u"/usr/bin/quillory"_s << QByteArray("Exec=/usr/bin/quillory");
        QTest::addRow("space") << u"/opt/My Apps/quillory"_s << QByteArray("Exec=\"/opt/My Apps/quillory\"");
        // A field code would be expanded; $ and a backslash are escaped inside the quotes, and the file's
        // string escape doubles the backslashes once more.
        QTest::addRow("reserved characters")
            << u"/opt/50% off/$HOME\\quillory"_s << QByteArray(R"(Exec="/opt/50%% off/\\$HOME\\\\quillory")");
        QTest::addRow("non-ASCII") << u"/home/zoë/.local/bin/quillory"_s
                                   << QByteArray("Exec=/home/zo\xc3\xab/.local/bin/quillory");
    }
    void writesAndRemoves() {
        QFETCH(QString, executable);
        QFETCH(QByteArray, exec);
        TemporaryTree tree;
        AutostartEntry entry(executable, tree.path(u"config"_s), {tree.path(u"etc"_s)});
        QCOMPARE(entry.filePath(), tree.path(u"config/autostart/com.quillory.Quillory.desktop"_s));
        QVERIFY(!entry.isEnabled());

        QVERIFY(entry.setEnabled(true));
        QVERIFY(entry.isEnabled());
        QCOMPARE(execLine(entry.filePath()), exec);
        const QString problems = validation(entry.filePath());
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        QVERIFY(entry.setEnabled(true)); // again: replaced, still one entry
        QCOMPARE(QDir(tree.path(u"config/autostart"_s)).entryList(QDir::Files | QDir::Hidden).size(), 1);

        QVERIFY(entry.setEnabled(false));
        QVERIFY(!entry.isEnabled());
        QVERIFY(!QFileInfo::exists(entry.filePath()));
        QVERIFY(entry.setEnabled(false)); // nothing to remove is no failure
    }

    // What the user's desktop already holds decides what "on" means: an entry hidden or disabled by the
    // desktop's own settings is off, and a system-wide entry is turned off by hiding it for this user only.
    void existingEntries_data() {
        QTest::addColumn<QByteArray>("own");    // this user's entry; empty: none
        QTest::addColumn<QByteArray>("system"); // in the system folder; empty: none
        QTest::addColumn<bool>("enabled");
        const QByteArray entry = "[Desktop Entry]\nType=Application\nName=Quillory\nExec=quillory\n";
        QTest::addRow("system-wide") << QByteArray() << entry << true;
        QTest::addRow("own hides the system-wide one") << entry + "Hidden=true\n" << entry << false;
        QTest::addRow("disabled in the desktop's settings") << entry + "X-GNOME-Autostart-enabled=false\n"
                                                            << QByteArray() << false;
        QTest::addRow("a key of another group does not count") << entry + "[Desktop Action x]\nHidden=true\n"
                                                               << QByteArray() << true;
    }
    void existingEntries() {
        QFETCH(QByteArray, own);
        QFETCH(QByteArray, system);
        QFETCH(bool, enabled);
        TemporaryTree tree;
        if (!own.isEmpty())
            tree.writeFile(u"config/autostart/com.quillory.Quillory.desktop"_s, own);
        if (!system.isEmpty())
            tree.writeFile(u"etc/autostart/com.quillory.Quillory.desktop"_s, system);
        AutostartEntry entry(u"/usr/bin/quillory"_s, tree.path(u"config"_s), {tree.path(u"etc"_s)});
        QCOMPARE(entry.isEnabled(), enabled);

        QVERIFY(entry.setEnabled(!enabled));
        QCOMPARE(entry.isEnabled(), !enabled);
        QVERIFY(entry.setEnabled(enabled));
        QCOMPARE(entry.isEnabled(), enabled);
        // The system's entry is never touched.
        QCOMPARE(contents(tree.path(u"etc/autostart/com.quillory.Quillory.desktop"_s)), system);
        if (!system.isEmpty() && !enabled) {
            const QString problems = validation(entry.filePath());
            QVERIFY2(problems.isEmpty(), qPrintable(problems));
        }
    }

    // A failure is reported with the file it concerns, and the state stays what it was.
    void failures_data() {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<bool>("enable");
        QTest::addRow("autostart folder is a file") << u"file"_s << true;
        QTest::addRow("entry is a folder") << u"folder"_s << false;
        QTest::addRow("relative executable") << u"relative"_s << true;
        QTest::addRow("line feed in the path") << u"line feed"_s << true;
    }
    void failures() {
        QFETCH(QString, obstacle);
        QFETCH(bool, enable);
        TemporaryTree tree;
        QString executable = u"/usr/bin/quillory"_s;
        if (obstacle == u"file"_s)
            tree.writeFile(u"config/autostart"_s, "not a folder");
        else if (obstacle == u"folder"_s)
            tree.makeDirectory(u"config/autostart/com.quillory.Quillory.desktop/inside"_s);
        else if (obstacle == u"relative"_s)
            executable = u"bin/quillory"_s;
        else
            executable = u"/opt/two\nlines/quillory"_s;
        AutostartEntry entry(executable, tree.path(u"config"_s), {});
        const bool before = entry.isEnabled();
        const auto result = entry.setEnabled(enable);
        QVERIFY(!result);
        QVERIFY2(result.error().description.contains(obstacle == u"file"_s ? tree.path(u"config/autostart"_s)
                                                     : obstacle == u"folder"_s ? entry.filePath()
                                                                               : executable),
                 qPrintable(result.error().description));
        QCOMPARE(entry.isEnabled(), before);
    }

    // Without folders given, $XDG_CONFIG_HOME decides, and a relative one is ignored, as XDG desktops
    // do.
    void configHomeFromTheEnvironment() {
        TemporaryTree tree;
        {
            const ScopedEnvironment config("XDG_CONFIG_HOME", tree.path(u"xdg"_s).toUtf8());
            QCOMPARE(AutostartEntry(u"/usr/bin/quillory"_s).filePath(),
                     tree.path(u"xdg/autostart/com.quillory.Quillory.desktop"_s));
        }
        const ScopedEnvironment relative("XDG_CONFIG_HOME", "relative/config");
        QCOMPARE(AutostartEntry(u"/usr/bin/quillory"_s).filePath(),
                 QDir::homePath() + u"/.config/autostart/com.quillory.Quillory.desktop"_s);
    }
};

QTEST_GUILESS_MAIN(tst_AutostartEntry)
#include "tst_AutostartEntry.moc"
