/*
 * Drives the program named by QUILLORY_BINARY as separate processes inside a private dconf
 * session, and judges it by exit status, printed text, gsettings values and files on disk. A
 * typical test writes a file into this computer's Pending folder as if a peer had sent it, runs
 * apply, then checks the values and whether the file was used up. The session, the destination,
 * the history and the bases are shared by the whole class and Qt Test runs the slots in the order
 * they are declared. Several tests rely on values left by earlier ones, so moving, removing or
 * adding one can change what the later ones find.
 */
#include "core/controllers/MachineController.h"
#include "platform/linux/LinuxHost.h"
#include "plist/PropertyListReader.h"
#include "plist/PropertyListWriter.h"
#include "support/DconfSession.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

// The keys are chosen for the cases below: font-size has a range to exceed, recent is an array
// that can be left unfinished, window-width is excluded by default where tab-width is not, and the
// child schema gives a nested dictionary. The defaults matter too, as keys that a file leaves out
// return to them.
const QByteArray schema = R"(<schemalist>
  <schema id="org.example.notes" path="/org/example/notes/">
    <key name="font-size" type="i"><default>12</default><range min="6" max="72"/></key>
    <key name="theme" type="s"><default>'light'</default></key>
    <key name="recent" type="as"><default>[]</default></key>
    <key name="window-width" type="i"><default>800</default></key>
    <key name="tab-width" type="i"><default>8</default></key>
    <child name="view" schema="org.example.notes.view"/>
  </schema>
  <schema id="org.example.notes.view" path="/org/example/notes/view/">
    <key name="wrap" type="b"><default>false</default></key>
  </schema>
</schemalist>
)";

// Makes the folders on the way and replaces earlier content. The file is closed on return, so a
// program started next reads all of it. A failed QVERIFY2 leaves only this helper, not the test
// that called it.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
}

// A file that cannot be opened reads as empty, so comparing it with expected content fails instead
// of stopping the program.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray plist(const PlistValue::Dictionary& dictionary) {
    return PropertyListWriter::write(dictionary, PropertyListFormat::xml);
}

} // namespace

// Backup, sync and apply of a GSettings application and a KConfig application through the command line, in a
// desktop of the test's own: values applied through dconf in place, a KConfig file only while its program is
// stopped, and a peer's file that this computer's schema does not accept left alone and reported.
class DesktopPreferencesSyncTest final : public QObject {
    Q_OBJECT

    DconfSession m_session;
    QTemporaryDir m_destination;
    QString m_name;

    // Returns standard output followed by the error stream, so callers can look for a message
    // without knowing which stream carries it; the order between the two streams is lost. The
    // status may be left out where only the text matters.
    QByteArray quillory(const QStringList& arguments, int* status = nullptr) {
        QByteArray errors;
        QByteArray out = m_session.run(qEnvironmentVariable("QUILLORY_BINARY"), arguments, status, &errors);
        return out + errors;
    }
    // The value as GVariant text: strings keep their quotes, so dark is compared as 'dark', and
    // the line's end is trimmed.
    QString gsettings(const QString& schemaId, const QString& key) {
        return QString::fromUtf8(m_session.run(u"gsettings"_s, {u"get"_s, schemaId, key})).trimmed();
    }
    // Usable only once initTestCase has set m_name, which is a folder in the path.
    QString pending(const QString& fileName) const {
        return m_destination.path() + u"/Sync/"_s + m_name + u"/Pending/"_s + fileName;
    }

private Q_SLOTS:
    void initTestCase() {
        QString error;
        QVERIFY2(m_session.start(&error), qPrintable(error));
        QVERIFY2(m_session.addSchema(u"org.example.notes"_s, schema, &error), qPrintable(error));
        m_session.addProgram(u"notesfixture"_s);
        m_session.addProgram(u"kalcfixture"_s);
        const QString applications = m_session.systemData(0) + u"/applications/"_s;
        writeFile(applications + u"org.example.Notes.desktop"_s,
                  "[Desktop Entry]\nType=Application\nName=Notes\nExec=notesfixture 600\n");
        writeFile(applications + u"org.example.Kalc.desktop"_s,
                  "[Desktop Entry]\nType=Application\nName=Kalc\nExec=kalcfixture 600\n");
        int status = -1;
        // 14 and true differ from the schema's defaults of 12 and false, so both count as set by
        // the user and have to appear in the backup.
        m_session.run(u"gsettings"_s, {u"set"_s, u"org.example.notes"_s, u"font-size"_s, u"14"_s}, &status);
        QCOMPARE(status, 0);
        m_session.run(u"gsettings"_s, {u"set"_s, u"org.example.notes.view"_s, u"wrap"_s, u"true"_s}, &status);
        QCOMPARE(status, 0);
        writeFile(m_session.config() + u"/kalcfixturerc"_s, "[General]\nShowHistory=true\n");
        QVERIFY(m_destination.isValid());
        // The folder names depend on the computer the test runs on, so the name is worked out from
        // the host instead of being written down here.
        m_name = MachineController::machineName(LinuxHost().name());
        quillory({u"config"_s, u"set"_s, u"quilloryUrl"_s, m_destination.path()}, &status);
        QCOMPARE(status, 0);
    }

    void backupHoldsBothKindsInTheirOwnFolders() {
        int status = -1;
        const QByteArray output = quillory({u"backup"_s}, &status);
        QVERIFY2(status == 0, output.constData());
        const QString machine = m_destination.path() + u'/' + m_name;
        const auto backup =
            PropertyListReader::readFile(machine + u"/GSettings/org.example.Notes.gsettings"_s);
        QVERIFY2(backup && backup->isDictionary(), output.constData());
        // The keys the user set, typed GVariant text, the child schema nested.
        const PlistValue::Dictionary expected{
            {u"font-size"_s, PlistValue(u"14"_s)},
            {u"view"_s, PlistValue(PlistValue::Dictionary{{u"wrap"_s, PlistValue(u"true"_s)}})}};
        // The whole dictionary is compared, so theme, recent and the two widths, still at their
        // defaults, must not be in the backup. Values are strings: "14", not the integer 14.
        QCOMPARE(backup->dictionary(), expected);
        QCOMPARE(readFile(machine + u"/KConfig/kalcfixturerc"_s),
                 QByteArray("[General]\nShowHistory=true\n"));
    }

    void syncMarksBoth() {
        int status = -1;
        for (const QString& identifier : {u"org.example.Notes"_s, u"org.example.Kalc"_s}) {
            const QByteArray output = quillory({u"sync"_s, identifier}, &status);
            QVERIFY2(status == 0, output.constData());
        }
        const QString backup = m_destination.path() + u"/Sync/"_s + m_name + u"/Backup/"_s;
        QVERIFY(QFileInfo(backup + u"org.example.Notes.gsettings"_s).isFile());
        QVERIFY(QFileInfo(backup + u"kalcfixturerc"_s).isFile());
        const QByteArray list = quillory({u"list"_s});
        QVERIFY2(QString::fromUtf8(list).contains(
                     QRegularExpression(u"org\\.example\\.Notes .* gsettings +yes"_s)),
                 list.constData());
    }

    // A peer's file that this computer's schema does not take changes nothing and says why.
    void refusedGSettingsFiles_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::addRow("unknown key") << plist({{u"colour"_s, PlistValue(u"'red'"_s)}}) << u"unknown key"_s;
        // Valid GVariant text, but a string where the schema has an integer.
        QTest::addRow("wrong type") << plist({{u"font-size"_s, PlistValue(u"'large'"_s)}}) << u"type i"_s;
        // The array is never closed, so the text cannot be parsed as the key's type.
        QTest::addRow("unparsable") << plist({{u"recent"_s, PlistValue(u"['a', "_s)}}) << u"type as"_s;
        // The right type, but above the schema's maximum of 72.
        QTest::addRow("out of range") << plist({{u"font-size"_s, PlistValue(u"500"_s)}}) << u"range"_s;
        QTest::addRow("unknown child")
            << plist({{u"sidebar"_s, PlistValue(PlistValue::Dictionary{{u"wrap"_s, PlistValue(u"true"_s)}})}})
            << u"unknown child"_s;
        // 20 would be in range; it is refused because the property list holds an integer and not
        // text.
        QTest::addRow("not text") << plist({{u"font-size"_s, PlistValue::fromInteger(20)}})
                                  << u"GVariant text"_s;
        QTest::addRow("not a property list") << QByteArray("font-size=20\n") << u"property-list"_s;
        // The theme alone would be accepted. One bad key must refuse the file as a whole, which
        // the check that theme is still 'light' proves.
        QTest::addRow("a good key beside a bad one")
            << plist({{u"theme"_s, PlistValue(u"'dark'"_s)}, {u"colour"_s, PlistValue(u"'red'"_s)}})
            << u"unknown key"_s;
    }
    void refusedGSettingsFiles() {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        writeFile(pending(u"org.example.Notes.gsettings"_s), content);
        int status = -1;
        const QString output = QString::fromUtf8(quillory({u"apply"_s}, &status));
        QVERIFY2(output.contains(reason), qPrintable(output));
        QVERIFY2(output.contains(u"org.example.Notes.gsettings: cannot be applied"_s), qPrintable(output));
        QCOMPARE(gsettings(u"org.example.notes"_s, u"font-size"_s), u"14"_s);
        QCOMPARE(gsettings(u"org.example.notes"_s, u"theme"_s), u"'light'"_s);
        QCOMPARE(gsettings(u"org.example.notes.view"_s, u"wrap"_s), u"true"_s);
        // A refused file stays in Pending, so the test takes it away itself before the next row or
        // test.
        QVERIFY(QFile::exists(pending(u"org.example.Notes.gsettings"_s)));
        QVERIFY(QFile::remove(pending(u"org.example.Notes.gsettings"_s)));
    }

    // Applied through dconf as one change, while the program runs, which is not quit: the keys the file
    // does not hold go back to their defaults.
    void gsettingsAppliedInPlace() {
        QProcess program;
        program.setProcessEnvironment(m_session.environment());
        program.start(m_session.bin() + u"/notesfixture"_s, {u"600"_s});
        QVERIFY(program.waitForStarted());
        writeFile(
            pending(u"org.example.Notes.gsettings"_s),
            plist({{u"theme"_s, PlistValue(u"'dark'"_s)},
                   {u"recent"_s, PlistValue(u"['a.txt', 'b.txt']"_s)},
                   {u"view"_s, PlistValue(PlistValue::Dictionary{{u"wrap"_s, PlistValue(u"false"_s)}})}}));
        int status = -1;
        const QByteArray output = quillory({u"apply"_s}, &status);
        QVERIFY2(status == 0, output.constData());
        QCOMPARE(gsettings(u"org.example.notes"_s, u"theme"_s), u"'dark'"_s);
        QCOMPARE(gsettings(u"org.example.notes"_s, u"recent"_s), u"['a.txt', 'b.txt']"_s);
        // The file has no font-size, so the 14 set in initTestCase gives way to the schema's
        // default of 12 and is not kept.
        QCOMPARE(gsettings(u"org.example.notes"_s, u"font-size"_s), u"12"_s);
        QCOMPARE(gsettings(u"org.example.notes.view"_s, u"wrap"_s), u"false"_s);
        QVERIFY(!QFile::exists(pending(u"org.example.Notes.gsettings"_s)));
        // What was replaced is kept in this computer's history, as a file's bytes are.
        const QDir history(m_session.dataHome() + u"/Quillory/History/org.example.Notes"_s);
        bool kept = false;
        // Any version may hold it: the replaced font-size of 14 is looked for as a property-list
        // string, since the history's file names are not known here.
        for (const QFileInfo& version : history.entryInfoList(QDir::Files))
            kept = kept || readFile(version.filePath()).contains("<string>14</string>");
        QVERIFY2(kept, qPrintable(history.entryList().join(u' ')));
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        program.waitForFinished();
    }

    // Quit, replace, start again: never while its program runs when nobody is idle; applied once it is not.
    void kconfigAppliedOnlyWhileStopped() {
        // Both a changed key and a new one, which the count of differing keys at the end relies
        // on.
        const QByteArray incoming = "[General]\nShowHistory=false\nPrecision=12\n";
        writeFile(pending(u"kalcfixturerc"_s), incoming);
        QProcess program;
        program.setProcessEnvironment(m_session.environment());
        program.start(m_session.bin() + u"/kalcfixture"_s, {u"600"_s});
        QVERIFY(program.waitForStarted());
        int status = -1;
        QByteArray output = quillory({u"apply"_s}, &status);
        QVERIFY2(output.contains("kalcfixturerc: for a running application"), output.constData());
        QCOMPARE(readFile(m_session.config() + u"/kalcfixturerc"_s),
                 QByteArray("[General]\nShowHistory=true\n"));
        // Waiting after the kill makes sure the process has gone before the next apply looks for
        // it; otherwise the file could be held back a second time.
        program.kill();
        program.waitForFinished();
        output = quillory({u"apply"_s}, &status);
        QVERIFY2(status == 0, output.constData());
        QCOMPARE(readFile(m_session.config() + u"/kalcfixturerc"_s), incoming);
        QVERIFY(!QFile::exists(pending(u"kalcfixturerc"_s)));
        // The kept version is read as the KConfig file it is: ShowHistory changed, Precision added.
        output = quillory({u"history"_s, u"org.example.Kalc"_s, u"--json"_s}, &status);
        QVERIFY2(status == 0, output.constData());
        // The output also carries the error stream, so any message there would spoil the JSON and
        // leave no versions to read.
        const QJsonArray versions =
            QJsonDocument::fromJson(output).array().first().toObject().value(u"versions"_s).toArray();
        QVERIFY2(!versions.isEmpty(), output.constData());
        // The fallback of -1 keeps an absent or non-numeric count from passing as a real one.
        QCOMPARE(versions.first().toObject().value(u"keysDiffering"_s).toInt(-1), 2);
    }

    void damagedKConfigFileIsNotApplied() {
        writeFile(pending(u"kalcfixturerc"_s), "[General]\nthis line says nothing\n");
        int status = -1;
        const QByteArray output = quillory({u"apply"_s}, &status);
        QVERIFY2(output.contains("kalcfixturerc: cannot be applied (Not a KConfig file: line 2"),
                 output.constData());
        QCOMPARE(readFile(m_session.config() + u"/kalcfixturerc"_s),
                 QByteArray("[General]\nShowHistory=false\nPrecision=12\n"));
        QVERIFY(QFile::remove(pending(u"kalcfixturerc"_s)));
    }

    // A kind this computer does not know, or an application it does not have: the file is left as it is.
    void unknownKindIsLeftAlone() {
        writeFile(pending(u"org.example.Other.gsettings"_s), plist({{u"a"_s, PlistValue(u"1"_s)}}));
        int status = -1;
        const QByteArray output = quillory({u"apply"_s}, &status);
        QVERIFY2(output.contains("org.example.Other.gsettings: for no installed application"),
                 output.constData());
        // The file is not removed, so it waits in Pending through all the tests below; their apply
        // runs still have to end with status 0 beside it.
        QVERIFY(QFile::exists(pending(u"org.example.Other.gsettings"_s)));
    }

    // The window's geometry belongs to this computer: an applied file keeps the local window-width (and a
    // tab width travels, as it is no geometry); a restore from the history goes through dconf and keeps it
    // too; a file that differs only there changes nothing and is used up.
    void gsettingsKeepExcludedKeys() {
        // Values set here by hand, with nothing in common with the file yet: no merge, only the excluded
        // keys.
        QFile::remove(m_session.dataHome() + u"/Quillory/Bases/org.example.Notes.plist"_s);
        int status = -1;
        for (const auto& [key, value] :
             {std::pair{u"window-width"_s, u"1000"_s}, std::pair{u"tab-width"_s, u"4"_s},
              std::pair{u"theme"_s, u"'light'"_s}}) {
            m_session.run(u"gsettings"_s, {u"set"_s, u"org.example.notes"_s, key, value}, &status);
            QCOMPARE(status, 0);
        }
        writeFile(pending(u"org.example.Notes.gsettings"_s),
                  plist({{u"theme"_s, PlistValue(u"'dark'"_s)},
                         {u"window-width"_s, PlistValue(u"1920"_s)},
                         {u"tab-width"_s, PlistValue(u"2"_s)}}));
        // Asked for before apply, while the file still waits: the listing must already tell a key
        // that is kept from one that will change.
        const QString diff = QString::fromUtf8(quillory({u"pending"_s, u"--diff"_s}, &status));
        QCOMPARE(status, 0);
        QVERIFY2(diff.contains(u"  = window-width: kept \"1000\" (excluded)\n"_s), qPrintable(diff));
        QVERIFY2(diff.contains(u"  ~ tab-width: \"4\" -> \"2\"\n"_s), qPrintable(diff));
        QByteArray output = quillory({u"apply"_s}, &status);
        QVERIFY2(status == 0, output.constData());
        QCOMPARE(gsettings(u"org.example.notes"_s, u"theme"_s), u"'dark'"_s);
        QCOMPARE(gsettings(u"org.example.notes"_s, u"tab-width"_s), u"2"_s);
        QCOMPARE(gsettings(u"org.example.notes"_s, u"window-width"_s), u"1000"_s);
        QVERIFY(!QFile::exists(pending(u"org.example.Notes.gsettings"_s)));

        const QDir history(m_session.dataHome() + u"/Quillory/History/org.example.Notes"_s);
        // Counted before the second file, which repeats the theme and tab width now in force and
        // differs only in window-width, 333 against 1000. With that key excluded nothing is left
        // to change, so no version may be added.
        const qsizetype versions = history.entryList(QDir::Files).size();
        writeFile(pending(u"org.example.Notes.gsettings"_s), plist({{u"theme"_s, PlistValue(u"'dark'"_s)},
                                                                    {u"window-width"_s, PlistValue(u"333"_s)},
                                                                    {u"tab-width"_s, PlistValue(u"2"_s)}}));
        output = quillory({u"apply"_s}, &status);
        QVERIFY2(status == 0, output.constData());
        QCOMPARE(gsettings(u"org.example.notes"_s, u"window-width"_s), u"1000"_s);
        QVERIFY(!QFile::exists(pending(u"org.example.Notes.gsettings"_s)));
        QCOMPARE(history.entryList(QDir::Files).size(), versions);

        // Back to the light theme of before the apply, this computer's window as it is now.
        m_session.run(u"gsettings"_s, {u"set"_s, u"org.example.notes"_s, u"window-width"_s, u"1111"_s},
                      &status);
        // Undo returns to the values from before the first apply: theme 'light' and tab-width 4.
        // The window width was 1000 then, but 1111 has been set since, and the exclusion makes the
        // present value win over the kept one.
        output = quillory({u"undo"_s, u"org.example.Notes"_s}, &status);
        QVERIFY2(status == 0, output.constData());
        QCOMPARE(gsettings(u"org.example.notes"_s, u"theme"_s), u"'light'"_s);
        QCOMPARE(gsettings(u"org.example.notes"_s, u"tab-width"_s), u"4"_s);
        QCOMPARE(gsettings(u"org.example.notes"_s, u"window-width"_s), u"1111"_s);
    }

    // The user's own excluded key, through the program: kept while on the list, synced again once taken off.
    void aKeyTheUserExcludesKeepsItsValue() {
        int status = -1;
        // Without a key the command lists the exclusions in force; with a key, as below, it adds
        // one.
        QString listed = QString::fromUtf8(quillory({u"exclude"_s, u"org.example.Notes"_s}, &status));
        QCOMPARE(status, 0);
        QVERIFY2(listed.contains(QRegularExpression(u"\\n\\*-width +default: widths, at every level \\(not "
                                                    u"tab-width or indent-width\\)\\n"_s)),
                 qPrintable(listed));
        QVERIFY2(listed.contains(QRegularExpression(u"\\nstate +default: the window state child\\n"_s)),
                 qPrintable(listed));
        QByteArray output = quillory({u"exclude"_s, u"org.example.Notes"_s, u"theme"_s}, &status);
        QVERIFY2(status == 0, output.constData());
        const QString before = gsettings(u"org.example.notes"_s, u"theme"_s);
        // Neither this computer's theme nor the one last received, so that only the exclusion keeps it.
        const QString other = u"'sepia'"_s;
        QVERIFY(before != other);
        // Picks a size that is not the present one, 21 if it is already 20 and 20 otherwise. The
        // check after apply then proves that the rest of the file was written while theme was held
        // back.
        const QString fontSize =
            gsettings(u"org.example.notes"_s, u"font-size"_s) == u"20"_s ? u"21"_s : u"20"_s;
        const QByteArray incoming =
            plist({{u"theme"_s, PlistValue(other)}, {u"font-size"_s, PlistValue(fontSize)}});
        writeFile(pending(u"org.example.Notes.gsettings"_s), incoming);
        output = quillory({u"apply"_s}, &status);
        QVERIFY2(status == 0, output.constData());
        QCOMPARE(gsettings(u"org.example.notes"_s, u"theme"_s), before);
        QCOMPARE(gsettings(u"org.example.notes"_s, u"font-size"_s), fontSize);

        // Taken off the list, the next value from the other computer arrives.
        output = quillory({u"include"_s, u"org.example.Notes"_s, u"theme"_s}, &status);
        QVERIFY2(status == 0, output.constData());
        const QString next = u"'ocean'"_s;
        writeFile(pending(u"org.example.Notes.gsettings"_s),
                  plist({{u"theme"_s, PlistValue(next)}, {u"font-size"_s, PlistValue(fontSize)}}));
        output = quillory({u"apply"_s}, &status);
        QVERIFY2(status == 0, output.constData());
        QCOMPARE(gsettings(u"org.example.notes"_s, u"theme"_s), next);
        listed = QString::fromUtf8(quillory({u"exclude"_s, u"org.example.Notes"_s, u"--json"_s}, &status));
        QCOMPARE(status, 0);
        // An empty list means that include took the user's key off again and that the built-in
        // patterns are not reported as the user's own. The match includes the line break and
        // indentation of the output.
        QVERIFY2(listed.contains(u"\"excludedKeys\": [\n    ]"_s), qPrintable(listed));
        QVERIFY2(listed.contains(u"\"kind\": \"gsettings\""_s), qPrintable(listed));
    }

    // The main window's sizes stay this computer's; the rest of the file comes as it was written there.
    void kconfigKeepsTheMainWindowSizes() {
        writeFile(m_session.config() + u"/kalcfixturerc"_s,
                  "[General]\nShowHistory=false\n\n[MainWindow]\nHeight 1080=500\nWidth 1920=400\n");
        writeFile(
            pending(u"kalcfixturerc"_s),
            "# from the laptop\n[General]\nShowHistory=true\n[MainWindow]\nHeight 1080=900\nState=AAA\n");
        int status = -1;
        const QByteArray output = quillory({u"apply"_s}, &status);
        QVERIFY2(status == 0, output.constData());
        // The incoming file is the frame: its comment, its ShowHistory and its State are taken and
        // the local blank line goes. Height keeps its place there but gets the local 500 instead
        // of 900. Width 1920 is only in the local file, so it is added at the end of the group
        // with its 400.
        QCOMPARE(readFile(m_session.config() + u"/kalcfixturerc"_s),
                 QByteArray("# from the laptop\n[General]\nShowHistory=true\n[MainWindow]\nHeight 1080=500\n"
                            "State=AAA\nWidth 1920=400\n"));
        QVERIFY(!QFile::exists(pending(u"kalcfixturerc"_s)));
    }

    // A file that meets a change made here since the last one is merged with it, key by key.
    void gsettingsMergedWithALocalChange() {
        // The first exchange after the tests before: the file replaces what is here.
        QFile::remove(m_session.dataHome() + u"/Quillory/Bases/org.example.Notes.plist"_s);
        int status = -1;
        writeFile(pending(u"org.example.Notes.gsettings"_s),
                  plist({{u"theme"_s, PlistValue(u"'dark'"_s)}, {u"font-size"_s, PlistValue(u"14"_s)}}));
        QByteArray output = quillory({u"apply"_s}, &status);
        QVERIFY2(status == 0, output.constData());
        // Now the two sides have moved apart from the applied file, which had theme 'dark' and
        // font-size 14: here the size becomes 16, and the next file changes only the theme. Each
        // key changed on one side only, so the merge must give 'light' and 16.
        m_session.run(u"gsettings"_s, {u"set"_s, u"org.example.notes"_s, u"font-size"_s, u"16"_s}, &status);
        QCOMPARE(status, 0);
        writeFile(pending(u"org.example.Notes.gsettings"_s),
                  plist({{u"theme"_s, PlistValue(u"'light'"_s)}, {u"font-size"_s, PlistValue(u"14"_s)}}));
        // Writing into Pending changes nothing by itself; the values move only when apply runs.
        QCOMPARE(gsettings(u"org.example.notes"_s, u"theme"_s), u"'dark'"_s);
        output = quillory({u"apply"_s}, &status);
        QVERIFY2(status == 0, output.constData());
        QCOMPARE(gsettings(u"org.example.notes"_s, u"theme"_s), u"'light'"_s);
        QCOMPARE(gsettings(u"org.example.notes"_s, u"font-size"_s), u"16"_s);
        // The theme came from the file but is not listed as replaced, because it had not been
        // changed here.
        QVERIFY2(output.contains("Merged Notes with another computer: kept font-size; replaced nothing"),
                 output.constData());
    }

    void kconfigMergedWithALocalChange() {
        // This first exchange sets the common base of false and 12 that both later edits start
        // from.
        writeFile(pending(u"kalcfixturerc"_s), "[General]\nShowHistory=false\nPrecision=12\n");
        int status = -1;
        QByteArray output = quillory({u"apply"_s}, &status);
        QVERIFY2(status == 0, output.constData());
        // Rewrites the whole local file, so the window sizes of the test before are gone. Only
        // Precision differs from the base, 14 against 12, and the comment line exists on this side
        // alone.
        writeFile(m_session.config() + u"/kalcfixturerc"_s,
                  "[General]\nShowHistory=false\n# mine\nPrecision=14\n");
        writeFile(pending(u"kalcfixturerc"_s), "[General]\nShowHistory=true\nPrecision=12\n");
        output = quillory({u"apply"_s}, &status);
        QVERIFY2(status == 0, output.constData());
        // Changed line by line, so that what is this computer's own stays where it was.
        QCOMPARE(readFile(m_session.config() + u"/kalcfixturerc"_s),
                 QByteArray("[General]\nShowHistory=true\n# mine\nPrecision=14\n"));
        QVERIFY2(
            output.contains("Merged Kalc with another computer: kept General/Precision; replaced nothing"),
            output.constData());
    }

    // A GSettings application writes a key while `apply` is between its read of the values and its write of
    // the merge made from them: that key keeps its new value, and the next run merges the waiting file with
    // it.
    void gsettingsChangedWhileApplyingKeepsTheChange() {
        QFile::remove(m_session.dataHome() + u"/Quillory/Bases/org.example.Notes.plist"_s);
        int status = -1;
        m_session.run(u"gsettings"_s, {u"set"_s, u"org.example.notes"_s, u"font-size"_s, u"16"_s}, &status);
        QCOMPARE(status, 0);
        // Applied first, so that it is the base the next file is merged against.
        writeFile(pending(u"org.example.Notes.gsettings"_s),
                  plist({{u"theme"_s, PlistValue(u"'light'"_s)}, {u"font-size"_s, PlistValue(u"14"_s)}}));
        QByteArray output = quillory({u"apply"_s}, &status);
        QVERIFY2(status == 0, output.constData());
        // With no base the file replaces the local 16 instead of being merged with it, so the base
        // is now 'light' and 14.
        QCOMPARE(gsettings(u"org.example.notes"_s, u"font-size"_s), u"14"_s);

        writeFile(pending(u"org.example.Notes.gsettings"_s),
                  plist({{u"theme"_s, PlistValue(u"'dark'"_s)}, {u"font-size"_s, PlistValue(u"14"_s)}}));
        QProcess apply;
        QProcessEnvironment environment = m_session.environment();
        // Stopped once the values it read are kept in the history, before it writes.
        environment.insert(u"QUILLORY_STOP_AT"_s, u"flushed:stop"_s);
        apply.setProcessEnvironment(environment);
        apply.start(qEnvironmentVariable("QUILLORY_BINARY"), {u"apply"_s});
        QVERIFY(apply.waitForStarted());
        // Tells whether the process is stopped by a signal, which Linux shows as the state letter
        // T in its stat line. The program name before it stands in brackets and may itself hold a
        // bracket, so the last one is searched for. In "4711 (a) b) T 1" that is at index 10, and
        // the letter is two further on, at 12. A file that cannot be opened counts as not stopped.
        const auto stopped = [&apply] {
            QFile stat(u"/proc/%1/stat"_s.arg(apply.processId()));
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            const QByteArray line = stat.readAll();
            const qsizetype end = line.lastIndexOf(')');
            return end > 0 && line.mid(end + 2, 1) == "T";
        };
        // The next value must be set only after apply has read the old ones and before it writes;
        // setting it earlier would be an ordinary local change and not the race meant here.
        QTRY_VERIFY_WITH_TIMEOUT(stopped(), 60000);
        m_session.run(u"gsettings"_s, {u"set"_s, u"org.example.notes"_s, u"font-size"_s, u"20"_s}, &status);
        QCOMPARE(status, 0);
        ::kill(pid_t(apply.processId()), SIGCONT);
        QVERIFY(apply.waitForFinished(60000));
        output = apply.readAllStandardOutput() + apply.readAllStandardError();
        // Giving way to a change made meanwhile is not a failure: the run still has to end
        // normally with 0.
        QVERIFY2(apply.exitStatus() == QProcess::NormalExit && apply.exitCode() == 0, output.constData());
        QCOMPARE(gsettings(u"org.example.notes"_s, u"font-size"_s), u"20"_s);
        // The theme did not clash with anything, yet it is not written either: the merge is
        // dropped as a whole, and the file goes on waiting.
        QCOMPARE(gsettings(u"org.example.notes"_s, u"theme"_s), u"'light'"_s);
        QVERIFY2(output.contains("its preferences changed here while it was applied"), output.constData());
        QVERIFY(QFile::exists(pending(u"org.example.Notes.gsettings"_s)));

        // Nothing interferes this time. Against the base of 'light' and 14, the file changed the
        // theme and this computer changed the size to 20, so both changes survive and the file is
        // used up.
        output = quillory({u"apply"_s}, &status);
        QVERIFY2(status == 0, output.constData());
        QCOMPARE(gsettings(u"org.example.notes"_s, u"font-size"_s), u"20"_s);
        QCOMPARE(gsettings(u"org.example.notes"_s, u"theme"_s), u"'dark'"_s);
        QVERIFY(!QFile::exists(pending(u"org.example.Notes.gsettings"_s)));
    }
};

// Runs the slots in a QCoreApplication, so the test itself needs no display.
QTEST_GUILESS_MAIN(DesktopPreferencesSyncTest)
#include "tst_DesktopPreferencesSync.moc"
