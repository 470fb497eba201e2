/*
 * Runs the quillory program, named by QUILLORY_BINARY, on a made-up home and system folders and
 * checks which desktop applications it lists and why others are missing. initTestCase fills one
 * DconfSession with desktop entries, schemas and KConfig files, runs the list once and keeps its
 * JSON and log for several tests to look things up in. The tests that need damaged schemas or the
 * real packages start sessions of their own, so the shared one stays as it was built. Icons are
 * checked without the program, by calling LinuxWorkspace in this process. Some files are given to
 * another user, which takes the rights to change owners.
 */
#include "platform/linux/LinuxWorkspace.h"
#include "plist/PropertyListWriter.h"
#include "support/BundleFixture.h"
#include "support/DconfSession.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

// A nobody of the system: files and links of another user.
constexpr uid_t otherUser = 65534;

// Three cases in one file: a schema whose id differs in case from the desktop entry's, one in
// which no key gets set, and a parent with a child in which only the child's key gets set. The
// keys are set in initTestCase.
const QByteArray notesSchema = R"(<schemalist>
  <schema id="org.example.notes" path="/org/example/notes/">
    <key name="font-size" type="i"><default>12</default></key>
    <key name="theme" type="s"><default>'light'</default></key>
  </schema>
  <schema id="org.example.Unset" path="/org/example/Unset/">
    <key name="count" type="u"><default>0</default></key>
  </schema>
  <schema id="org.example.Tree" path="/org/example/Tree/">
    <key name="top" type="b"><default>false</default></key>
    <child name="view" schema="org.example.Tree.view"/>
  </schema>
  <schema id="org.example.Tree.view" path="/org/example/Tree/view/">
    <key name="wrap" type="b"><default>false</default></key>
  </schema>
</schemalist>
)";

// The extra lines must each end with a newline of their own, as nothing is added after them.
QByteArray entry(const QString& name, const QByteArray& exec, const QByteArray& extra = {}) {
    return "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=" + exec + "\n" + extra;
}

// Creates missing parent folders, so the callers can name paths in folders that do not exist yet,
// and replaces a file that is already there.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
}

} // namespace

// The catalogue's desktop applications, as `quillory list --json` shows them, on generated desktop entries,
// schemas and KConfig files, then on the real Debian packages.
class DesktopApplicationsTest final : public QObject {
    Q_OBJECT

    std::unique_ptr<DconfSession> m_session;
    // Filled once by initTestCase. Tests that add files to the session later do not change it.
    QJsonArray m_list;
    QByteArray m_log;

    // Gives the first match, or an empty object if there is none, which the callers test with
    // isEmpty. It does not show whether an identifier is listed twice; listed counts that itself.
    QJsonObject find(const QString& identifier) const {
        for (const QJsonValue& value : m_list)
            if (value[u"bundleIdentifier"_s].toString() == identifier)
                return value.toObject();
        return {};
    }

    // Returns an empty array when the program takes over two minutes, fails or prints no JSON
    // array, so callers check for that before they rely on something being absent. After a timeout
    // or a non-zero exit the log keeps its former content.
    QJsonArray list(const DconfSession& session, QByteArray* log, const QStringList& extraEnvironment = {}) {
        QProcess process;
        QProcessEnvironment environment = session.environment();
        // Splits at the first equals sign only: LANG=de_DE.UTF-8 gives LANG and de_DE.UTF-8, and a
        // further equals sign would stay in the value.
        for (const QString& assignment : extraEnvironment)
            environment.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
        process.setProcessEnvironment(environment);
        // Gives the program an empty input, so it cannot wait for something typed at the terminal.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(qEnvironmentVariable("QUILLORY_BINARY"), {u"list"_s, u"--json"_s});
        if (!process.waitForFinished(120000) || process.exitCode() != 0)
            return {};
        const QByteArray output = process.readAllStandardOutput();
        // Log lines come first, then the document.
        const qsizetype start = output.indexOf("\n[");
        // If the output is "note\n[1]", the newline is at 4 and the document starts at 5. With no
        // such newline indexOf gives -1, so the whole output counts as the document and fails to
        // parse, which ends in an empty array.
        const QByteArray document = output.startsWith('[') ? output : output.mid(start + 1);
        *log = output.left(output.size() - document.size()) + process.readAllStandardError();
        return QJsonDocument::fromJson(document).array();
    }

private Q_SLOTS:
    void initTestCase() {
        m_session = std::make_unique<DconfSession>();
        QString error;
        QVERIFY2(m_session->start(&error), qPrintable(error));
        QVERIFY2(m_session->addSchema(u"org.example"_s, notesSchema, &error), qPrintable(error));
        DconfSession& s = *m_session;
        int status = -1;
        // A desktop application with a schema is expected in the list only if some key has a value
        // of its own, so a default alone would not do here.
        s.run(u"gsettings"_s, {u"set"_s, u"org.example.notes"_s, u"font-size"_s, u"14"_s}, &status);
        QCOMPARE(status, 0);
        // The parent's own key stays unset, so the Tree entry can be listed only if the child
        // schemas are searched too.
        s.run(u"gsettings"_s, {u"set"_s, u"org.example.Tree.view"_s, u"wrap"_s, u"true"_s}, &status);
        QCOMPARE(status, 0);

        // Every name gets fixture added, so the program is kalcfixture and its settings file
        // kalcfixturerc, names that no installed program is likely to have. Entries found through
        // a schema use the program true instead.
        for (const QString& name : {u"kalc"_s, u"hidden"_s, u"nodisplay"_s, u"tryexec"_s, u"link"_s,
                                    u"shadowed"_s, u"first"_s, u"nested"_s, u"huge"_s, u"damaged"_s,
                                    u"planted"_s, u"bigrc"_s, u"otherrc"_s, u"bundled"_s, u"flat"_s})
            s.addProgram(name + u"fixture"_s);
        // The three folders in the order in which the list is expected to search them: the user's
        // own, then the two system folders. The cases of repeated ids below rest on this order.
        const QString home = s.dataHome() + u"/applications/"_s;
        const QString system = s.systemData(0) + u"/applications/"_s;
        const QString later = s.systemData(1) + u"/applications/"_s;
        // The schema's id differs from the desktop id in letter case only.
        writeFile(system + u"org.example.Notes.desktop"_s,
                  entry(u"Notes"_s, "true", "Name[de]=Notizen\nIcon=org.example.Notes\n"));
        // The newest release, 2.1, stands between two older ones, so neither taking the first nor
        // taking the last of them gives the right version.
        writeFile(
            s.systemData(0) + u"/metainfo/org.example.Notes.metainfo.xml"_s,
            "<component type=\"desktop-application\"><id>org.example.Notes</id><releases>"
            "<release version=\"1.0\" date=\"2020-01-01\"/><release version=\"2.1\" date=\"2023-05-01\"/>"
            "<release version=\"2.0\" date=\"2022-01-01\"/></releases></component>");
        writeFile(system + u"org.example.Unset.desktop"_s, entry(u"Unset"_s, "true"));
        writeFile(system + u"org.example.Tree.desktop"_s, entry(u"Tree"_s, "true"));
        // KConfig applications: ~/.config/<program>rc.
        writeFile(s.config() + u"/kalcfixturerc"_s, "[General]\nShowHistory=true\n");
        // The %U is a field code for the files to open. It must not become part of the program's
        // name, or kalcfixturerc would not be found.
        writeFile(system + u"org.example.Kalc.desktop"_s, entry(u"Kalc"_s, "kalcfixture %U"));
        // The entries meant to be left out get settings too. Their absence from the list can then
        // only come from the entry itself, not from there being nothing to show.
        for (const QString& name : {u"hidden"_s, u"nodisplay"_s, u"tryexec"_s, u"link"_s, u"shadowed"_s,
                                    u"first"_s, u"nested"_s, u"huge"_s, u"damaged"_s, u"planted"_s})
            writeFile(s.config() + u'/' + name + u"fixturerc"_s, "[General]\nA=1\n");
        writeFile(system + u"org.example.Hidden.desktop"_s,
                  entry(u"Hidden"_s, "hiddenfixture", "Hidden=true\n"));
        writeFile(system + u"org.example.NoDisplay.desktop"_s,
                  entry(u"NoDisplay"_s, "nodisplayfixture", "NoDisplay=true\n"));
        // The program in Exec does exist; only the one in TryExec does not, so this tests that
        // TryExec is looked at.
        writeFile(system + u"org.example.TryExec.desktop"_s,
                  entry(u"TryExec"_s, "tryexecfixture", "TryExec=/nonexistent/tryexecfixture\n"));
        writeFile(system + u"org.example.Link.desktop"_s,
                  "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.org/\nExec=linkfixture\n");
        // The first entry with an id wins, also when it is itself left out.
        writeFile(home + u"org.example.Shadowed.desktop"_s,
                  entry(u"Shadowed"_s, "shadowedfixture", "NoDisplay=true\n"));
        // Would be listed if it stood alone. The entry with the same id in the user's folder comes
        // first, and its NoDisplay must hide this one as well.
        writeFile(system + u"org.example.Shadowed.desktop"_s, entry(u"Shadowed"_s, "shadowedfixture"));
        // Both entries run the same program and so share their settings file. The name is what
        // tells which of them was taken.
        writeFile(system + u"org.example.First.desktop"_s, entry(u"First of System"_s, "firstfixture"));
        writeFile(later + u"org.example.First.desktop"_s, entry(u"First of Later"_s, "firstfixture"));
        // Flatpak's exported entries, though XDG_DATA_DIRS does not name them.
        writeFile(s.dataHome() + u"/flatpak/exports/share/applications/org.example.Flat.desktop"_s,
                  entry(u"Flat"_s, "flatfixture"));
        writeFile(s.config() + u"/flatfixturerc"_s, "[General]\nA=1\n");
        // A subfolder's entries have ids with a dash.
        writeFile(system + u"sub/org.example.Nested.desktop"_s, entry(u"Nested"_s, "nestedfixture"));
        // Bad input: left out, with a line in the log.
        writeFile(system + u"org.example.Huge.desktop"_s,
                  entry(u"Huge"_s, "hugefixture", "Comment=" + QByteArray(2 << 20, 'x') + "\n"));
        // Starts with bytes that cannot occur in UTF-8 and has a group header without its closing
        // bracket.
        writeFile(system + u"org.example.Damaged.desktop"_s, "\xff\xfe[Desktop Entry\nName=\x01\x02");
        // The target does not end in .desktop, so it is no entry itself and the application can
        // appear only through the link.
        writeFile(later + u"org.example.Planted.real"_s, entry(u"Planted"_s, "plantedfixture"));
        QVERIFY(
            QFile::link(later + u"org.example.Planted.real"_s, system + u"org.example.Planted.desktop"_s));
        // lchown changes the owner of the link itself, where chown would follow it to the target.
        // The target stays with the user running the test, so a refusal must come from looking at
        // the link.
        QCOMPARE(::lchown(QFile::encodeName(system + u"org.example.Planted.desktop"_s).constData(), otherUser,
                          otherUser),
                 0);
        writeFile(system + u"org.example.BigRc.desktop"_s, entry(u"BigRc"_s, "bigrcfixture"));
        // 5 << 20 is 5,242,880 bytes of a single comment line, put after a proper group header.
        // The oversized desktop entry above has 2 << 20, or 2,097,152 bytes, in its Comment.
        writeFile(s.config() + u"/bigrcfixturerc"_s, "[General]\n" + QByteArray(5 << 20, '#'));
        writeFile(system + u"org.example.OtherRc.desktop"_s, entry(u"OtherRc"_s, "otherrcfixture"));
        writeFile(s.config() + u"/otherrcfixturerc"_s, "[General]\nA=1\n");
        // Unlike the link above this is a regular file, whose owner is changed directly; its
        // content is as good as that of the listed applications.
        QCOMPARE(
            ::chown(QFile::encodeName(s.config() + u"/otherrcfixturerc"_s).constData(), otherUser, otherUser),
            0);
        // A bundle with a desktop application's identifier comes first and hides it.
        writeFile(s.home() + u"/Applications/Bundled.app/Contents/Info.plist"_s,
                  PropertyListWriter::write(BundleFixture::infoPlist(u"org.example.Bundled"_s, u"Bundled"_s),
                                            PropertyListFormat::xml));
        writeFile(s.home() + u"/Library/Preferences/org.example.Bundled.plist"_s,
                  PropertyListWriter::write(BundleFixture::preferences(), PropertyListFormat::xml));
        // Bundle and desktop entry each have settings, so either could be listed alone. The names
        // differ, Bundled and Bundled Entry, which shows which one was taken.
        writeFile(system + u"org.example.Bundled.desktop"_s, entry(u"Bundled Entry"_s, "bundledfixture"));
        writeFile(s.config() + u"/bundledfixturerc"_s, "[General]\nA=1\n");

        // One run serves all the tests that read m_list and m_log. The German locale is there for
        // the Notes entry, whose Name[de] must be used instead of its Name.
        m_list = list(s, &m_log, {u"LANGUAGE=de"_s, u"LANG=de_DE.UTF-8"_s});
        QVERIFY2(!m_list.isEmpty(), m_log.constData());
    }

    void listed_data() {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        // For GSettings this is the dconf path of the schema, for the other kinds the path of a
        // file. The session's folders are used here, which works because Qt Test calls data
        // functions after initTestCase.
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("fileName");
        QTest::addRow("GSettings, schema id in another case, localised name")
            << u"org.example.Notes"_s << u"Notizen"_s << u"GSettings"_s << u"dconf:/org/example/notes/"_s
            << u"org.example.Notes.gsettings"_s;
        // The location is the parent's path, although the key that was set lies below it in view/.
        QTest::addRow("GSettings, the key set in a child")
            << u"org.example.Tree"_s << u"Tree"_s << u"GSettings"_s << u"dconf:/org/example/Tree/"_s
            << u"org.example.Tree.gsettings"_s;
        QTest::addRow("KConfig") << u"org.example.Kalc"_s << u"Kalc"_s << u"KConfig"_s
                                 << m_session->config() + u"/kalcfixturerc"_s << u"kalcfixturerc"_s;
        QTest::addRow("first id wins") << u"org.example.First"_s << u"First of System"_s << u"KConfig"_s
                                       << m_session->config() + u"/firstfixturerc"_s << u"firstfixturerc"_s;
        QTest::addRow("subfolder id") << u"sub-org.example.Nested"_s << u"Nested"_s << u"KConfig"_s
                                      << m_session->config() + u"/nestedfixturerc"_s << u"nestedfixturerc"_s;
        QTest::addRow("Flatpak's exported entries")
            << u"org.example.Flat"_s << u"Flat"_s << u"KConfig"_s << m_session->config() + u"/flatfixturerc"_s
            << u"flatfixturerc"_s;
        QTest::addRow("a bundle comes first")
            << u"org.example.Bundled"_s << u"Bundled"_s << u"Library/Preferences"_s
            << m_session->home() + u"/Library/Preferences/org.example.Bundled.plist"_s
            << u"org.example.Bundled.plist"_s;
    }
    void listed() {
        QFETCH(QString, identifier);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, location);
        QFETCH(QString, fileName);
        const QJsonObject application = find(identifier);
        QVERIFY2(!application.isEmpty(), m_log.constData());
        QCOMPARE(application[u"bundleName"_s].toString(), name);
        const QJsonObject preferences = application[u"preferences"_s].toObject();
        QCOMPARE(preferences[u"kind"_s].toString(), kind);
        QCOMPARE(preferences[u"url"_s].toString(), location);
        QCOMPARE(preferences[u"fileName"_s].toString(), fileName);
        // find stops at the first match, so a second entry with the same identifier would go
        // unnoticed without this count.
        int count = 0;
        for (const QJsonValue& value : m_list)
            count += value[u"bundleIdentifier"_s].toString() == identifier ? 1 : 0;
        QCOMPARE(count, 1);
    }

    void versionIsTheNewestRelease() {
        QCOMPARE(find(u"org.example.Notes"_s)[u"versionString"_s].toString(), u"2.1"_s);
        // Kalc has no metainfo file, and its version must then be empty instead of made up.
        QCOMPARE(find(u"org.example.Kalc"_s)[u"versionString"_s].toString(), QString());
        QCOMPARE(find(u"org.example.Notes"_s)[u"url"_s].toString(),
                 m_session->systemData(0) + u"/applications/org.example.Notes.desktop"_s);
    }

    void leftOut_data() {
        QTest::addColumn<QString>("identifier");
        // Text the log has to contain. It is empty for entries that are left out by the ordinary
        // rules, where the log is not checked; bad input has to be named with its reason.
        QTest::addColumn<QString>("logged");
        QTest::addRow("schema without a key set") << u"org.example.Unset"_s << QString();
        QTest::addRow("Hidden") << u"org.example.Hidden"_s << QString();
        QTest::addRow("NoDisplay") << u"org.example.NoDisplay"_s << QString();
        QTest::addRow("TryExec fails") << u"org.example.TryExec"_s << QString();
        QTest::addRow("Type=Link") << u"org.example.Link"_s << QString();
        QTest::addRow("shadowed by a NoDisplay entry") << u"org.example.Shadowed"_s << QString();
        QTest::addRow("huge entry") << u"org.example.Huge"_s
                                    << u"org.example.Huge.desktop: it is bigger than"_s;
        QTest::addRow("damaged entry") << u"org.example.Damaged"_s << u"org.example.Damaged.desktop: "_s;
        QTest::addRow("link of another user")
            << u"org.example.Planted"_s
            << u"org.example.Planted.desktop: it is a link placed by another user"_s;
        QTest::addRow("huge KConfig file")
            << u"org.example.BigRc"_s << u"bigrcfixturerc: it is bigger than"_s;
        QTest::addRow("KConfig file of another user")
            << u"org.example.OtherRc"_s << u"otherrcfixturerc: it belongs to another user"_s;
    }
    void leftOut() {
        QFETCH(QString, identifier);
        QFETCH(QString, logged);
        QVERIFY2(find(identifier).isEmpty(), qPrintable(identifier));
        // The log is the one from the run in initTestCase, so this does not start the program
        // again.
        if (!logged.isEmpty())
            QVERIFY2(QString::fromUtf8(m_log).contains(logged), m_log.constData());
    }

    // A damaged compiled schema file is refused with the reason, and its applications are left out; the
    // schemas of the other folders still count.
    void aDamagedCompiledSchemaIsRefused_data() {
        QTest::addColumn<QString>("damage");
        QTest::addRow("not a schema file") << u"garbage"_s;
        QTest::addRow("cut in half") << u"truncated"_s;
        QTest::addRow("empty") << u"empty"_s;
    }
    // Works in a session of its own, since the damage would otherwise reach the applications the
    // other tests look for.
    void aDamagedCompiledSchemaIsRefused() {
        QFETCH(QString, damage);
        DconfSession s;
        QString error;
        QVERIFY2(s.start(&error), qPrintable(error));
        QVERIFY2(s.addSchema(u"org.example"_s, notesSchema, &error), qPrintable(error));
        // A second schema folder with its own compiled file. The session's first folder is the one
        // damaged below, so Other depends on a file that stays whole.
        const QString others = s.systemData(0) + u"/glib-2.0/schemas"_s;
        writeFile(others + u"/org.example.Other.gschema.xml"_s,
                  "<schemalist><schema id=\"org.example.Other\" path=\"/org/example/Other/\">"
                  "<key name=\"size\" type=\"i\"><default>1</default></key></schema></schemalist>");
        QProcess compiler;
        compiler.start(u"glib-compile-schemas"_s, {u"--strict"_s, others});
        QVERIFY(compiler.waitForFinished(30000) && compiler.exitCode() == 0);
        int status = -1;
        // dconf writes by path and consults no schema, so one loop serves both folders. A plain 14
        // is read as a 32-bit integer, which is the type i that both keys have.
        for (const QString& key : {u"/org/example/notes/font-size"_s, u"/org/example/Other/size"_s}) {
            s.run(u"dconf"_s, {u"write"_s, key, u"14"_s}, &status);
            QCOMPARE(status, 0);
        }
        const QString applications = s.systemData(0) + u"/applications/"_s;
        writeFile(applications + u"org.example.Notes.desktop"_s, entry(u"Notes"_s, "true"));
        writeFile(applications + u"org.example.Other.desktop"_s, entry(u"Other"_s, "true"));

        const QString compiled = s.schemas() + u"/gschemas.compiled"_s;
        QFile file(compiled);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray valid = file.readAll();
        // Makes sure there was a compiled file worth damaging. Half of a nearly empty one would
        // hardly differ from the empty case.
        QVERIFY(valid.size() > 64);
        // Also moves the position, which readAll left at the end, back to the start, so the writes
        // below begin at byte 0. The empty case needs nothing more than this.
        QVERIFY(file.resize(0));
        if (damage == u"garbage"_s)
            file.write(QByteArray(valid.size(), '\x5a'));
        else if (damage == u"truncated"_s)
            file.write(valid.left(valid.size() / 2));
        file.close();

        QByteArray log;
        const QJsonArray listed = list(s, &log);
        // A failed run gives an empty list too, and the check that Notes is missing would then
        // pass for the wrong reason.
        QVERIFY2(!listed.isEmpty(), log.constData());
        QStringList identifiers;
        for (const QJsonValue& value : listed)
            identifiers.append(value[u"bundleIdentifier"_s].toString());
        QVERIFY2(!identifiers.contains(u"org.example.Notes"_s), log.constData());
        // Shows that the refusal stops at the damaged folder.
        QVERIFY2(identifiers.contains(u"org.example.Other"_s), log.constData());
        QVERIFY2(QString::fromUtf8(log).contains(u"Refused the schemas "_s + compiled + u": "_s),
                 log.constData());
    }

    // Checks the form meant for reading, on the same session as m_list. The patterns allow any
    // number of spaces between columns, so the widths may change, and expect the home folder to be
    // shortened to a tilde.
    void tableShowsTheKind() {
        const QByteArray table = m_session->run(qEnvironmentVariable("QUILLORY_BINARY"), {u"list"_s});
        const QString text = QString::fromUtf8(table);
        QVERIFY2(text.contains(QRegularExpression(
                     u"\\borg\\.example\\.Notes +dconf:/org/example/notes/ +gsettings +no"_s)),
                 table.constData());
        QVERIFY2(text.contains(
                     QRegularExpression(u"\\borg\\.example\\.Bundled +~/Library/Preferences +plist +no"_s)),
                 table.constData());
        QVERIFY2(text.contains(QRegularExpression(u"\\borg\\.example\\.Kalc +~/\\.config +kconfig +no"_s)),
                 table.constData());
    }

    // The icon the entry names, from the icon theme of the data folders, drawn large from its scalable
    // picture; one that only another theme keeps among its legacy icons, as Adwaita keeps kcalc's
    // accessories-calculator, in its biggest bitmap; an icon no theme has gives the generic application icon.
    void iconFromTheTheme() {
        // Added after initTestCase has made its list, so the new entries below do not affect the
        // tests that read m_list.
        const QString data = m_session->systemData(0);
        writeFile(data + u"/icons/hicolor/scalable/apps/org.example.Notes.svg"_s,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                  "<rect width=\"16\" height=\"16\" fill=\"#ff0000\"/></svg>");
        // The two sizes have different colours, green for 24 and blue for 48, so the colour of one
        // pixel shows which file was used.
        for (const int size : {24, 48}) {
            QImage bitmap(size, size, QImage::Format_ARGB32);
            bitmap.fill(size == 48 ? Qt::blue : Qt::green);
            QDir().mkpath(data + u"/icons/Adwaita/%1x%1/legacy"_s.arg(size));
            QVERIFY(bitmap.save(data + u"/icons/Adwaita/%1x%1/legacy/org.example.Legacy.png"_s.arg(size)));
        }
        writeFile(data + u"/applications/org.example.Legacy.desktop"_s,
                  entry(u"Legacy"_s, "true", "Icon=org.example.Legacy\n"));
        writeFile(data + u"/applications/org.example.NoIcon.desktop"_s,
                  entry(u"NoIcon"_s, "true", "Icon=org.example.Nowhere\n"));
        // The workspace is created and used while the variable names this one folder. The old
        // value is put back before the checks, since a failing check returns at once and would
        // leave later tests with the changed variable.
        const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", QFile::encodeName(data));
        const LinuxWorkspace workspace;
        const QImage icon = workspace.iconForFile(data + u"/applications/org.example.Notes.desktop"_s);
        const QImage legacy = workspace.iconForFile(data + u"/applications/org.example.Legacy.desktop"_s);
        const QImage generic = workspace.iconForFile(data + u"/applications/org.example.NoIcon.desktop"_s);
        qputenv("XDG_DATA_DIRS", oldDirs);
        // The picture says 16 by 16 but can be drawn at any size, so the icon must come out at 512
        // and not be a small one. The pixel in the middle must then have the rectangle's red.
        QCOMPARE(icon.size(), QSize(512, 512));
        QCOMPARE(QColor(icon.pixel(256, 256)), QColor(Qt::red));
        // A bitmap keeps its own size instead of being blown up to 512.
        QCOMPARE(legacy.size(), QSize(48, 48));
        QCOMPARE(QColor(legacy.pixel(24, 24)), QColor(Qt::blue));
        QCOMPARE(generic, QImage(u":/icons/GenericApplication.png"_s));
    }

    // The real packages: gnome-text-editor, gnome-calculator, mousepad (a tree of child schemas) and kcalc.
    void realPackages() {
        // Checked first, so that a missing package fails with a hint on what to install and not
        // with a puzzling gap in the list.
        for (const QString& entry : {u"org.gnome.TextEditor"_s, u"org.gnome.Calculator"_s,
                                     u"org.xfce.mousepad"_s, u"org.kde.kcalc"_s})
            QVERIFY2(QFile::exists(u"/usr/share/applications/"_s + entry + u".desktop"_s),
                     qPrintable(entry + u" is not installed: install scripts/debian-packages.txt"_s));
        DconfSession session;
        // Called before start, so that the session is set up with the installed packages' schemas
        // and entries instead of generated ones.
        session.useSystemData();
        QString error;
        QVERIFY2(session.start(&error), qPrintable(error));
        int status = -1;
        // Each set holds schema, key and value. The calculator's schema id is in lower case while
        // its desktop id is not, and mousepad's key lies two levels below the schema that the
        // application is listed under.
        for (const QStringList& set :
             {QStringList{u"org.gnome.TextEditor"_s, u"show-line-numbers"_s, u"true"_s},
              QStringList{u"org.gnome.calculator"_s, u"accuracy"_s, u"5"_s},
              QStringList{u"org.xfce.mousepad.preferences.view"_s, u"show-line-numbers"_s, u"true"_s}}) {
            session.run(u"gsettings"_s, QStringList{u"set"_s} + set, &status);
            QCOMPARE(status, 0);
        }
        // kcalc has no schema here; it is found through the rc file named after its program.
        writeFile(session.config() + u"/kcalcrc"_s, "[General]\nShowHistory=true\n");
        QByteArray log;
        const QJsonArray applications = list(session, &log, {u"LANGUAGE=C"_s});
        // Does for this list what find does for m_list, with an empty object when there is no
        // match.
        const auto of = [&](const QString& identifier) {
            for (const QJsonValue& value : applications)
                if (value[u"bundleIdentifier"_s].toString() == identifier)
                    return value.toObject();
            return QJsonObject();
        };
        // The names are the untranslated ones, which is why the list above runs with LANGUAGE=C.
        // Mousepad's location is the top of its tree, though the key was set further down.
        const struct {
            QString identifier, name, location;
        } expected[] = {
            {u"org.gnome.TextEditor"_s, u"Text Editor"_s, u"dconf:/org/gnome/TextEditor/"_s},
            {u"org.gnome.Calculator"_s, u"Calculator"_s, u"dconf:/org/gnome/calculator/"_s},
            {u"org.xfce.mousepad"_s, u"Mousepad"_s, u"dconf:/org/xfce/mousepad/"_s},
            {u"org.kde.kcalc"_s, u"KCalc"_s, session.config() + u"/kcalcrc"_s},
        };
        for (const auto& [identifier, name, location] : expected) {
            const QJsonObject application = of(identifier);
            QVERIFY2(!application.isEmpty(),
                     qPrintable(identifier + u" missing; "_s + QString::fromUtf8(log)));
            QCOMPARE(application[u"bundleName"_s].toString(), name);
            QCOMPARE(application[u"preferences"_s][u"url"_s].toString(), location);
            // Which version it is depends on the installed package, so here it only has to be
            // there.
            QVERIFY2(!application[u"versionString"_s].toString().isEmpty(), qPrintable(identifier));
        }
        // gnome-calculator lists two releases of one day: the first of them is the newest.
        QCOMPARE(of(u"org.gnome.Calculator"_s)[u"versionString"_s].toString(), u"43.0.1"_s);
        // No key of gnome-text-editor set: it is not listed.
        session.run(u"dconf"_s, {u"reset"_s, u"-f"_s, u"/org/gnome/TextEditor/"_s}, &status);
        QCOMPARE(status, 0);
        // Were the list empty because the run failed, the loop after it would have nothing to look
        // at and would pass. The other applications keep their settings, so something must be
        // listed.
        QVERIFY(!list(session, &log, {}).isEmpty());
        for (const QJsonValue& value : list(session, &log, {}))
            QVERIFY(value[u"bundleIdentifier"_s].toString() != u"org.gnome.TextEditor"_s);
    }
};

// Needs no display: the test runs with a QCoreApplication, and the images it draws and compares
// are QImages, which live in memory.
QTEST_GUILESS_MAIN(DesktopApplicationsTest)
#include "tst_DesktopApplications.moc"
