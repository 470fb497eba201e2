/*
 * Data-driven Qt tests for ExcludedKeys, which decides which preference keys keep this computer's
 * value when preferences arrive from another one. A function ending in _data fills a table, and
 * QTest runs the function of the same name without that ending once per row, fetching the columns
 * by the names given to addColumn. The first pair matches single key paths. The second merges an
 * incoming dictionary with a local one, where the outcome follows from that matching. The last
 * functions pin the built-in patterns of the preference kinds and the names that are refused.
 */
#include "core/models/ExcludedKeys.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;

// QTest stores table cells by meta-type, so column types of our own are declared to it. The macro
// specializes a Qt template and has to stay at global scope, outside the namespace below.
Q_DECLARE_METATYPE(quillory::PlistValue)
Q_DECLARE_METATYPE(quillory::PreferenceKind)

namespace {

using Dictionary = PlistValue::Dictionary;

// Makes a value of the integer type, as opposed to fromReal, because the merge has to preserve the
// type of a number too.
PlistValue integer(std::int64_t value) {
    return PlistValue::fromInteger(value);
}

} // namespace

// QTest finds its cases among the private slots, so a function moved out of that section would
// silently stop running.
class tst_ExcludedKeys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The kind chooses the built-in patterns and names holds the user's own. A path has one
    // element per level from the top, while a name writes the levels with slashes: "General/Font"
    // stands for the path General, Font.
    void excludes_data() {
        QTest::addColumn<PreferenceKind>("kind");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<bool>("excluded");
        const auto plist = PreferenceKind::library;
        const auto gsettings = PreferenceKind::gsettings;
        const auto kconfig = PreferenceKind::kconfig;
        // Rows that pass this have no user names, so whatever they exclude comes from the built-in
        // patterns of the kind.
        const QStringList none;

        QTest::addRow("exact") << plist << QStringList{u"Theme"_s} << QStringList{u"Theme"_s} << true;
        QTest::addRow("exact, not a longer key")
            << plist << QStringList{u"Theme"_s} << QStringList{u"Themes"_s} << false;
        QTest::addRow("exact, letter case counts")
            << plist << QStringList{u"Theme"_s} << QStringList{u"theme"_s} << false;
        // Excluding a key takes in its whole subtree: "Toolbar" matches the first level, and Items
        // lies beneath it.
        QTest::addRow("exact, everything below it")
            << plist << QStringList{u"Toolbar"_s} << QStringList{u"Toolbar"_s, u"Items"_s} << true;
        // Matching starts at the top level. "Items" is held against Toolbar, the first element,
        // and not against the last one.
        QTest::addRow("exact, not a key of the same name below another")
            << plist << QStringList{u"Items"_s} << QStringList{u"Toolbar"_s, u"Items"_s} << false;
        QTest::addRow("a nested path")
            << kconfig << QStringList{u"General/Font"_s} << QStringList{u"General"_s, u"Font"_s} << true;
        // Excluding a child leaves its group unexcluded, so the merge has to look inside the group
        // to find the child.
        QTest::addRow("a nested path, not its group")
            << kconfig << QStringList{u"General/Font"_s} << QStringList{u"General"_s} << false;
        QTest::addRow("prefix") << plist << QStringList{u"Recent*"_s} << QStringList{u"RecentFiles"_s}
                                << true;
        // The star may stand for no characters at all.
        QTest::addRow("prefix, the prefix itself")
            << plist << QStringList{u"Recent*"_s} << QStringList{u"Recent"_s} << true;
        QTest::addRow("prefix, another beginning")
            << plist << QStringList{u"Recent*"_s} << QStringList{u"MostRecent"_s} << false;
        QTest::addRow("prefix of a group's keys")
            << kconfig << QStringList{u"General/*"_s} << QStringList{u"General"_s, u"Font"_s} << true;
        // The slash belongs to the prefix. Comparing with "General" alone would wrongly take in
        // the group Generally.
        QTest::addRow("prefix of a group's keys, not the group")
            << kconfig << QStringList{u"General/*"_s} << QStringList{u"Generally"_s, u"Font"_s} << false;
        // In a user's name only a star at the end is a wildcard; here it is an ordinary character.
        // Built-in patterns differ, as they may begin with a star, such as *-width.
        QTest::addRow("a star inside a name is a character")
            << plist << QStringList{u"A*B"_s} << QStringList{u"AxB"_s} << false;
        QTest::addRow("a star inside a name, that name")
            << plist << QStringList{u"A*B"_s} << QStringList{u"A*B"_s} << true;
        // With nothing in front of the star the prefix is empty, and every key begins with it.
        QTest::addRow("a star alone, every key")
            << plist << QStringList{u"*"_s} << QStringList{u"Theme"_s} << true;
        QTest::addRow("a star alone, nested keys too")
            << kconfig << QStringList{u"*"_s} << QStringList{u"General"_s, u"Font"_s} << true;
        // A plain comparison would find the two empty strings equal, so an empty name needs its
        // own rule: it excludes nothing. The refusal test below turns such a name away as well.
        QTest::addRow("an empty name, not the empty key")
            << plist << QStringList{QString()} << QStringList{QString()} << false;
        QTest::addRow("an empty name, no other key")
            << plist << QStringList{QString()} << QStringList{u"Theme"_s} << false;
        QTest::addRow("no names, an ordinary key") << plist << none << QStringList{u"Theme"_s} << false;
        // An empty path names no key but the whole dictionary, and not even a lone star excludes
        // that.
        QTest::addRow("an empty path") << plist << QStringList{u"*"_s} << QStringList() << false;

        QTest::addRow("default, a window frame")
            << plist << none << QStringList{u"NSWindow Frame Main"_s} << true;
        QTest::addRow("default, a split view")
            << PreferenceKind::container << none << QStringList{u"NSSplitView Subview Frames Sidebar"_s}
            << true;
        // The built-in pattern is "NSWindow Frame *", and the space before the star is part of
        // what has to match.
        QTest::addRow("default, a window frame needs its space")
            << plist << none << QStringList{u"NSWindow FrameMain"_s} << false;
        // The property-list patterns look at the first level only, unlike window-*, *-width and
        // *-height of GSettings, which apply at any depth.
        QTest::addRow("default, a window frame at the top only")
            << plist << none << QStringList{u"Saved"_s, u"NSWindow Frame Main"_s} << false;
        QTest::addRow("default, window frames are no GSettings default")
            << gsettings << none << QStringList{u"NSWindow Frame Main"_s} << false;
        QTest::addRow("default, window-*") << gsettings << none << QStringList{u"window-maximized"_s} << true;
        QTest::addRow("default, window-* at any level")
            << gsettings << none << QStringList{u"preferences"_s, u"window-size"_s} << true;
        QTest::addRow("default, *-width") << gsettings << none << QStringList{u"sidebar-width"_s} << true;
        QTest::addRow("default, *-height at any level")
            << gsettings << none << QStringList{u"ui"_s, u"panel-height"_s} << true;
        // By its ending this key fits *-width, yet it has to travel. The same goes for
        // indent-width and line-height below: they are exceptions to the built-in patterns, and
        // dropping them would pin these settings to one computer.
        QTest::addRow("default, tab-width is no geometry")
            << gsettings << none << QStringList{u"preferences"_s, u"view"_s, u"tab-width"_s} << false;
        QTest::addRow("default, indent-width is no geometry")
            << gsettings << none << QStringList{u"indent-width"_s} << false;
        QTest::addRow("default, line-height is no geometry")
            << gsettings << none << QStringList{u"line-height"_s} << false;
        // The dash is part of the pattern *-width, so a name that merely ends in "width" is left
        // alone.
        QTest::addRow("default, a width without its dash")
            << gsettings << none << QStringList{u"bandwidth"_s} << false;
        // The pattern is just "state", so everything beneath that child is excluded, whatever its
        // depth. The next row shows that a child called state further down is not meant.
        QTest::addRow("default, the state child")
            << gsettings << none << QStringList{u"state"_s, u"window"_s, u"width"_s} << true;
        QTest::addRow("default, the state child at the top only")
            << gsettings << none << QStringList{u"preferences"_s, u"state"_s} << false;
        QTest::addRow("default, GSettings geometry is no property-list default")
            << plist << none << QStringList{u"window-width"_s} << false;
        QTest::addRow("default, a main window width")
            << kconfig << none << QStringList{u"MainWindow"_s, u"Width 1920"_s} << true;
        QTest::addRow("default, a main window height")
            << kconfig << none << QStringList{u"MainWindow"_s, u"Height 1080"_s} << true;
        QTest::addRow("default, a main window position")
            << kconfig << none << QStringList{u"MainWindow"_s, u"2 screens: XPosition 1080"_s} << true;
        QTest::addRow("default, a maximized main window")
            << kconfig << none << QStringList{u"MainWindow"_s, u"Window-Maximized 1080"_s} << true;
        QTest::addRow("default, the main window's other keys travel")
            << kconfig << none << QStringList{u"MainWindow"_s, u"ToolBarsMovable"_s} << false;
        QTest::addRow("default, another group's width travels")
            << kconfig << none << QStringList{u"General"_s, u"Width 1920"_s} << false;
        // Excluding the group itself would hold back its ordinary keys, such as ToolBarsMovable,
        // along with the sizes.
        QTest::addRow("default, the main window group's sizes only, not the group")
            << kconfig << none << QStringList{u"MainWindow"_s} << false;
    }
    void excludes() {
        QFETCH(PreferenceKind, kind);
        QFETCH(QStringList, names);
        QFETCH(QStringList, path);
        QFETCH(bool, excluded);
        QCOMPARE(ExcludedKeys(kind, names).excludes(path), excluded);
    }

    // The rule behind the rows: an excluded key ends up as it is locally, even if that means
    // absent, and an ordinary key ends up as it is on the incoming side, even if that means
    // removed. Dictionaries that are not excluded themselves are merged key by key.
    void keepingLocal_data() {
        QTest::addColumn<PreferenceKind>("kind");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<PlistValue>("incoming");
        QTest::addColumn<PlistValue>("local");
        QTest::addColumn<PlistValue>("result");
        const auto plist = PreferenceKind::library;
        const QString frame = u"NSWindow Frame Main"_s;
        // The two sides differ in both keys, so a result shows for each key which side it was
        // taken from.
        const Dictionary here{{u"Theme"_s, u"light"_s}, {frame, u"0 0 800 600"_s}};
        const Dictionary there{{u"Theme"_s, u"dark"_s}, {frame, u"0 0 1920 1080"_s}};

        QTest::addRow("the local value of an excluded key")
            << plist << QStringList() << PlistValue(there) << PlistValue(here)
            << PlistValue(Dictionary{{u"Theme"_s, u"dark"_s}, {frame, u"0 0 800 600"_s}});
        // The incoming frame is dropped and not used as a first value, since an excluded key never
        // arrives from the other computer.
        QTest::addRow("absent locally stays absent")
            << plist << QStringList() << PlistValue(there) << PlistValue(Dictionary{{u"Theme"_s, u"light"_s}})
            << PlistValue(Dictionary{{u"Theme"_s, u"dark"_s}});
        QTest::addRow("absent from the incoming side, kept")
            << plist << QStringList() << PlistValue(Dictionary{{u"Theme"_s, u"dark"_s}}) << PlistValue(here)
            << PlistValue(Dictionary{{u"Theme"_s, u"dark"_s}, {frame, u"0 0 800 600"_s}});
        // Both keys are missing on one side or differ, with opposite outcomes: Theme is ordinary
        // and goes, while the frame keeps its local "0 0 800 600".
        QTest::addRow("an ordinary key removed on the incoming side is removed")
            << plist << QStringList() << PlistValue(Dictionary{{frame, u"0 0 1920 1080"_s}})
            << PlistValue(here) << PlistValue(Dictionary{{frame, u"0 0 800 600"_s}});
        QTest::addRow("no excluded key: the incoming side")
            << plist << QStringList()
            << PlistValue(Dictionary{{u"Theme"_s, u"dark"_s}, {u"Size"_s, integer(2)}})
            << PlistValue(Dictionary{{u"Theme"_s, u"light"_s}})
            << PlistValue(Dictionary{{u"Theme"_s, u"dark"_s}, {u"Size"_s, integer(2)}});
        // RecentFiles keeps the local list, and RecentCount, which only the incoming side has, is
        // left out.
        QTest::addRow("a user's prefix")
            << plist << QStringList{u"Recent*"_s}
            << PlistValue(Dictionary{{u"RecentFiles"_s, PlistValue::Array{u"/there"_s}},
                                     {u"RecentCount"_s, integer(3)}})
            << PlistValue(Dictionary{{u"RecentFiles"_s, PlistValue::Array{u"/here"_s}}})
            << PlistValue(Dictionary{{u"RecentFiles"_s, PlistValue::Array{u"/here"_s}}});
        QTest::addRow("a star alone: the local side")
            << plist << QStringList{u"*"_s} << PlistValue(there) << PlistValue(here) << PlistValue(here);
        // A dictionary that is itself excluded is taken from the local side as one piece. Merging
        // it would have let the incoming Items through.
        QTest::addRow("a whole excluded dictionary")
            << plist << QStringList{u"Toolbar"_s}
            << PlistValue(Dictionary{{u"Toolbar"_s, Dictionary{{u"Items"_s, integer(5)}}}})
            << PlistValue(Dictionary{{u"Toolbar"_s, Dictionary{{u"Shown"_s, true}}}})
            << PlistValue(Dictionary{{u"Toolbar"_s, Dictionary{{u"Shown"_s, true}}}});
        // One group mixes both sides: Height 1080 stays at the local 500 and not 900, Width 1920
        // is kept although it did not come, and ToolBarsMovable arrives. General has nothing
        // excluded and arrives whole.
        QTest::addRow("a KConfig group's sizes, the group's other keys")
            << PreferenceKind::kconfig << QStringList()
            << PlistValue(Dictionary{{u"MainWindow"_s, Dictionary{{u"Height 1080"_s, u"900"_s},
                                                                  {u"ToolBarsMovable"_s, u"Disabled"_s}}},
                                     {u"General"_s, Dictionary{{u"Base"_s, u"16"_s}}}})
            << PlistValue(Dictionary{
                   {u"MainWindow"_s, Dictionary{{u"Height 1080"_s, u"500"_s}, {u"Width 1920"_s, u"400"_s}}}})
            << PlistValue(Dictionary{{u"MainWindow"_s, Dictionary{{u"Height 1080"_s, u"500"_s},
                                                                  {u"ToolBarsMovable"_s, u"Disabled"_s},
                                                                  {u"Width 1920"_s, u"400"_s}}},
                                     {u"General"_s, Dictionary{{u"Base"_s, u"16"_s}}}});
        // The incoming side has no MainWindow, so the group is made anew to hold the local height.
        // ToolBarsMovable is ordinary and counts as removed, so it does not come back with the
        // group.
        QTest::addRow("a KConfig group only this computer has, for its sizes")
            << PreferenceKind::kconfig << QStringList()
            << PlistValue(Dictionary{{u"General"_s, Dictionary{{u"Base"_s, u"16"_s}}}})
            << PlistValue(Dictionary{{u"MainWindow"_s, Dictionary{{u"Height 1080"_s, u"500"_s},
                                                                  {u"ToolBarsMovable"_s, u"Enabled"_s}}}})
            << PlistValue(Dictionary{{u"MainWindow"_s, Dictionary{{u"Height 1080"_s, u"500"_s}}},
                                     {u"General"_s, Dictionary{{u"Base"_s, u"16"_s}}}});
        // Without its width the incoming group is empty, and as there is no such group here it is
        // dropped. Otherwise the merge would create an empty MainWindow.
        QTest::addRow("a KConfig group of sizes only the other computer has is left out")
            << PreferenceKind::kconfig << QStringList()
            << PlistValue(Dictionary{{u"MainWindow"_s, Dictionary{{u"Width 1920"_s, u"900"_s}}}})
            << PlistValue(Dictionary{}) << PlistValue(Dictionary{});
        QTest::addRow("a dictionary removed on the incoming side is removed")
            << plist << QStringList() << PlistValue(Dictionary{{u"Theme"_s, u"dark"_s}})
            << PlistValue(Dictionary{{u"Toolbar"_s, Dictionary{{u"Items"_s, integer(5)}}}})
            << PlistValue(Dictionary{{u"Theme"_s, u"dark"_s}});
        // Shown survives and needs its parent, so Toolbar is kept with that key alone; the
        // ordinary Items goes.
        QTest::addRow("a dictionary removed on the incoming side keeps its excluded keys")
            << plist << QStringList{u"Toolbar/Shown"_s} << PlistValue(Dictionary{})
            << PlistValue(
                   Dictionary{{u"Toolbar"_s, Dictionary{{u"Items"_s, integer(5)}, {u"Shown"_s, true}}}})
            << PlistValue(Dictionary{{u"Toolbar"_s, Dictionary{{u"Shown"_s, true}}}});
        // Width 1920 is excluded and absent here, and State is ordinary and absent there, so
        // neither is left. The group stays as an empty dictionary because both sides have it,
        // unlike the row above where only the other computer did.
        QTest::addRow("a dictionary of excluded keys only, there on both sides, stays")
            << PreferenceKind::kconfig << QStringList()
            << PlistValue(Dictionary{{u"MainWindow"_s, Dictionary{{u"Width 1920"_s, u"900"_s}}}})
            << PlistValue(Dictionary{{u"MainWindow"_s, Dictionary{{u"State"_s, u"AAA"_s}}}})
            << PlistValue(Dictionary{{u"MainWindow"_s, Dictionary{}}});
        // Emptiness alone is no reason to drop a dictionary. This one arrived empty and did not
        // become so by losing excluded keys.
        QTest::addRow("a dictionary that came empty stays")
            << plist << QStringList() << PlistValue(Dictionary{{u"Toolbar"_s, Dictionary{}}})
            << PlistValue(Dictionary{}) << PlistValue(Dictionary{{u"Toolbar"_s, Dictionary{}}});
        // The state child is local as a whole, so window goes and search stays. In preferences,
        // tab-width takes the incoming 4 as an exception to *-width, while sidebar-width matches
        // that pattern, is absent here and is dropped.
        QTest::addRow("mousepad's state child whole, its preferences travel")
            << PreferenceKind::gsettings << QStringList()
            << PlistValue(Dictionary{
                   {u"state"_s, Dictionary{{u"window"_s, Dictionary{{u"width"_s, u"uint32 1200"_s}}}}},
                   {u"preferences"_s, Dictionary{{u"view"_s, Dictionary{{u"tab-width"_s, u"uint32 4"_s},
                                                                        {u"sidebar-width"_s, u"200"_s}}}}}})
            << PlistValue(Dictionary{
                   {u"state"_s, Dictionary{{u"search"_s, Dictionary{{u"match-case"_s, u"true"_s}}}}},
                   {u"preferences"_s, Dictionary{{u"view"_s, Dictionary{{u"tab-width"_s, u"uint32 8"_s}}}}}})
            << PlistValue(Dictionary{
                   {u"state"_s, Dictionary{{u"search"_s, Dictionary{{u"match-case"_s, u"true"_s}}}}},
                   {u"preferences"_s, Dictionary{{u"view"_s, Dictionary{{u"tab-width"_s, u"uint32 4"_s}}}}}});
        // A string has no place for the local Shown. Toolbar itself is ordinary, so the incoming
        // value wins and the excluded key beneath it is lost.
        QTest::addRow("an incoming value in place of a local dictionary")
            << plist << QStringList{u"Toolbar/Shown"_s} << PlistValue(Dictionary{{u"Toolbar"_s, u"none"_s}})
            << PlistValue(Dictionary{{u"Toolbar"_s, Dictionary{{u"Shown"_s, true}}}})
            << PlistValue(Dictionary{{u"Toolbar"_s, u"none"_s}});
        // The local string holds no Shown, so that key counts as absent here and is taken out of
        // the incoming dictionary. Items arrives as usual.
        QTest::addRow("an incoming dictionary in place of a local value")
            << plist << QStringList{u"Toolbar/Shown"_s}
            << PlistValue(
                   Dictionary{{u"Toolbar"_s, Dictionary{{u"Shown"_s, false}, {u"Items"_s, integer(2)}}}})
            << PlistValue(Dictionary{{u"Toolbar"_s, u"none"_s}})
            << PlistValue(Dictionary{{u"Toolbar"_s, Dictionary{{u"Items"_s, integer(2)}}}});
        // The sides differ in type as well as in value, which gives the type check in keepingLocal
        // something to catch.
        QTest::addRow("numbers as values: the local one, as it is")
            << plist << QStringList{u"Size"_s}
            << PlistValue(Dictionary{{u"Size"_s, PlistValue::fromReal(2.5)}})
            << PlistValue(Dictionary{{u"Size"_s, integer(1)}})
            << PlistValue(Dictionary{{u"Size"_s, integer(1)}});
    }
    // The columns hold PlistValue, while the merge works on dictionaries, so both sides are
    // unwrapped and the outcome is wrapped again for the comparison.
    void keepingLocal() {
        QFETCH(PreferenceKind, kind);
        QFETCH(QStringList, names);
        QFETCH(PlistValue, incoming);
        QFETCH(PlistValue, local);
        QFETCH(PlistValue, result);
        const PlistValue kept(
            ExcludedKeys(kind, names).keepingLocal(incoming.dictionary(), local.dictionary()));
        // QVERIFY leaves the function on failure. The lookup with at() further down therefore runs
        // only once the dictionaries are equal, when a Size in one is also in the other.
        QVERIFY(kept == result);
        // Types are kept too, not only values: a local integer is not made a real.
        if (const auto size = kept.dictionary().find(u"Size"_s); size != kept.dictionary().end())
            QCOMPARE(size->second.type(), result.dictionary().at(u"Size"_s).type());
    }

    // Pins the patterns and their order. An entry without a description is listed as
    // "<undescribed>", which equals no expected pattern, so one comparison checks both texts.
    // Changing a built-in pattern means changing these lists and the rows above.
    void defaultsAreShownPerKind() {
        const auto patterns = [](PreferenceKind kind) {
            QStringList shown;
            for (const ExcludedKeys::Default& entry : ExcludedKeys::defaults(kind))
                shown.append(entry.description.isEmpty() ? u"<undescribed>"_s : entry.pattern);
            return shown;
        };
        QCOMPARE(patterns(PreferenceKind::library),
                 (QStringList{u"NSWindow Frame *"_s, u"NSSplitView Subview Frames *"_s}));
        QCOMPARE(patterns(PreferenceKind::container), patterns(PreferenceKind::library));
        QCOMPARE(patterns(PreferenceKind::gsettings),
                 (QStringList{u"window-*"_s, u"*-width"_s, u"*-height"_s, u"state"_s}));
        QCOMPARE(patterns(PreferenceKind::kconfig),
                 (QStringList{u"MainWindow/*Width*"_s, u"MainWindow/*Height*"_s, u"MainWindow/*Position*"_s,
                              u"MainWindow/*Window-Maximized*"_s}));
    }

    // Only whether a name is refused is checked, not the reason returned with it.
    void refusal_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        QTest::addRow("empty") << QString() << true;
        QTest::addRow("a name") << u"Theme"_s << false;
        QTest::addRow("a prefix") << u"NSWindow*"_s << false;
        QTest::addRow("a star alone") << u"*"_s << false;
        // Names are not trimmed before the check for emptiness, so a single space counts as a
        // name.
        QTest::addRow("a space") << u" "_s << false;
    }
    void refusal() {
        QFETCH(QString, name);
        QFETCH(bool, refused);
        QCOMPARE(ExcludedKeys::refusal(name).has_value(), refused);
    }
};

QTEST_GUILESS_MAIN(tst_ExcludedKeys)
#include "tst_ExcludedKeys.moc"
