/*
 * Tests how ApplicationController finds applications in a list of folders and hands them to its
 * delegate. A Catalogue lays out bundles and preferences files in a temporary tree;
 * applicationURLs then shows the raw candidates of a walk, and load the ones left after filtering,
 * reading and removing duplicates, as a RecordingDelegate receives them. With a null queue the
 * tests read the result right after load returns; with a serial queue they must first let the
 * dispatcher or the event loop run. A bundle has to be in the tree before the load that is meant
 * to see it.
 */
#include "core/controllers/ApplicationController.h"
#include "core/platform/QtDispatch.h"
#include "support/BundleFixture.h"
#include "support/FakeShellController.h"
#include "support/FakeSystemFolders.h"
#include "support/ManualDispatch.h"
#include "support/TemporaryTree.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

// Keeps what the controller delivers, one entry per load. Both lists grow in the same call, so the
// same index in each belongs to the same load.
class RecordingDelegate final : public ApplicationControllerDelegate {
public:
    void didLoadApplications(const QList<Application>& applications) override {
        m_loads.append(applications);
        // Compares the thread of the call with the application object's thread, so an application
        // object must exist: the main macro at the end of the file creates it.
        m_onMainThread.append(QThread::currentThread() == QCoreApplication::instance()->thread());
    }
    QList<QList<Application>> m_loads;
    QList<bool> m_onMainThread;
};

// Every test builds its catalogue from one tree: bundles under the given folders, preferences in Library.
class Catalogue {
public:
    // The argument is what the fake shell answers when the controller asks for the protection
    // status; tests that don't care leave it empty.
    explicit Catalogue(QString shellOutput = {})
        : m_shell(std::move(shellOutput)),
          m_preferences(m_tree.path(u"Library"_s), m_tree.path(u"GNUstep/Defaults"_s)) {}

    // Writes a bundle and, unless told otherwise, its preferences file.
    void addApplication(const QString& bundle, const QString& identifier, bool withPreferences = true,
                        const QString& name = {}) {
        // The preferences file is named after the identifier, not the bundle, so two copies with
        // one identifier share a single file. A test of duplicates therefore has preferences for
        // both copies, and a dropped copy was not dropped for want of them.
        BundleFixture::writeBundle(m_tree, bundle, BundleFixture::infoPlist(identifier, name));
        if (withPreferences)
            m_tree.writeBinaryPlist(u"Library/Preferences/"_s + identifier + u".plist"_s,
                                    BundleFixture::preferences());
    }

    // A GNUstep bundle as Debian installs one, its Resources a link into share/, and its defaults file.
    void addGnustepApplication(const QString& bundle, const QString& executable,
                               const QString& identifier = {}) {
        // Without an identifier the key is left out altogether, which lets a test see the
        // identifier the controller makes up from the executable.
        QByteArray info = "{ NSExecutable = \"" + executable.toUtf8() + "\";";
        if (!identifier.isEmpty())
            info += " CFBundleIdentifier = \"" + identifier.toUtf8() + "\";";
        m_tree.writeFile(u"share/"_s + bundle + u"/Info-gnustep.plist"_s, info + " }");
        // The bundle folder itself holds nothing but the Resources link; the property list is
        // reached through that link.
        m_tree.makeDirectory(bundle);
        m_tree.makeSymlink(bundle + u"/Resources"_s, m_tree.path(u"share/"_s + bundle));
        m_tree.writeXmlPlist(u"GNUstep/Defaults/"_s + executable + u".plist"_s, BundleFixture::preferences());
    }

    // Runs one load on a controller of its own, so nothing a controller remembers, such as the
    // protection status, carries over to the next call.
    QList<Application> load(const QStringList& folders) {
        // The null queue makes the load finish, delivery included, before load returns; the result
        // is read right after it.
        ApplicationController controller(m_preferences, m_shell, m_info, m_dispatch, nullptr);
        RecordingDelegate delegate;
        controller.setDelegate(&delegate);
        controller.load(urls(folders));
        // An absent first load gives an empty list here, so a test that expects an empty catalogue
        // can't tell it from a load that delivered nothing.
        return delegate.m_loads.value(0);
    }

    QList<QUrl> urls(const QStringList& folders) const {
        QList<QUrl> result;
        for (const QString& folder : folders)
            result.append(QUrl::fromLocalFile(m_tree.path(folder)));
        return result;
    }

    // Makes paths comparable whatever the temporary folder is called: it drops the root and one
    // slash. With the root /tmp/t, 6 characters long, /tmp/t/Home/Zoo.app is cut at 7 and gives
    // Home/Zoo.app. The URLs must lie under the root, since the prefix isn't checked.
    QStringList relative(const QList<QUrl>& urls) const {
        QStringList result;
        for (const QUrl& url : urls)
            result.append(url.toLocalFile().mid(m_tree.root().size() + 1));
        return result;
    }

    static QStringList identifiers(const QList<Application>& applications) {
        QStringList result;
        for (const Application& application : applications)
            result.append(application.propertyList().bundleIdentifier());
        return result;
    }

    // Must stay declared before m_preferences: members are initialized in the order of
    // declaration, and the constructor asks the tree for the two preferences folders.
    TemporaryTree m_tree;
    FakeShellController m_shell;
    PreferencesController m_preferences;
    InfoPropertyListController m_info;
    ManualDispatch m_dispatch;
};

} // namespace

class tst_ApplicationController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Checks the two ways a folder is listed, without reading any property list: the bundles here
    // are mostly bare folders, which is enough for applicationURLs but would not get through load.
    void walk() {
        Catalogue catalogue;
        TemporaryTree& tree = catalogue.m_tree;
        // Nested.app must not turn up because its parent is a bundle and isn't entered. Odd.App is
        // entered, as the suffix counts only in lower case, and so its Inner.app is found.
        for (const QString& bundle :
             {u"Applications/Zed.app"_s, u"Applications/Alpha.app"_s, u"Applications/Utilities/Tool.app"_s,
              u"Applications/Utilities/Deep/Er/Down.app"_s,
              u"Applications/Alpha.app/Contents/Helpers/Nested.app"_s, u"Applications/.Hidden.app"_s,
              u"Applications/Odd.App/Inner.app"_s})
            tree.makeDirectory(bundle);
        tree.writeFile(u"Applications/readme.txt"_s, "text");
        // The first link has no target and is listed as a candidate all the same; the other two
        // lead back to a folder already being walked and would never end if they were followed.
        tree.makeSymlink(u"Applications/Gone"_s, tree.path(u"nowhere"_s));
        tree.makeSymlink(u"Applications/Loop"_s, tree.path(u"Applications"_s));
        tree.makeSymlink(u"Applications/Utilities/Up"_s, tree.path(u"Applications/Utilities"_s));
        // In Home only the first level counts, so Documents is expected itself and the Deep.app
        // inside it is not. The order there is by bytes too: Zoo.app comes before notes.txt
        // because capitals sort before small letters.
        tree.makeDirectory(u"Home/Documents/Deep.app"_s);
        tree.writeFile(u"Home/notes.txt"_s, "text");
        tree.makeDirectory(u"Home/Zoo.app"_s);
        tree.makeDirectory(u"Home/.config"_s);

        ApplicationController controller(catalogue.m_preferences, catalogue.m_shell, catalogue.m_info,
                                         catalogue.m_dispatch, nullptr);
        // Below a path containing "/Applications": descend into everything but bundles, collect bundles and
        // dangling entries; listing order is by name bytes, hidden names skipped, links back up not followed.
        QCOMPARE(
            catalogue.relative(controller.applicationURLs(QUrl::fromLocalFile(tree.path(u"Applications"_s)))),
            (QStringList{u"Applications/Alpha.app"_s, u"Applications/Gone"_s,
                         u"Applications/Odd.App/Inner.app"_s, u"Applications/Utilities/Deep/Er/Down.app"_s,
                         u"Applications/Utilities/Tool.app"_s, u"Applications/Zed.app"_s}));
        // Elsewhere every first-level entry is a candidate, files and folders alike.
        QCOMPARE(catalogue.relative(controller.applicationURLs(QUrl::fromLocalFile(tree.path(u"Home"_s)))),
                 (QStringList{u"Home/Documents"_s, u"Home/Zoo.app"_s, u"Home/notes.txt"_s}));
        // A folder that does not exist and a path that names a plain file both give an empty list,
        // not a failure.
        QVERIFY(
            controller.applicationURLs(QUrl::fromLocalFile(tree.path(u"Missing/Applications"_s))).isEmpty());
        QVERIFY(controller.applicationURLs(QUrl::fromLocalFile(tree.path(u"Applications/readme.txt"_s)))
                    .isEmpty());
    }

    // Each level of folders links twice to the next: 2^20 paths reach the bottom, through 20 real folders.
    // The walk enters each real folder once, at the first path in listing order, and the catalogue is the
    // one the full walk would find: each bundle once, at that first path.
    void aDiamondOfLinksIsWalkedOncePerFolder() {
        // Large enough that a walk of every path would visit over a million folders at the bottom
        // level alone, so a walk that forgets where it has been would show as a test that hardly
        // ends.
        constexpr int levels = 20;
        Catalogue catalogue;
        TemporaryTree& tree = catalogue.m_tree;
        QStringList expectedCandidates;
        QStringList expectedIdentifiers;
        QString firstPath = u"Applications"_s;
        for (int level = 0; level < levels; ++level) {
            const QString folder = u"Real/Level%1"_s.arg(level);
            const QString bundle = u"App%1.app"_s.arg(level);
            const QString identifier = u"com.example.level%1"_s.arg(level);
            catalogue.addApplication(folder + u'/' + bundle, identifier);
            // The links to level 0 lie in Applications and those to level n in the real folder of
            // level n - 1, which chains the levels together.
            const QString linkFolder = level == 0 ? u"Applications"_s : u"Real/Level%1"_s.arg(level - 1);
            // "Left" sorts before "Right", so the first path keeps taking the left link.
            tree.makeSymlink(linkFolder + u"/Left"_s, tree.path(folder));
            tree.makeSymlink(linkFolder + u"/Right"_s, tree.path(folder));
            // At level 2 the path has become Applications/Left/Left/Left and the expected
            // candidate is App2.app below it. "App" sorts before "Left", so each level's bundle is
            // listed before the deeper ones and the loop can append in level order.
            firstPath += u"/Left"_s;
            expectedCandidates.append(firstPath + u'/' + bundle);
            expectedIdentifiers.append(identifier);
        }

        ApplicationController controller(catalogue.m_preferences, catalogue.m_shell, catalogue.m_info,
                                         catalogue.m_dispatch, nullptr);
        QCOMPARE(
            catalogue.relative(controller.applicationURLs(QUrl::fromLocalFile(tree.path(u"Applications"_s)))),
            expectedCandidates);
        // The same tree once more through load, to show that reading and filtering the candidates
        // loses none of them.
        const QList<Application> applications = catalogue.load({u"Applications"_s});
        QCOMPARE(Catalogue::identifiers(applications), expectedIdentifiers);
        QList<QUrl> urls;
        for (const Application& application : applications)
            urls.append(application.url());
        // An application keeps the path by which the walk reached it, links included, and not the
        // resolved path under Real.
        QCOMPARE(catalogue.relative(urls), expectedCandidates);
    }

    // A folder reached first under a path with a filter word yields no application there; the next path
    // without one still lists it, as the walk of every path would. Reached first under a clean path, a
    // folder is not walked again under any other.
    void aFolderFirstReachedUnderAFilteredPathIsWalkedAgain_data() {
        QTest::addColumn<QString>("first");  // the link that sorts first
        QTest::addColumn<QString>("second"); // the other one
        QTest::addColumn<QString>("listed");
        // "Setup" is a filter word and the link sorts before "Tools", so the shared folder is
        // first entered where its bundle can't be listed. Remembering the folder as done at that
        // point would lose Thing.app.
        QTest::addRow("filtered path first")
            << u"Applications/Setup Tools"_s << u"Applications/Tools"_s << u"Applications/Tools/Thing.app"_s;
        // "More" has no filter word and sorts first, so its path is the one listed; the later
        // "Support" path adds no second entry.
        QTest::addRow("clean path first")
            << u"Applications/More"_s << u"Applications/Support"_s << u"Applications/More/Thing.app"_s;
    }
    void aFolderFirstReachedUnderAFilteredPathIsWalkedAgain() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, listed);
        Catalogue catalogue;
        TemporaryTree& tree = catalogue.m_tree;
        // One real bundle, reached through both links, so that the two paths compete for the same
        // folder and the same identifier.
        catalogue.addApplication(u"Real/Shared/Thing.app"_s, u"com.example.thing"_s);
        tree.makeSymlink(first, tree.path(u"Real/Shared"_s));
        tree.makeSymlink(second, tree.path(u"Real/Shared"_s));
        // A link back up from inside is walked no more than the folder itself.
        tree.makeSymlink(u"Real/Shared/Again"_s, tree.path(u"Real/Shared"_s));

        const QList<Application> applications = catalogue.load({u"Applications"_s});
        QCOMPARE(Catalogue::identifiers(applications), QStringList{u"com.example.thing"_s});
        // The comparison above ends the test unless there is exactly one application, so the index
        // is in range.
        QCOMPARE(catalogue.relative({applications[0].url()}), QStringList{listed});
    }

    // Puts the rules for dropping a candidate together in one load of four folders, the last of
    // which doesn't exist and adds nothing. What remains is in the order of the folders, and
    // within a folder in the order of the walk.
    void catalogueRules() {
        Catalogue catalogue;
        catalogue.addApplication(u"User/Applications/Editor.app"_s, u"com.example.editor"_s);
        catalogue.addApplication(u"Local/Applications/Editor.app"_s, u"com.example.editor"_s);
        catalogue.addApplication(u"Local/Applications/Utilities/Terminal.app"_s, u"com.example.terminal"_s);
        // This one is dropped for a word in its folder's name, the next two for words in their
        // own. "AGENT" shows that case doesn't matter, while Terminal.app shows that a folder
        // called Utilities does no harm.
        catalogue.addApplication(u"Local/Applications/Setup Tools/Thing.app"_s, u"com.example.thing"_s);
        catalogue.addApplication(u"Local/Applications/Sync AGENT.app"_s, u"com.example.syncagent"_s);
        catalogue.addApplication(u"Local/Applications/System Image Utility.app"_s, u"com.example.image"_s);
        // Left out because it has no preferences file; Empty.app on the next line is left out
        // because it has no Info.plist.
        catalogue.addApplication(u"Local/Applications/Lonely.app"_s, u"com.example.lonely"_s, false);
        catalogue.m_tree.makeDirectory(u"Local/Applications/Empty.app"_s);
        // Home is no Applications folder, so its entries are taken from the first level only: the
        // game is listed, and Documents is a candidate that fails to be an application.
        catalogue.addApplication(u"Home/Game.app"_s, u"com.example.game"_s);
        catalogue.m_tree.makeDirectory(u"Home/Documents"_s);

        const QList<Application> applications = catalogue.load(
            {u"User/Applications"_s, u"Local/Applications"_s, u"Home"_s, u"Developer/Applications"_s});
        QCOMPARE(Catalogue::identifiers(applications),
                 (QStringList{u"com.example.editor"_s, u"com.example.terminal"_s, u"com.example.game"_s}));
        // The first folder searched wins a duplicate identifier.
        QCOMPARE(catalogue.relative({applications[0].url()}), QStringList{u"User/Applications/Editor.app"_s});
        QCOMPARE(applications[0].propertyList().path(),
                 catalogue.m_tree.path(u"User/Applications/Editor.app/Contents/Info.plist"_s));
        // The bundle was written without a name, and the identifier then stands in for it.
        QCOMPARE(applications[0].propertyList().bundleName(), u"com.example.editor"_s);
        QCOMPARE(applications[0].preferences().kind(), PreferenceKind::library);
    }

    // Only a listed copy claims its bundle identifier: a first copy that is filtered out or cannot be read
    // leaves it to the next copy found.
    void duplicateIdentifierAfterADroppedFirstCopy_data() {
        QTest::addColumn<QString>("first");  // the copy found first, in the user's Applications folder
        QTest::addColumn<QString>("listed"); // the copy listed
        QTest::addRow("first copy listed")
            << u"User/Applications/Editor.app"_s << u"User/Applications/Editor.app"_s;
        // The name filter applies to the bundle as well as to its folders. The copy is otherwise
        // complete, with the same identifier and preferences as the local one.
        QTest::addRow("first copy an installer by its name")
            << u"User/Applications/Editor Installer.app"_s << u"Local/Applications/Editor.app"_s;
        QTest::addRow("first copy in a Support folder")
            << u"User/Applications/Support/Editor.app"_s << u"Local/Applications/Editor.app"_s;
        QTest::addRow("first copy without a readable Info.plist")
            << u"User/Applications/Broken/Editor.app"_s << u"Local/Applications/Editor.app"_s;
    }
    void duplicateIdentifierAfterADroppedFirstCopy() {
        QFETCH(QString, first);
        QFETCH(QString, listed);
        Catalogue catalogue;
        catalogue.addApplication(first, u"com.example.editor"_s);
        // Replaces the valid file just written with one that breaks off in the middle of a key, so
        // the bundle exists but its identifier can't be read.
        if (first.contains(u"Broken"_s))
            catalogue.m_tree.writeFile(first + u"/Contents/Info.plist"_s, "<plist><dict><key>CFBundle");
        catalogue.addApplication(u"Local/Applications/Editor.app"_s, u"com.example.editor"_s);
        // A second application after the duplicate shows that dropping a copy doesn't end the
        // search.
        catalogue.addApplication(u"Local/Applications/Viewer.app"_s, u"com.example.viewer"_s);

        const QList<Application> applications =
            catalogue.load({u"User/Applications"_s, u"Local/Applications"_s});
        // The editor appears once in every row, whichever copy is taken, and comes before the
        // viewer in both cases: either its folder is searched first or its name sorts first.
        QCOMPARE(Catalogue::identifiers(applications),
                 (QStringList{u"com.example.editor"_s, u"com.example.viewer"_s}));
        QCOMPARE(catalogue.relative({applications[0].url()}), QStringList{listed});
    }

    // Where the protection check's command answers, its word decides; where it does not exist (Linux), a
    // file that opens but is no dictionary is damaged, never out of reach (a file this user may not open at
    // all is tested with the real program as another user, in tst_CommandLine).
    void fullDiskAccess_data() {
        QTest::addColumn<QString>("csrutil");
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<bool>("damaged");
        const QString enabled = u"System Integrity Protection status: enabled."_s;
        // The only row that ends in needing access: the command must exist, its answer must hold
        // the word "enabled" and the preferences must be unreadable. Each of the next rows changes
        // part of this.
        QTest::addRow("enabled, unreadable") << enabled << true << false << true << false;
        QTest::addRow("enabled, readable") << enabled << true << true << false << false;
        // With the command present, an unreadable file is not called damaged either, so both flags
        // stay false here and in the two rows after the next.
        QTest::addRow("disabled, unreadable")
            << u"System Integrity Protection status: disabled."_s << true << false << false << false;
        QTest::addRow("answers nothing") << QString() << true << false << false << false;
        QTest::addRow("case-sensitive word") << u"status: Enabled."_s << true << false << false << false;
        // Without the command there is no protection to blame, so the same file content now counts
        // as damaged.
        QTest::addRow("no such command, damaged") << QString() << false << false << false << true;
        QTest::addRow("no such command, readable") << QString() << false << true << false << false;
    }
    void fullDiskAccess() {
        QFETCH(QString, csrutil);
        QFETCH(bool, found);
        QFETCH(bool, readable);
        QFETCH(bool, expected);
        QFETCH(bool, damaged);
        Catalogue catalogue(csrutil);
        // Set before the controller exists, because the controller looks for the command once and
        // keeps the result.
        catalogue.m_shell.m_findsCommands = found;
        catalogue.addApplication(u"Applications/One.app"_s, u"com.example.one"_s, readable);
        catalogue.addApplication(u"Applications/Two.app"_s, u"com.example.two"_s, readable);
        // The files are written after the bundles and take the place of the preferences that
        // addApplication was told to leave out. They open normally but hold plain text, so they
        // are no dictionary.
        if (!readable) {
            catalogue.m_tree.writeFile(u"Library/Preferences/com.example.one.plist"_s, "locked");
            catalogue.m_tree.writeFile(u"Library/Preferences/com.example.two.plist"_s, "locked");
        }
        ApplicationController controller(catalogue.m_preferences, catalogue.m_shell, catalogue.m_info,
                                         catalogue.m_dispatch, nullptr);
        RecordingDelegate delegate;
        controller.setDelegate(&delegate);
        // Two loads of two applications each give four occasions to ask for the status, against
        // the single lookup expected below.
        controller.load(catalogue.urls({u"Applications"_s}));
        controller.load(catalogue.urls({u"Applications"_s}));
        QCOMPARE(delegate.m_loads.size(), 2);
        for (const auto& load : delegate.m_loads) {
            QCOMPARE(load.size(), 2);
            for (const Application& application : load) {
                QCOMPARE(application.needsFullDiskAccess(), expected);
                QCOMPARE(application.preferencesDamaged(), damaged);
            }
        }
        // Looked for and asked once per controller, whatever the number of loads and candidates; a command
        // that is not there is not run.
        QCOMPARE(catalogue.m_shell.lookups(), 1);
        QCOMPARE(catalogue.m_shell.calls(), found ? 1 : 0);
        if (found)
            QCOMPARE(catalogue.m_shell.lastCommand(), u"csrutil status"_s);
    }

    // A bundle without preferences is dropped before the protection status matters, so the command
    // is not run for it. The fake would answer "enabled" if it were.
    void protectionStatusNotAskedWithoutACandidate() {
        Catalogue catalogue(u"enabled"_s);
        catalogue.addApplication(u"Applications/NoPrefs.app"_s, u"com.example.noprefs"_s, false);
        QVERIFY(catalogue.load({u"Applications"_s}).isEmpty());
        QCOMPARE(catalogue.m_shell.calls(), 0);
    }

    // The order of this list matters beyond this test: load gives a duplicate identifier to the
    // first folder searched, so the user's folders have to come first.
    void applicationDirectories() {
        FakeSystemFolders folders(u"/home/someone"_s);
        const auto directories = ApplicationController::applicationDirectories(folders);
        QVERIFY(directories.has_value());
        QStringList paths;
        for (const QUrl& url : *directories)
            paths.append(url.toLocalFile());
        QCOMPARE(paths, (QStringList{u"/home/someone/Applications"_s, u"/home/someone/Local/Applications"_s,
                                     u"/home/someone"_s, u"/System/Library/CoreServices"_s,
                                     u"/Developer/Applications"_s, u"/Network/Applications"_s,
                                     u"/Network/Developer/Applications"_s, u"/Users/Shared/Applications"_s,
                                     u"/System/Applications"_s}));
        // GNUstep's folders come after the nine, each once, and none of the nine twice.
        folders.m_gnustepApplications = {
            u"/home/someone/GNUstep/Applications"_s, u"/home/someone/Applications"_s,
            u"/usr/local/lib/GNUstep/Applications"_s, u"/usr/lib/GNUstep/Applications"_s};
        // Emptied because the list is used again for the second call, whose first nine entries
        // would otherwise follow the old nine.
        paths.clear();
        const QList<QUrl> withGnustep = ApplicationController::applicationDirectories(folders).value();
        for (const QUrl& url : withGnustep)
            paths.append(url.toLocalFile());
        // Four folders went in and three come out after the nine: /home/someone/Applications is
        // already the first of them.
        QCOMPARE(paths.mid(9),
                 (QStringList{u"/home/someone/GNUstep/Applications"_s,
                              u"/usr/local/lib/GNUstep/Applications"_s, u"/usr/lib/GNUstep/Applications"_s}));
        QCOMPARE(paths.first(9).last(), u"/System/Applications"_s);
        // A failure to find either folder fails the whole call instead of giving a shorter list.
        // The flag is cleared again before the other is set, so that each failure is tested by
        // itself.
        folders.m_failLocalApplications = true;
        QVERIFY(!ApplicationController::applicationDirectories(folders).has_value());
        folders.m_failLocalApplications = false;
        folders.m_failUserApplications = true;
        QVERIFY(!ApplicationController::applicationDirectories(folders).has_value());
    }

    // GNUstep's folders are walked like the others, with the same filter and the same first copy winning.
    void gnustepBundlesJoinTheCatalogue() {
        Catalogue catalogue;
        // This copy wins over the GNUstep one with the same identifier only because its folder is
        // passed to load first.
        catalogue.addApplication(u"Applications/Calc.app"_s, u"org.example.Calc"_s);
        catalogue.addGnustepApplication(u"GNUstep/Applications/EdenMath.app"_s, u"EdenMath"_s);
        catalogue.addGnustepApplication(u"GNUstep/Applications/Calc.app"_s, u"CalcTool"_s,
                                        u"org.example.Calc"_s);
        catalogue.addGnustepApplication(u"GNUstep/Applications/Setup Tools/Wizard.app"_s, u"Wizard"_s);
        catalogue.addGnustepApplication(u"GNUstep/Applications/Games/Chess.app"_s, u"Chess"_s);
        // No defaults file: GNUstep has no settings of it to keep.
        catalogue.addGnustepApplication(u"GNUstep/Applications/Speech.app"_s, u"Speech"_s);
        // The helper writes a defaults file for every bundle, so the one for Speech has to be
        // taken away again.
        QFile::remove(catalogue.m_tree.path(u"GNUstep/Defaults/Speech.plist"_s));

        const QList<Application> listed = catalogue.load({u"Applications"_s, u"GNUstep/Applications"_s});
        // A bundle with no identifier of its own gets "gnustep:" and its executable's name.
        // EdenMath comes before Chess because the walk sorts the folder name Games, not the bundle
        // inside it, after EdenMath.app.
        QCOMPARE(Catalogue::identifiers(listed),
                 (QStringList{u"org.example.Calc"_s, u"gnustep:EdenMath"_s, u"gnustep:Chess"_s}));
        QVERIFY(!listed[0].propertyList().isGnustep());
        const Application& eden = listed[1];
        QVERIFY(eden.propertyList().isGnustep());
        QCOMPARE(eden.url().toLocalFile(), catalogue.m_tree.path(u"GNUstep/Applications/EdenMath.app"_s));
        // The path goes through the Resources link and is not resolved to the folder under share.
        QCOMPARE(eden.propertyList().path(),
                 catalogue.m_tree.path(u"GNUstep/Applications/EdenMath.app/Resources/Info-gnustep.plist"_s));
        QCOMPARE(eden.preferences().kind(), PreferenceKind::library);
        QCOMPARE(eden.preferences().fileName(), u"EdenMath.plist"_s);
        // The preferences URL is expected in resolved form, so the tree's path is resolved too;
        // they would differ where the temporary folder itself lies behind a link.
        QCOMPARE(eden.preferences().url().toLocalFile(),
                 QFileInfo(catalogue.m_tree.path(u"GNUstep/Defaults/EdenMath.plist"_s)).canonicalFilePath());
    }

    void queuedLoadsArriveInOrderOnTheMainThread() {
        Catalogue catalogue;
        catalogue.addApplication(u"First/Applications/A.app"_s, u"com.example.a"_s);
        catalogue.addApplication(u"Second/Applications/B.app"_s, u"com.example.b"_s);
        // A real dispatcher instead of the manual one, since this test is about threads. It and
        // the delegate are declared before the controller and so are destroyed after it.
        QtDispatch dispatch;
        RecordingDelegate delegate;
        ApplicationController controller(
            catalogue.m_preferences, catalogue.m_shell, catalogue.m_info, dispatch,
            dispatch.makeSerialQueue(u"ApplicationController"_s, QualityOfService::userInitiated));
        controller.setDelegate(&delegate);
        QCOMPARE(controller.queue()->label(), u"ApplicationController"_s);
        // The two folders alternate, so even deliveries must hold A and odd ones B; two loads that
        // changed places would show at once.
        for (int i = 0; i < 3; ++i) {
            controller.load(catalogue.urls({u"First/Applications"_s}));
            controller.load(catalogue.urls({u"Second/Applications"_s}));
        }
        QVERIFY(delegate.m_loads.isEmpty()); // nothing is delivered synchronously
        // Waiting here runs the event loop, which the deliveries to the main thread need; the
        // limit is ten seconds.
        QTRY_COMPARE_WITH_TIMEOUT(delegate.m_loads.size(), 6, 10000);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(Catalogue::identifiers(delegate.m_loads[i]),
                     QStringList{i % 2 == 0 ? u"com.example.a"_s : u"com.example.b"_s});
            QVERIFY(delegate.m_onMainThread[i]);
        }
    }

    // A load still waiting when its controller goes away must not reach the delegate, which here
    // outlives the controller.
    void destroyedControllerDeliversNothing() {
        Catalogue catalogue;
        catalogue.addApplication(u"Applications/A.app"_s, u"com.example.a"_s);
        RecordingDelegate delegate;
        {
            ApplicationController controller(
                catalogue.m_preferences, catalogue.m_shell, catalogue.m_info, catalogue.m_dispatch,
                catalogue.m_dispatch.makeSerialQueue(u"ApplicationController"_s,
                                                     QualityOfService::userInitiated));
            controller.setDelegate(&delegate);
            controller.load(catalogue.urls({u"Applications"_s}));
        }
        // Runs whatever the destroyed controller left behind; without this the empty list would
        // prove nothing.
        catalogue.m_dispatch.runUntilIdle();
        QVERIFY(delegate.m_loads.isEmpty());

        // The counterpart: the same set-up with a living controller does deliver, so the silence
        // above comes from the destruction and not from a load that would never have arrived.
        ApplicationController controller(catalogue.m_preferences, catalogue.m_shell, catalogue.m_info,
                                         catalogue.m_dispatch,
                                         catalogue.m_dispatch.makeSerialQueue(
                                             u"ApplicationController"_s, QualityOfService::userInitiated));
        controller.setDelegate(&delegate);
        controller.load(catalogue.urls({u"Applications"_s}));
        catalogue.m_dispatch.runUntilIdle();
        QCOMPARE(delegate.m_loads.size(), 1);
    }
};

// Creates a QCoreApplication without a GUI; the delegate's thread check and the queued deliveries
// depend on it.
QTEST_GUILESS_MAIN(tst_ApplicationController)
#include "tst_ApplicationController.moc"
