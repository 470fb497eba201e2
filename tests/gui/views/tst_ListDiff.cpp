/*
 * Checks that the deletions, insertions and moves ListDiff reports between two string arrays turn
 * the old array into the new one. Tables, shuffles and seeded random arrays go through
 * ListDiff<QString>::between(); applied() then carries out the result, and what it returns must
 * equal the new array. Deletions and the from side of a move are old indexes, insertions and the
 * to side new ones. longestIncreasingRun() works out separately how few moves a reorder can have.
 */
#include "gui/views/collection/ListDiff.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <optional>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

// "abca" → a, b, c, a: one element per character, so a table row reads like the arrays it describes.
QStringList elements(const QString& letters) {
    QStringList list;
    for (const QChar letter : letters)
        list.append(QString(letter));
    return list;
}

// Performs the changes the way a batch update does: moved elements at their targets, inserted ones from the
// new array, every other old element in its old order in the remaining places. Checks on the way that each
// staying element lands where newIndex() says.
QStringList applied(const QStringList& oldValues, const QStringList& newValues,
                    const ListDiffResult& changes) {
    // Places start empty, so a free one can be told from a taken one. For "abcdef" to "fbxcde", f
    // goes to 0 and x to 2, then b, c, d and e take 1, 3, 4 and 5.
    QList<std::optional<QString>> result(changes.newCount());
    QSet<int> leaving(changes.deletions().cbegin(), changes.deletions().cend());
    for (const auto& move : changes.moves()) {
        result[move.to] = oldValues.at(move.from);
        leaving.insert(move.from);
    }
    for (const int index : changes.insertions())
        result[index] = newValues.at(index);
    int place = 0;
    // place is left on the element just put there; the inner loop of the next round steps over it,
    // as it does over moved and inserted ones. It does not go back, which keeps the staying
    // elements in their old order.
    for (int i = 0; i < oldValues.size(); ++i) {
        if (leaving.contains(i))
            continue;
        while (place < result.size() && result.at(place))
            ++place;
        // More elements stay than there are places left. The one-element list returned here
        // matches no array the tests expect, so the caller's comparison fails.
        if (place >= result.size())
            return {u"<overflow>"_s};
        if (changes.newIndex(i) != place)
            return {u"<staying element %1 placed at %2, newIndex says %3>"_s.arg(i).arg(place).arg(
                changes.newIndex(i))};
        result[place] = oldValues.at(i);
    }
    QStringList list;
    for (const auto& value : result)
        list.append(value.value_or(u"<hole>"_s));
    return list;
}

// The longest run of increasing values, by the quadratic textbook method: the fewest moves a reorder needs.
int longestIncreasingRun(const QList<int>& values) {
    // best[i] is the length of the longest increasing selection that ends with values[i]; its
    // members need not be neighbours. For {1, 3, 0, 2}, best becomes 1, 2, 1, 2 and the result is
    // 2, so a reorder of those four needs 4 - 2 = 2 moves. An empty list gives 0.
    QList<int> best(values.size(), 1);
    int longest = 0;
    for (int i = 0; i < values.size(); ++i) {
        for (int j = 0; j < i; ++j) {
            if (values.at(j) < values.at(i))
                best[i] = std::max(best.at(i), best.at(j) + 1);
        }
        longest = std::max(longest, best.at(i));
    }
    return longest;
}

} // namespace

class tst_ListDiff : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void changes_data() {
        QTest::addColumn<QString>("oldLetters");
        QTest::addColumn<QString>("newLetters");
        QTest::addColumn<QList<int>>("deletions");
        QTest::addColumn<QList<int>>("insertions");
        // A count, not a list, because the choice of mover can be open: for "abcd" to "bacd"
        // either a or b may be the one that moves.
        QTest::addColumn<int>("moves");

        QTest::addRow("empty to empty") << u""_s << u""_s << QList<int>{} << QList<int>{} << 0;
        QTest::addRow("empty to three") << u""_s << u"abc"_s << QList<int>{} << QList<int>{0, 1, 2} << 0;
        QTest::addRow("three to empty") << u"abc"_s << u""_s << QList<int>{0, 1, 2} << QList<int>{} << 0;
        QTest::addRow("identical") << u"abcde"_s << u"abcde"_s << QList<int>{} << QList<int>{} << 0;
        QTest::addRow("insert at the front") << u"bcd"_s << u"abcd"_s << QList<int>{} << QList<int>{0} << 0;
        QTest::addRow("insert in the middle")
            << u"abde"_s << u"abcde"_s << QList<int>{} << QList<int>{2} << 0;
        QTest::addRow("append") << u"abc"_s << u"abcd"_s << QList<int>{} << QList<int>{3} << 0;
        QTest::addRow("delete the first") << u"abcd"_s << u"bcd"_s << QList<int>{0} << QList<int>{} << 0;
        // Indexes are not shifted by earlier deletions: d is 3, though it would be at 2 once a is
        // gone.
        QTest::addRow("delete two apart") << u"abcde"_s << u"bce"_s << QList<int>{0, 3} << QList<int>{} << 0;
        QTest::addRow("replace one") << u"abcd"_s << u"abxd"_s << QList<int>{2} << QList<int>{2} << 0;
        QTest::addRow("first to last") << u"abcde"_s << u"bcdea"_s << QList<int>{} << QList<int>{} << 1;
        QTest::addRow("last to first") << u"abcde"_s << u"eabcd"_s << QList<int>{} << QList<int>{} << 1;
        QTest::addRow("swap neighbours") << u"abcd"_s << u"bacd"_s << QList<int>{} << QList<int>{} << 1;
        // Read in new order, the old indexes are 4, 3, 2, 1, 0. No two of them increase, so one
        // element can stay and four move.
        QTest::addRow("reverse") << u"abcde"_s << u"edcba"_s << QList<int>{} << QList<int>{} << 4;
        QTest::addRow("move, insert and delete")
            << u"abcdef"_s << u"fbxcde"_s << QList<int>{0} << QList<int>{2} << 1;
        QTest::addRow("everything new")
            << u"abc"_s << u"xyz"_s << QList<int>{0, 1, 2} << QList<int>{0, 1, 2} << 0;
        // Equal elements pair up in order: the first old "a" with the first new "a".
        QTest::addRow("duplicates keep their order")
            << u"aab"_s << u"aab"_s << QList<int>{} << QList<int>{} << 0;
        QTest::addRow("one duplicate fewer") << u"aaa"_s << u"aa"_s << QList<int>{2} << QList<int>{} << 0;
        QTest::addRow("one duplicate more") << u"aba"_s << u"abaa"_s << QList<int>{} << QList<int>{3} << 0;
        QTest::addRow("duplicate moved behind") << u"aab"_s << u"aba"_s << QList<int>{} << QList<int>{} << 1;
        // The pairs give the old indexes 1, 3, 0, 2 in new order. Two of them at most can stay, so
        // two move.
        QTest::addRow("duplicates among others")
            << u"abab"_s << u"bbaa"_s << QList<int>{} << QList<int>{} << 2;
    }

    void changes() {
        QFETCH(QString, oldLetters);
        QFETCH(QString, newLetters);
        QFETCH(QList<int>, deletions);
        QFETCH(QList<int>, insertions);
        QFETCH(int, moves);
        const QStringList oldValues = elements(oldLetters);
        const QStringList newValues = elements(newLetters);

        const ListDiffResult changes = ListDiff<QString>::between(oldValues, newValues);

        QCOMPARE(changes.oldCount(), oldValues.size());
        // QCOMPARE leaves the function on a failure, so the count is known to be right before
        // applied() sizes its array by it.
        QCOMPARE(changes.newCount(), newValues.size());
        QCOMPARE(changes.deletions(), deletions);
        QCOMPARE(changes.insertions(), insertions);
        QCOMPARE(changes.moves().size(), moves);
        QCOMPARE(changes.hasChanges(), !deletions.isEmpty() || !insertions.isEmpty() || moves > 0);
        QCOMPARE(applied(oldValues, newValues, changes), newValues);
    }

    void movesPairEqualElements() {
        const QStringList oldValues = elements(u"abcde"_s);
        const QStringList newValues = elements(u"ebcda"_s);
        const ListDiffResult changes = ListDiff<QString>::between(oldValues, newValues);
        for (const auto& move : changes.moves())
            QCOMPARE(newValues.at(move.to), oldValues.at(move.from));
        // Each letter occurs once in both arrays, so the two mappings must undo each other for
        // moved and staying elements alike. Indexes outside the array, checked after this, give
        // -1.
        for (int i = 0; i < oldValues.size(); ++i)
            QCOMPARE(changes.oldIndex(changes.newIndex(i)), i);
        QCOMPARE(changes.newIndex(oldValues.size()), -1);
        QCOMPARE(changes.oldIndex(-1), -1);
    }

    // A change of sort order: only moves, as few as the order allows.
    void reorderIsMovesOnly_data() {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("count");
        QTest::addRow("shuffle of 12") << 7u << 12;
        QTest::addRow("shuffle of 300") << 11u << 300;
        QTest::addRow("shuffle of 1000") << 42u << 1000;
    }

    void reorderIsMovesOnly() {
        QFETCH(quint32, seed);
        QFETCH(int, count);
        QStringList oldValues;
        for (int i = 0; i < count; ++i)
            oldValues.append(u"row %1"_s.arg(i));
        QStringList newValues = oldValues;
        QRandomGenerator random(seed);
        std::shuffle(newValues.begin(), newValues.end(), random);

        const ListDiffResult changes = ListDiff<QString>::between(oldValues, newValues);

        QVERIFY(changes.deletions().isEmpty());
        QVERIFY(changes.insertions().isEmpty());
        // For each new place, the old index of its element. The values are distinct, so there is
        // one way to pair them. Those in the longest increasing selection can stay and the others
        // must move, which makes the count below the minimum.
        QList<int> oldOrder;
        for (int j = 0; j < count; ++j)
            oldOrder.append(changes.oldIndex(j));
        QCOMPARE(changes.moves().size(), count - longestIncreasingRun(oldOrder));
        QCOMPARE(applied(oldValues, newValues, changes), newValues);
    }

    // Arrays over a small alphabet, so that duplicates, inserts, deletes and moves all mix.
    void randomArraysApply_data() {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= 40; ++seed)
            QTest::addRow("seed %u", seed) << seed;
    }

    void randomArraysApply() {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        // Upper bounds are exclusive: 0 to 15 letters from a to f, so an empty array can come up,
        // and seven letters or more must repeat one.
        const auto randomLetters = [&random] {
            QString letters;
            const int length = random.bounded(0, 16);
            for (int i = 0; i < length; ++i)
                letters.append(QChar(u'a' + random.bounded(0, 6)));
            return letters;
        };
        // Two statements fix the order of the draws. As arguments of one call they could be
        // evaluated in either order, and a seed would not stand for one pair of arrays.
        const QStringList oldValues = elements(randomLetters());
        const QStringList newValues = elements(randomLetters());

        const ListDiffResult changes = ListDiff<QString>::between(oldValues, newValues);

        QCOMPARE(applied(oldValues, newValues, changes), newValues);
        QVERIFY(std::is_sorted(changes.deletions().cbegin(), changes.deletions().cend()));
        QVERIFY(std::is_sorted(changes.insertions().cbegin(), changes.insertions().cend()));
        // Nothing is deleted and inserted that could have been matched: the two sides share no value.
        QSet<QString> deleted;
        for (const int index : changes.deletions())
            deleted.insert(oldValues.at(index));
        for (const int index : changes.insertions())
            QVERIFY2(!deleted.contains(newValues.at(index)), qPrintable(newValues.at(index)));
    }
};

QTEST_GUILESS_MAIN(tst_ListDiff)
#include "tst_ListDiff.moc"
