/*
 * Checks the three-way merge of property-list dictionaries: a common base, the local state and the
 * incoming state. The first data-driven test compares the merged dictionary and three path lists,
 * which tell apart local changes that survived, local changes that lost and incoming changes that
 * were applied. The second does the same through mergeOver, where two earlier states serve as
 * common ground. The last one checks merges whose result must equal one side exactly. The rows
 * together fix the rules: leaves merge key by key through nested dictionaries, arrays merge as
 * single values, and the incoming side wins a conflict.
 */
#include "core/models/DictionaryMerge.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;

Q_DECLARE_METATYPE(quillory::PlistValue)

namespace {

using Dictionary = PlistValue::Dictionary;

// Keeps the order of the paths, so the comparisons below also check the order in which the merge
// reports them.
QStringList joined(const std::vector<QStringList>& paths) {
    QStringList lines;
    for (const QStringList& path : paths)
        lines.append(path.join(u'/'));
    return lines;
}

PlistValue integer(std::int64_t value) {
    return PlistValue::fromInteger(value);
}

} // namespace

class tst_DictionaryMerge : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Values in a row are streamed in the order of these columns. A conflicting key appears in
    // both replaced and taken, since the local change is lost and the incoming one applied. A key
    // on which both sides end up equal appears in no list.
    void merge_data() {
        QTest::addColumn<PlistValue>("base");
        QTest::addColumn<PlistValue>("local");
        QTest::addColumn<PlistValue>("incoming");
        QTest::addColumn<QStringList>("keepsLocal");
        QTest::addColumn<PlistValue>("merged");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("replaced");
        QTest::addColumn<QStringList>("taken");

        const Dictionary base{{u"Theme"_s, u"Light"_s}, {u"Size"_s, integer(12)}, {u"Font"_s, u"Serif"_s}};
        // Builds one side of a row as a variation of base: changed or new keys first, then the
        // keys to leave out. It works on a copy, so rows do not affect each other.
        auto with = [&](std::initializer_list<std::pair<const QString, PlistValue>> changes,
                        const QStringList& removed = {}) {
            Dictionary result = base;
            for (const auto& [key, value] : changes)
                result.insert_or_assign(key, value);
            // Removal comes last, so a key named in both arguments ends up absent.
            for (const QString& key : removed)
                result.erase(key);
            return PlistValue(result);
        };

        QTest::addRow("nothing changed")
            << PlistValue(base) << PlistValue(base) << PlistValue(base) << QStringList() << PlistValue(base)
            << QStringList() << QStringList() << QStringList();
        QTest::addRow("incoming side only")
            << PlistValue(base) << PlistValue(base) << with({{u"Theme"_s, u"Dark"_s}}) << QStringList()
            << with({{u"Theme"_s, u"Dark"_s}}) << QStringList() << QStringList() << QStringList{u"Theme"_s};
        QTest::addRow("local side only")
            << PlistValue(base) << with({{u"Size"_s, integer(14)}}) << PlistValue(base) << QStringList()
            << with({{u"Size"_s, integer(14)}}) << QStringList{u"Size"_s} << QStringList() << QStringList();
        // The kept paths are expected in key order, Font before Size, although the local side
        // names Size first.
        QTest::addRow("different keys on each side")
            << PlistValue(base) << with({{u"Size"_s, integer(14)}, {u"Font"_s, u"Mono"_s}})
            << with({{u"Theme"_s, u"Dark"_s}}) << QStringList()
            << with({{u"Size"_s, integer(14)}, {u"Font"_s, u"Mono"_s}, {u"Theme"_s, u"Dark"_s}})
            << QStringList{u"Font"_s, u"Size"_s} << QStringList() << QStringList{u"Theme"_s};
        // Both sides went from Light to Dark, so there is nothing to keep, replace or take.
        QTest::addRow("both sides to the same value")
            << PlistValue(base) << with({{u"Theme"_s, u"Dark"_s}}) << with({{u"Theme"_s, u"Dark"_s}})
            << QStringList() << with({{u"Theme"_s, u"Dark"_s}}) << QStringList() << QStringList()
            << QStringList();
        // Theme went to Blue locally and Dark incoming, so Dark wins and Theme is both replaced
        // and taken. Size changed only locally, so 14 survives beside it: a conflict on one key
        // does not cost the local side its other changes.
        QTest::addRow("both sides differently: incoming wins")
            << PlistValue(base) << with({{u"Theme"_s, u"Blue"_s}, {u"Size"_s, integer(14)}})
            << with({{u"Theme"_s, u"Dark"_s}}) << QStringList()
            << with({{u"Theme"_s, u"Dark"_s}, {u"Size"_s, integer(14)}}) << QStringList{u"Size"_s}
            << QStringList{u"Theme"_s} << QStringList{u"Theme"_s};
        // Without a base value, 2 against 3 is still a conflict, and the incoming 3 wins.
        QTest::addRow("added on both sides differently")
            << PlistValue(base) << with({{u"Zoom"_s, integer(2)}}) << with({{u"Zoom"_s, integer(3)}})
            << QStringList() << with({{u"Zoom"_s, integer(3)}}) << QStringList() << QStringList{u"Zoom"_s}
            << QStringList{u"Zoom"_s};
        // A removal is a change like any other: Font stays absent and is listed as kept, instead
        // of coming back from the unchanged incoming side.
        QTest::addRow("removed locally, unchanged incoming")
            << PlistValue(base) << with({}, {u"Font"_s}) << PlistValue(base) << QStringList()
            << with({}, {u"Font"_s}) << QStringList{u"Font"_s} << QStringList() << QStringList();
        // The incoming removal is applied and listed as taken, while the local Size of 14
        // survives.
        QTest::addRow("removed incoming, unchanged locally")
            << PlistValue(base) << with({{u"Size"_s, integer(14)}}) << with({}, {u"Font"_s}) << QStringList()
            << with({{u"Size"_s, integer(14)}}, {u"Font"_s}) << QStringList{u"Size"_s} << QStringList()
            << QStringList{u"Font"_s};
        QTest::addRow("removed on both sides")
            << PlistValue(base) << with({}, {u"Font"_s}) << with({}, {u"Font"_s}) << QStringList()
            << with({}, {u"Font"_s}) << QStringList() << QStringList() << QStringList();
        // The local removal loses to the incoming edit, so Font returns as Mono.
        QTest::addRow("removed locally, changed incoming: incoming wins")
            << PlistValue(base) << with({}, {u"Font"_s}) << with({{u"Font"_s, u"Mono"_s}}) << QStringList()
            << with({{u"Font"_s, u"Mono"_s}}) << QStringList() << QStringList{u"Font"_s}
            << QStringList{u"Font"_s};
        // The incoming removal also wins over a local edit, so Mono is dropped and Font is listed
        // as replaced although it is absent from the result.
        QTest::addRow("changed locally, removed incoming: incoming wins")
            << PlistValue(base) << with({{u"Font"_s, u"Mono"_s}}) << with({}, {u"Font"_s}) << QStringList()
            << with({}, {u"Font"_s}) << QStringList() << QStringList{u"Font"_s} << QStringList{u"Font"_s};

        // Gives a group with two plain leaves and one leaf a level deeper, so the nested rows also
        // exercise recursion into Tabs.
        const auto window = [](std::int64_t width, std::int64_t height, bool tabs) {
            return PlistValue(Dictionary{{u"Width"_s, integer(width)},
                                         {u"Height"_s, integer(height)},
                                         {u"Tabs"_s, Dictionary{{u"Shown"_s, tabs}}}});
        };
        // From 800 by 600, the local side sets the width to 900 and the incoming side the height
        // to 700 and Shown to true. All three changes land in one group; treating Window as a
        // single value would lose the width.
        QTest::addRow("nested: different keys of one group")
            << PlistValue(Dictionary{{u"Window"_s, window(800, 600, false)}})
            << PlistValue(Dictionary{{u"Window"_s, window(900, 600, false)}})
            << PlistValue(Dictionary{{u"Window"_s, window(800, 700, true)}}) << QStringList()
            << PlistValue(Dictionary{{u"Window"_s, window(900, 700, true)}}) << QStringList{u"Window/Width"_s}
            << QStringList() << QStringList{u"Window/Height"_s, u"Window/Tabs/Shown"_s};
        // Width is in conflict, 900 against 1000, and the incoming 1000 wins. The local height of
        // 500 survives, because the conflict is settled per leaf and not for the whole window.
        QTest::addRow("nested: the same key differently")
            << PlistValue(Dictionary{{u"Window"_s, window(800, 600, false)}})
            << PlistValue(Dictionary{{u"Window"_s, window(900, 500, false)}})
            << PlistValue(Dictionary{{u"Window"_s, window(1000, 600, false)}}) << QStringList()
            << PlistValue(Dictionary{{u"Window"_s, window(1000, 500, false)}})
            << QStringList{u"Window/Height"_s} << QStringList{u"Window/Width"_s}
            << QStringList{u"Window/Width"_s};
        // Window is missing from the base, yet the two new groups are joined by key instead of the
        // incoming group replacing the local one.
        QTest::addRow("nested: a group added on both sides, merged by its keys")
            << PlistValue(Dictionary{})
            << PlistValue(Dictionary{{u"Window"_s, Dictionary{{u"Width"_s, integer(900)}}}})
            << PlistValue(Dictionary{{u"Window"_s, Dictionary{{u"Height"_s, integer(700)}}}}) << QStringList()
            << PlistValue(Dictionary{
                   {u"Window"_s, Dictionary{{u"Width"_s, integer(900)}, {u"Height"_s, integer(700)}}}})
            << QStringList{u"Window/Width"_s} << QStringList() << QStringList{u"Window/Height"_s};
        // The incoming edit of Width brings the whole group back, with its unchanged Height and
        // Shown too, so the result is not a window with a width alone. All three leaves count as
        // replaced, since the local side had removed each of them, but only Width is taken, as the
        // other two incoming values equal the base.
        QTest::addRow("nested: a group removed locally and changed incoming")
            << PlistValue(Dictionary{{u"Window"_s, window(800, 600, false)}}) << PlistValue(Dictionary{})
            << PlistValue(Dictionary{{u"Window"_s, window(900, 600, false)}}) << QStringList()
            << PlistValue(Dictionary{{u"Window"_s, window(900, 600, false)}}) << QStringList()
            << QStringList{u"Window/Height"_s, u"Window/Tabs/Shown"_s, u"Window/Width"_s}
            << QStringList{u"Window/Width"_s};

        // Locally the last element becomes 4 and incoming the first becomes 0. Merging by element
        // would give 0, 2, 4; the expected result is the incoming array as it stands, 0, 2, 3.
        const PlistValue::Array three{integer(1), integer(2), integer(3)};
        QTest::addRow("arrays are values: changed on both sides, incoming wins whole")
            << PlistValue(Dictionary{{u"Recent"_s, three}})
            << PlistValue(Dictionary{{u"Recent"_s, PlistValue::Array{integer(1), integer(2), integer(4)}}})
            << PlistValue(Dictionary{{u"Recent"_s, PlistValue::Array{integer(0), integer(2), integer(3)}}})
            << QStringList()
            << PlistValue(Dictionary{{u"Recent"_s, PlistValue::Array{integer(0), integer(2), integer(3)}}})
            << QStringList() << QStringList{u"Recent"_s} << QStringList{u"Recent"_s};
        // The shortened local array is kept as one value; the two elements it dropped are not
        // brought back from the unchanged incoming side.
        QTest::addRow("arrays are values: changed on one side, taken whole")
            << PlistValue(Dictionary{{u"Recent"_s, three}})
            << PlistValue(Dictionary{{u"Recent"_s, PlistValue::Array{integer(1)}}})
            << PlistValue(Dictionary{{u"Recent"_s, three}}) << QStringList()
            << PlistValue(Dictionary{{u"Recent"_s, PlistValue::Array{integer(1)}}})
            << QStringList{u"Recent"_s} << QStringList() << QStringList();

        // Zoom going from 1 to 1.0 is not a local change, so it is missing from the kept list. The
        // incoming Size of 14 is the one change reported.
        QTest::addRow("numbers by value: 1.0 on one side is no change")
            << PlistValue(Dictionary{{u"Zoom"_s, integer(1)}, {u"Size"_s, integer(12)}})
            << PlistValue(Dictionary{{u"Zoom"_s, PlistValue::fromReal(1.0)}, {u"Size"_s, integer(12)}})
            << PlistValue(Dictionary{{u"Zoom"_s, integer(1)}, {u"Size"_s, integer(14)}}) << QStringList()
            << PlistValue(Dictionary{{u"Zoom"_s, PlistValue::fromReal(1.0)}, {u"Size"_s, integer(14)}})
            << QStringList() << QStringList() << QStringList{u"Size"_s};
        // Both sides left 1 for the same number, so this is agreement and not a conflict, despite
        // the different number types.
        QTest::addRow("numbers by value: 2 and 2.0 on the two sides agree")
            << PlistValue(Dictionary{{u"Zoom"_s, integer(1)}})
            << PlistValue(Dictionary{{u"Zoom"_s, integer(2)}})
            << PlistValue(Dictionary{{u"Zoom"_s, PlistValue::fromReal(2.0)}}) << QStringList()
            << PlistValue(Dictionary{{u"Zoom"_s, integer(2)}}) << QStringList() << QStringList()
            << QStringList();
        // The counterpart of the rows above: 1.5 differs from 1 in value, so it is a real local
        // change and is kept.
        QTest::addRow("numbers by value: 1.5 is a change")
            << PlistValue(Dictionary{{u"Zoom"_s, integer(1)}})
            << PlistValue(Dictionary{{u"Zoom"_s, PlistValue::fromReal(1.5)}})
            << PlistValue(Dictionary{{u"Zoom"_s, integer(1)}}) << QStringList()
            << PlistValue(Dictionary{{u"Zoom"_s, PlistValue::fromReal(1.5)}}) << QStringList{u"Zoom"_s}
            << QStringList() << QStringList();
        // The text "1" does not equal the integer 1, so the local side has changed Zoom. With the
        // incoming 2 that makes a conflict, which the incoming side wins.
        QTest::addRow("a number against its text is a change")
            << PlistValue(Dictionary{{u"Zoom"_s, integer(1)}}) << PlistValue(Dictionary{{u"Zoom"_s, u"1"_s}})
            << PlistValue(Dictionary{{u"Zoom"_s, integer(2)}}) << QStringList()
            << PlistValue(Dictionary{{u"Zoom"_s, integer(2)}}) << QStringList() << QStringList{u"Zoom"_s}
            << QStringList{u"Zoom"_s};

        // Theme stays Light although only the incoming side changed it. Such a key is left out of
        // all three lists, while Size still takes the incoming 9.
        QTest::addRow("a key that keeps the local value, changed incoming")
            << PlistValue(base) << PlistValue(base)
            << with({{u"Theme"_s, u"Dark"_s}, {u"Size"_s, integer(9)}}) << QStringList{u"Theme"_s}
            << with({{u"Size"_s, integer(9)}}) << QStringList() << QStringList() << QStringList{u"Size"_s};
        // Keeping the local value includes keeping its absence: the incoming Dark does not bring
        // Theme back, where without the exception it would win over the removal.
        QTest::addRow("a key that keeps the local value stays absent")
            << PlistValue(base) << with({}, {u"Theme"_s}) << with({{u"Theme"_s, u"Dark"_s}})
            << QStringList{u"Theme"_s} << with({}, {u"Theme"_s}) << QStringList() << QStringList()
            << QStringList();
        // The exception applies to one path inside a group. Width stays at the local 900 against
        // the incoming 1000 and is not listed as kept, while its sibling Height still takes 700.
        QTest::addRow("a nested key that keeps the local value")
            << PlistValue(Dictionary{{u"Window"_s, window(800, 600, false)}})
            << PlistValue(Dictionary{{u"Window"_s, window(900, 600, false)}})
            << PlistValue(Dictionary{{u"Window"_s, window(1000, 700, false)}})
            << QStringList{u"Window/Width"_s}
            << PlistValue(Dictionary{{u"Window"_s, window(900, 700, false)}}) << QStringList()
            << QStringList() << QStringList{u"Window/Height"_s};
    }
    void merge() {
        QFETCH(PlistValue, base);
        QFETCH(PlistValue, local);
        QFETCH(PlistValue, incoming);
        QFETCH(QStringList, keepsLocal);
        QFETCH(PlistValue, merged);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, replaced);
        QFETCH(QStringList, taken);

        // The merge asks with a path as a list of keys, and the column holds joined paths, so the
        // path is joined before the lookup. The match is exact: listing Window would not answer
        // for Window/Width.
        const DictionaryMerge::KeepsLocal keeps = [&](const QStringList& path) {
            return keepsLocal.contains(path.join(u'/'));
        };
        const DictionaryMerge::Result result =
            DictionaryMerge::merge(base.dictionary(), local.dictionary(), incoming.dictionary(), keeps);
        // The merged dictionary is wrapped so that it can be compared with the column's
        // PlistValue. The three lists are checked separately, since a right result could still
        // come with wrong reports.
        QVERIFY(PlistValue(result.merged) == merged);
        QCOMPARE(joined(result.kept), kept);
        QCOMPARE(joined(result.replaced), replaced);
        QCOMPARE(joined(result.taken), taken);
    }

    // This computer's last push counts as common ground beside what it last received: the other computer may
    // have changed its preferences before it had that push, or after.
    void aPushCountsBesideWhatWasReceived_data() {
        QTest::addColumn<PlistValue>("received");
        QTest::addColumn<PlistValue>("pushed");
        QTest::addColumn<PlistValue>("local");
        QTest::addColumn<PlistValue>("incoming");
        QTest::addColumn<PlistValue>("merged");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("replaced");
        QTest::addColumn<QStringList>("taken");
        // Two independent keys are enough: A carries the change that was pushed, B mostly a change
        // made on the other computer.
        const auto values = [](const QString& a, const QString& b) {
            return PlistValue(Dictionary{{u"A"_s, a}, {u"B"_s, b}});
        };
        // The incoming a0 equals what was received, so it is old and not a change, and the local
        // a1 stays. With the push as the only base, a0 would look like a new incoming change and
        // undo a1.
        QTest::addRow("changed apart: the other had not seen the push")
            << values(u"a0"_s, u"b0"_s) << values(u"a1"_s, u"b0"_s) << values(u"a1"_s, u"b0"_s)
            << values(u"a0"_s, u"b1"_s) << values(u"a1"_s, u"b1"_s) << QStringList{u"A"_s} << QStringList()
            << QStringList{u"B"_s};
        // The incoming a1 equals the push, so the later local a2 stays. With the received state as
        // the only base, a0 would have changed on both sides and a1 would win.
        QTest::addRow("changed here again after the push the other had")
            << values(u"a0"_s, u"b0"_s) << values(u"a1"_s, u"b0"_s) << values(u"a2"_s, u"b0"_s)
            << values(u"a1"_s, u"b1"_s) << values(u"a2"_s, u"b1"_s) << QStringList{u"A"_s} << QStringList()
            << QStringList{u"B"_s};
        // The incoming a3 matches neither the received a0 nor the pushed a1, so it is a real
        // change. It conflicts with the local a2 and wins.
        QTest::addRow("changed on both after the push")
            << values(u"a0"_s, u"b0"_s) << values(u"a1"_s, u"b0"_s) << values(u"a2"_s, u"b0"_s)
            << values(u"a3"_s, u"b0"_s) << values(u"a3"_s, u"b0"_s) << QStringList() << QStringList{u"A"_s}
            << QStringList{u"A"_s};
        // Both sides hold the pushed a1, so A is not listed, even though it differs from the
        // received a0. Only B is taken.
        QTest::addRow("nothing changed here since the push")
            << values(u"a0"_s, u"b0"_s) << values(u"a1"_s, u"b0"_s) << values(u"a1"_s, u"b0"_s)
            << values(u"a1"_s, u"b1"_s) << values(u"a1"_s, u"b1"_s) << QStringList() << QStringList()
            << QStringList{u"B"_s};
    }
    void aPushCountsBesideWhatWasReceived() {
        QFETCH(PlistValue, received);
        QFETCH(PlistValue, pushed);
        QFETCH(PlistValue, local);
        QFETCH(PlistValue, incoming);
        QFETCH(PlistValue, merged);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, replaced);
        QFETCH(QStringList, taken);
        // The two earlier states are passed by address, so the fetched values must stay alive
        // during the call. No rule for keeping local values is given here.
        const DictionaryMerge::Result result = DictionaryMerge::mergeOver(
            {&received.dictionary(), &pushed.dictionary()}, local.dictionary(), incoming.dictionary());
        QVERIFY(PlistValue(result.merged) == merged);
        QCOMPARE(joined(result.kept), kept);
        QCOMPARE(joined(result.replaced), replaced);
        QCOMPARE(joined(result.taken), taken);
    }

    // The merge of a side with itself, or against a base equal to one side, is that side.
    void aSideAloneIsTakenAsItIs() {
        // The changed side differs from the base in several ways at once: A is gone, B is a new
        // array, and inside G one leaf changes and another is added.
        const Dictionary base{{u"A"_s, integer(1)}, {u"G"_s, Dictionary{{u"X"_s, true}}}};
        const Dictionary changed{{u"B"_s, PlistValue::Array{integer(1)}},
                                 {u"G"_s, Dictionary{{u"X"_s, false}, {u"Y"_s, PlistValue::fromReal(0.5)}}}};
        // In turn: only the incoming side changed, only the local side changed, both made the same
        // changes, and both hold the same content over an empty base. Each must give the changed
        // dictionary exactly, including the absence of A.
        QVERIFY(DictionaryMerge::merge(base, base, changed).merged == changed);
        QVERIFY(DictionaryMerge::merge(base, changed, base).merged == changed);
        QVERIFY(DictionaryMerge::merge(base, changed, changed).merged == changed);
        QVERIFY(DictionaryMerge::merge(Dictionary{}, changed, changed).merged == changed);
    }
};

QTEST_GUILESS_MAIN(tst_DictionaryMerge)
#include "tst_DictionaryMerge.moc"
