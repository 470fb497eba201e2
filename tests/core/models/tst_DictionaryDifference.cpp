/*
 * Checks how two property-list dictionaries are compared into an ordered list of changes. A
 * data-driven test feeds pairs of dictionaries to DictionaryDifference::between, flattens each
 * change into a sign and a slash-joined path, and compares the lines in order, so a wrong order
 * fails like a wrong kind. It also checks that each change carries the old and new values its kind
 * calls for.
 */
#include "core/models/DictionaryDifference.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;

Q_DECLARE_METATYPE(quillory::PlistValue)

namespace {

using Dictionary = PlistValue::Dictionary;

// "+path", "-path" or "~path" per change, in order.
QStringList summary(const std::vector<DictionaryDifference::Change>& changes) {
    QStringList lines;
    for (const auto& change : changes) {
        // Any kind other than added or removed falls through to the tilde, so a further kind would
        // also show up as a change of value.
        const QChar sign = change.kind == DictionaryDifference::Kind::added     ? u'+'
                           : change.kind == DictionaryDifference::Kind::removed ? u'-'
                                                                                : u'~';
        // A change at the path Window, Width with kind changed becomes "~Window/Width". Keys in
        // the rows must not contain a slash, or two different paths could read the same.
        lines.append(sign + change.path.join(u'/'));
    }
    return lines;
}

} // namespace

class tst_DictionaryDifference : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void between_data() {
        QTest::addColumn<PlistValue>("before");
        QTest::addColumn<PlistValue>("after");
        QTest::addColumn<QStringList>("changes");
        const Dictionary theme{{u"Theme"_s, u"Light"_s}};
        QTest::addRow("equal") << PlistValue(theme) << PlistValue(theme) << QStringList();
        QTest::addRow("added") << PlistValue(Dictionary{}) << PlistValue(theme) << QStringList{u"+Theme"_s};
        QTest::addRow("removed") << PlistValue(theme) << PlistValue(Dictionary{}) << QStringList{u"-Theme"_s};
        QTest::addRow("changed") << PlistValue(theme) << PlistValue(Dictionary{{u"Theme"_s, u"Dark"_s}})
                                 << QStringList{u"~Theme"_s};
        // Integer 1 and real 1.0 count as equal, so no change is expected.
        QTest::addRow("a number by value")
            << PlistValue(Dictionary{{u"Size"_s, PlistValue::fromInteger(1)}})
            << PlistValue(Dictionary{{u"Size"_s, PlistValue::fromReal(1.0)}}) << QStringList();
        QTest::addRow("another type")
            << PlistValue(Dictionary{{u"Size"_s, PlistValue::fromInteger(1)}})
            << PlistValue(Dictionary{{u"Size"_s, u"1"_s}}) << QStringList{u"~Size"_s};
        // Changes follow key order inside the group, not their kind: Old, then Tabs, then Width.
        // Tabs is new as a whole but is reported by its leaf, Tabs/Shown.
        QTest::addRow("nested paths")
            << PlistValue(Dictionary{
                   {u"Window"_s, Dictionary{{u"Width"_s, PlistValue::fromInteger(800)}, {u"Old"_s, true}}}})
            << PlistValue(Dictionary{{u"Window"_s, Dictionary{{u"Width"_s, PlistValue::fromInteger(900)},
                                                              {u"Tabs"_s, Dictionary{{u"Shown"_s, true}}}}}})
            << QStringList{u"-Window/Old"_s, u"+Window/Tabs/Shown"_s, u"~Window/Width"_s};
        // An empty dictionary has no keys to report, so it stands for itself as Window/Empty;
        // otherwise its removal would go unnoticed.
        QTest::addRow("a dictionary removed whole, by its keys")
            << PlistValue(Dictionary{{u"Window"_s, Dictionary{{u"Width"_s, PlistValue::fromInteger(800)},
                                                              {u"Empty"_s, Dictionary{}}}}})
            << PlistValue(Dictionary{}) << QStringList{u"-Window/Empty"_s, u"-Window/Width"_s};
        // When one side is not a dictionary, the change is reported once at Window, without a
        // separate removal of Window/Width.
        QTest::addRow("a dictionary becoming a value")
            << PlistValue(Dictionary{{u"Window"_s, Dictionary{{u"Width"_s, PlistValue::fromInteger(800)}}}})
            << PlistValue(Dictionary{{u"Window"_s, u"none"_s}}) << QStringList{u"~Window"_s};
        // Swapping two elements gives one change at the array's own path, with no element index.
        QTest::addRow("arrays compare whole")
            << PlistValue(Dictionary{{u"Recent"_s, PlistValue::Array{u"a"_s, u"b"_s}}})
            << PlistValue(Dictionary{{u"Recent"_s, PlistValue::Array{u"b"_s, u"a"_s}}})
            << QStringList{u"~Recent"_s};
        QTest::addRow("in key order")
            << PlistValue(Dictionary{{u"b"_s, true}, {u"d"_s, true}})
            << PlistValue(Dictionary{{u"a"_s, true}, {u"c"_s, true}, {u"d"_s, false}})
            << QStringList{u"+a"_s, u"-b"_s, u"+c"_s, u"~d"_s};
    }
    void between() {
        QFETCH(PlistValue, before);
        QFETCH(PlistValue, after);
        QFETCH(QStringList, changes);
        const auto found = DictionaryDifference::between(before.dictionary(), after.dictionary());
        QCOMPARE(summary(found), changes);
        for (const auto& change : found) {
            // An added key has no old value and a removed key has no new one; a changed key must
            // have both.
            QCOMPARE(change.before.has_value(), change.kind != DictionaryDifference::Kind::added);
            QCOMPARE(change.after.has_value(), change.kind != DictionaryDifference::Kind::removed);
        }
    }
};

QTEST_GUILESS_MAIN(tst_DictionaryDifference)
#include "tst_DictionaryDifference.moc"
