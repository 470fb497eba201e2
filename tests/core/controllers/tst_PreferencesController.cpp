/*
 * Builds small Library trees on disk and checks which preference file a PreferencesController
 * picks for an application, and which key equivalents it reports. A data row spells out its files
 * as short text, which writeFixture turns into property lists, junk or links inside a fresh
 * temporary tree. The test slot then describes one application, asks a controller rooted at that
 * tree for its preferences, and hands the result to verify. The files have to be written before
 * the controller is asked. Expected results are text too, so success, both kinds of failure and
 * the keys fit in one column.
 */
#include "core/controllers/PreferencesController.h"
#include "support/BundleFixture.h"
#include "support/TemporaryTree.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;
using quillory::test::BundleFixture;
using quillory::test::TemporaryTree;

namespace {

// Fixture files under the Library folder, written as "relative path=content" where content is
// prefs | keys:Title=Key,... | bad-keys | array | garbage | link:relative-target
void writeFixture(const TemporaryTree& tree, const QStringList& files) {
    // Entries are written in list order. A link may name a target that was never written, which is
    // how a dangling link is made.
    for (const QString& file : files) {
        const QString path = u"Library/"_s + file.section(u'=', 0, 0);
        // Takes everything after the first equals sign, so content may contain more of them.
        const QString content = file.section(u'=', 1);
        // The one content written as a binary property list; the forms with keys are written as
        // XML. It carries no key equivalents, so rows using it expect "-" unless another domain
        // supplies some.
        if (content == u"prefs"_s) {
            tree.writeBinaryPlist(path, BundleFixture::preferences());
        } else if (content.startsWith(u"keys:"_s)) {
            PlistValue::Dictionary keys;
            // Pairs are separated by commas and split at the first tilde: "keys:A~a,B~b" loses its
            // five-character prefix and gives A the key a and B the key b.
            for (const QString& pair : content.mid(5).split(u','))
                keys[pair.section(u'~', 0, 0)] = pair.section(u'~', 1);
            tree.writeXmlPlist(path, BundleFixture::preferences(keys));
        } else if (content == u"bad-keys"_s) {
            // One valid string beside an integer, to show whether a single bad value spoils the
            // valid one.
            tree.writeXmlPlist(path, BundleFixture::preferences(
                                         {{u"Copy"_s, u"@c"_s}, {u"Paste"_s, PlistValue::fromInteger(7)}}));
        } else if (content == u"array"_s) {
            // A well-formed property list whose root is not a dictionary, so it parses as a list
            // but cannot hold preferences.
            tree.writeFile(path, "<plist version=\"1.0\"><array><string>x</string></array></plist>");
        } else if (content == u"garbage"_s) {
            tree.writeFile(path, "\x00\x01garbage");
        } else if (content.startsWith(u"link:"_s)) {
            // The target is given relative to Library, like the path of the link itself, and
            // expanded to a path inside the tree.
            tree.makeSymlink(path, tree.path(u"Library/"_s + content.mid(5)));
        } else {
            // Aborts the run, so a misspelt content in a row cannot pass as a missing file.
            qFatal("unknown fixture content");
        }
    }
}

const QString id = u"com.example.App"_s;
// The container belongs to `id` even when the file inside it is named after a separate domain.
const QString containerPrefs = u"Containers/com.example.App/Data/Library/Preferences/"_s;

} // namespace

// Qt Test runs the private slots and feeds each test the rows of the slot with the same name plus
// "_data". A test fetches its columns by name, so the names in both slots must agree.
class tst_PreferencesController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Together the rows fix the search order: the container is tried before the Library folder,
    // and in the container the domain's file comes before the identifier's. Key equivalents of a
    // container result come from the file found, while those of a Library result come from the
    // identifier's suite.
    void locate_data() {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("domain"); // empty: none
        QTest::addColumn<QStringList>("files");
        // "kind|path below Library|key equivalents" or "error:find" / "error:parse"
        QTest::addColumn<QString>("expected");

        const QString lib = u"Preferences/"_s;
        QTest::addRow("container wins over library")
            << id << QString()
            << QStringList{lib + id + u".plist=keys:A~a"_s, containerPrefs + id + u".plist=keys:C~c"_s}
            << u"Container/Preferences|"_s + containerPrefs + id + u".plist|C~c"_s;
        // Both candidates sit in the same container, so only the file name decides. The
        // identifier's file has no keys, which makes D~d proof of the file that was read.
        QTest::addRow("domain container wins over identifier container")
            << id << u"shared"_s
            << QStringList{containerPrefs + id + u".plist=prefs"_s,
                           containerPrefs + u"shared.plist=keys:D~d"_s}
            << u"Container/Preferences|"_s + containerPrefs + u"shared.plist|D~d"_s;
        // The place outranks the name: a container file named after the identifier beats a Library
        // file named after the domain.
        QTest::addRow("identifier container wins over domain library")
            << id << u"shared"_s
            << QStringList{lib + u"shared.plist=prefs"_s, containerPrefs + id + u".plist=prefs"_s}
            << u"Container/Preferences|"_s + containerPrefs + id + u".plist|-"_s;
        // The library kind reads the domain named after the identifier: its own file (absent here) over
        // the global domain, never the domain file that was found.
        QTest::addRow("domain library file, keys from the identifier's suite")
            << id << u"shared"_s
            << QStringList{lib + u"shared.plist=keys:S~s"_s, lib + u".GlobalPreferences.plist=keys:G~g"_s}
            << u"Library/Preferences|Preferences/shared.plist|G~g"_s;
        QTest::addRow("domain without a file falls back to the identifier")
            << id << u"shared"_s << QStringList{lib + id + u".plist=keys:A~a,B~b"_s}
            << u"Library/Preferences|Preferences/"_s + id + u".plist|A~a,B~b"_s;
        // The two sets are not merged. A merge would report G~g as well as A~a.
        QTest::addRow("application entry wins over the global one, whole")
            << id << QString()
            << QStringList{lib + id + u".plist=keys:A~a"_s, lib + u".GlobalPreferences.plist=keys:G~g"_s}
            << u"Library/Preferences|Preferences/"_s + id + u".plist|A~a"_s;
        // Both the URL and the file name are those of the target, so Real.plist is expected and
        // not the name of the link.
        QTest::addRow("link resolved to its target")
            << id << QString()
            << QStringList{u"Elsewhere/Real.plist=keys:A~a"_s,
                           lib + id + u".plist=link:Elsewhere/Real.plist"_s}
            << u"Library/Preferences|Elsewhere/Real.plist|A~a"_s;
        // The kind tells where the file was found, not where its link leads, so it stays with the
        // container although the target lies outside it.
        QTest::addRow("link in a container resolved")
            << id << QString()
            << QStringList{u"Elsewhere/Real.plist=prefs"_s,
                           containerPrefs + id + u".plist=link:Elsewhere/Real.plist"_s}
            << u"Container/Preferences|Elsewhere/Real.plist|-"_s;
        // The link exists but its target does not. That has to count as not found, not as a file
        // that failed to parse.
        QTest::addRow("dangling link is no file")
            << id << QString() << QStringList{lib + id + u".plist=link:Elsewhere/Gone.plist"_s}
            << u"error:find"_s;
        QTest::addRow("no file anywhere") << id << u"shared"_s << QStringList{} << u"error:find"_s;
        // The search stops at the first file that exists. A broken container file is reported as
        // an error even though a good Library file is waiting.
        QTest::addRow("container root is an array")
            << id << QString()
            << QStringList{containerPrefs + id + u".plist=array"_s, lib + id + u".plist=prefs"_s}
            << u"error:parse"_s;
        QTest::addRow("unreadable container file")
            << id << QString() << QStringList{containerPrefs + id + u".plist=garbage"_s} << u"error:parse"_s;
        // Unlike in a container, the content of a Library file does not decide success: the file
        // is located and returned, just without keys.
        QTest::addRow("unreadable library file is not read")
            << id << QString() << QStringList{lib + id + u".plist=garbage"_s}
            << u"Library/Preferences|Preferences/"_s + id + u".plist|-"_s;
        // Copy is a valid string and Paste is the integer 7. The result has no keys at all, rather
        // than Copy alone.
        QTest::addRow("a non-string key equivalent drops them all")
            << id << QString() << QStringList{lib + id + u".plist=bad-keys"_s}
            << u"Library/Preferences|Preferences/"_s + id + u".plist|-"_s;
        // The file is there, so the failure is a parse error and not a find error: this domain
        // name is refused when its keys are to be read.
        QTest::addRow("global domain cannot be opened as a suite")
            << u"NSGlobalDomain"_s << QString() << QStringList{lib + u"NSGlobalDomain.plist=prefs"_s}
            << u"error:parse"_s;
        QTest::addRow("own domain cannot be opened as a suite")
            << u"com.quillory.Quillory"_s << QString()
            << QStringList{lib + u"com.quillory.Quillory.plist=prefs"_s} << u"error:parse"_s;
        // Joined naively, Library/Preferences/../Escape.plist is Library/Escape.plist, which this
        // row creates. The lookup must fail although that file exists.
        QTest::addRow("identifier that climbs out of the folder")
            << u"../Escape"_s << QString() << QStringList{u"Escape.plist=prefs"_s} << u"error:find"_s;
        // A bad domain is skipped rather than fatal, so the search goes on to the identifier's own
        // file.
        QTest::addRow("domain that climbs out is ignored")
            << id << u"../Escape"_s << QStringList{u"Escape.plist=prefs"_s, lib + id + u".plist=prefs"_s}
            << u"Library/Preferences|Preferences/"_s + id + u".plist|-"_s;
    }
    void locate() {
        QFETCH(QString, identifier);
        QFETCH(QString, domain);
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        const TemporaryTree tree;
        // Created even when a row puts nothing in it. Without the folder a path such as
        // Preferences/../Escape.plist would not resolve, and the climbing rows would pass for the
        // wrong reason.
        tree.makeDirectory(u"Library/Preferences"_s);
        writeFixture(tree, files);
        // An empty column means that no domain was declared, which is passed as nullopt and not as
        // an empty name.
        const ApplicationPropertyList list(u"1"_s, identifier, u"App"_s,
                                           domain.isEmpty() ? std::nullopt : std::optional(domain),
                                           u"/Applications/App.app/Contents/Info.plist"_s, u"1"_s);
        verify(PreferencesController(tree.path(u"Library"_s)).preferences(list), expected, tree);
    }

    // A GNUstep application's file is <defaults folder>/<domain>.plist, its domain the process name; here the
    // defaults folder is Library/GNUstep/Defaults.
    void gnustep_data() {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<bool>("hasDefaultsFolder");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("expected");

        const QString defaults = u"GNUstep/Defaults/"_s;
        const QString eden = u"gnustep:EdenMath"_s;
        QTest::addRow("the domain's file, its keys over NSGlobalDomain's")
            << eden << u"EdenMath"_s << true
            << QStringList{defaults + u"EdenMath.plist=keys:A~a"_s,
                           defaults + u"NSGlobalDomain.plist=keys:G~g"_s}
            << u"Library/Preferences|GNUstep/Defaults/EdenMath.plist|A~a"_s;
        // The domain's file is still the one returned; the global file contributes its keys and
        // nothing else.
        QTest::addRow("NSGlobalDomain's keys when the domain has none")
            << eden << u"EdenMath"_s << true
            << QStringList{defaults + u"EdenMath.plist=prefs"_s,
                           defaults + u"NSGlobalDomain.plist=keys:G~g"_s}
            << u"Library/Preferences|GNUstep/Defaults/EdenMath.plist|G~g"_s;
        // Files named after the identifier exist in both folders, yet neither may be taken because
        // the domain is Eden.
        QTest::addRow("named after the domain, not a declared identifier")
            << u"org.example.Eden"_s << u"Eden"_s << true
            << QStringList{defaults + u"org.example.Eden.plist=prefs"_s,
                           u"Preferences/org.example.Eden.plist=prefs"_s}
            << u"error:find"_s;
        QTest::addRow("never in Library/Preferences")
            << eden << u"EdenMath"_s << true
            << QStringList{u"Preferences/EdenMath.plist=prefs"_s,
                           u"Preferences/gnustep:EdenMath.plist=prefs"_s}
            << u"error:find"_s;
        QTest::addRow("a link resolved to its target")
            << eden << u"EdenMath"_s << true
            << QStringList{u"Elsewhere/Real.plist=keys:A~a"_s,
                           defaults + u"EdenMath.plist=link:Elsewhere/Real.plist"_s}
            << u"Library/Preferences|Elsewhere/Real.plist|A~a"_s;
        QTest::addRow("an unreadable file is not read")
            << eden << u"EdenMath"_s << true << QStringList{defaults + u"EdenMath.plist=garbage"_s}
            << u"Library/Preferences|GNUstep/Defaults/EdenMath.plist|-"_s;
        // Defaults/../Escape.plist leads to the file written here, so a plain join of folder and
        // domain would find it.
        QTest::addRow("a domain that climbs out")
            << u"gnustep:x"_s << u"../Escape"_s << true << QStringList{u"GNUstep/Escape.plist=prefs"_s}
            << u"error:find"_s;
        QTest::addRow("the global domain itself")
            << u"gnustep:NSGlobalDomain"_s << u"NSGlobalDomain"_s << true
            << QStringList{defaults + u"NSGlobalDomain.plist=prefs"_s} << u"error:parse"_s;
        // The file exists in the usual place, but the controller gets an empty folder path and
        // must not work out the location from Library by itself.
        QTest::addRow("no GNUstep on this computer")
            << eden << u"EdenMath"_s << false << QStringList{defaults + u"EdenMath.plist=prefs"_s}
            << u"error:find"_s;
    }
    void gnustep() {
        QFETCH(QString, identifier);
        QFETCH(QString, domain);
        QFETCH(bool, hasDefaultsFolder);
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        const TemporaryTree tree;
        tree.makeDirectory(u"Library/GNUstep/Defaults"_s);
        writeFixture(tree, files);
        // The domain goes in as the last argument, after the layout. The optional domain that
        // locate() fills stays empty here.
        const ApplicationPropertyList list(
            u"1"_s, identifier, u"App"_s, std::nullopt,
            u"/usr/lib/GNUstep/Applications/App.app/Resources/Info-gnustep.plist"_s, u"1"_s,
            BundleLayout::gnustep, domain);
        const PreferencesController controller(tree.path(u"Library"_s),
                                               hasDefaultsFolder ? tree.path(u"Library/GNUstep/Defaults"_s)
                                                                 : QString());
        verify(controller.preferences(list), expected, tree);
    }

private:
    // `expected` as in locate_data().
    static void verify(const std::expected<Preferences, PreferencesControllerError>& preferences,
                       const QString& expected, const TemporaryTree& tree) {
        // Anything with this prefix other than "error:find" is taken as a parse failure, so a
        // misspelt error in a row would be compared with that one.
        if (expected.startsWith(u"error:"_s)) {
            QVERIFY(!preferences.has_value());
            QCOMPARE(preferences.error(), expected == u"error:find"_s
                                              ? PreferencesControllerError::findPreferenceFileFailed
                                              : PreferencesControllerError::parseContentsFailed);
            return;
        }
        QVERIFY(preferences.has_value());
        // A success needs all three fields, since they are read by index without a check.
        const QStringList parts = expected.split(u'|');
        QCOMPARE(rawValue(preferences->kind()), parts[0]);
        // Resolves links in the expected path too, including a temporary folder that is itself
        // reached through one. The result is empty if the file does not exist.
        const QString resolved = QFileInfo(tree.path(u"Library/"_s + parts[1])).canonicalFilePath();
        QCOMPARE(preferences->url(), QUrl::fromLocalFile(resolved));
        QCOMPARE(preferences->fileName(), QFileInfo(resolved).fileName());
        // The dash means no key equivalents at all. A set that is present but empty would give an
        // empty string and fail against it.
        QString keys = u"-"_s;
        if (preferences->keyEquivalents()) {
            QStringList pairs;
            for (auto it = preferences->keyEquivalents()->cbegin();
                 it != preferences->keyEquivalents()->cend(); ++it)
                pairs.append(it.key() + u'~' + it.value());
            keys = pairs.join(u',');
        }
        // Pairs are compared in iteration order, so a row with several must list them that way, as
        // in "A~a,B~b".
        QCOMPARE(keys, parts[2]);
    }
};

// Runs the tests without creating an application object. The class is defined in a source file, so
// its moc output has to be included below.
QTEST_APPLESS_MAIN(tst_PreferencesController)
#include "tst_PreferencesController.moc"
