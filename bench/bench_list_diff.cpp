// The list diff on arrays of application rows: time at 1,000, 10,000 and 100,000 rows with a handful of
// changes (one row changed, one inserted, one deleted, two moved), the growth from 10,000 to 100,000 (about
// 10 for linear time), and 10,000 rows against a budget of 2 ms. Rows are built beforehand, as the list
// builds its models before it diffs them. Usage: bench_list_diff
#include "gui/features/list/ApplicationListItemModel.h"
#include "gui/views/collection/ListDiff.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

ApplicationListItemModel makeModel(int index, bool synced = false) {
    const QString name = u"Application %1"_s.arg(index);
    const QString identifier = u"com.vendor%1.app%2"_s.arg(index % 97).arg(index);
    Application application(
        QUrl::fromLocalFile(u"/Applications/%1.app"_s.arg(name)),
        ApplicationPropertyList(QString::number(100 + index % 50), identifier, name, std::nullopt,
                                u"/Applications/%1.app/Contents/Info.plist"_s.arg(name),
                                u"%1.%2"_s.arg(index % 9).arg(index % 13)),
        Preferences(identifier + u".plist"_s, std::nullopt, PreferenceKind::library,
                    QUrl::fromLocalFile(u"/home/user/Library/Preferences/%1.plist"_s.arg(identifier))),
        false);
    return ApplicationListItemModel(name, application.propertyList().versionString(), synced, application);
}

struct Arrays {
    QList<ApplicationListItemModel> before;
    QList<ApplicationListItemModel> after;
    // `before` built a second time, unchanged.
    QList<ApplicationListItemModel> same;
};

Arrays arrays(int count) {
    Arrays result;
    result.before.reserve(count);
    result.after.reserve(count + 1);
    // Built twice, as the list builds new rows from every new catalogue: equal values, nothing shared.
    for (int i = 0; i < count; ++i) {
        result.before.append(makeModel(i));
        result.after.append(makeModel(i));
    }
    result.same = result.after;
    result.after[count / 3] = makeModel(count / 3, true);
    result.after.insert(count / 2, makeModel(count + 1));
    result.after.removeAt(count / 4);
    result.after.move(count / 5, count - 10);
    result.after.move(count - 3, 2);
    return result;
}

double medianMilliseconds(const Arrays& input, int runs) {
    std::vector<double> times;
    int changes = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const ListDiffResult diff = ListDiff<ApplicationListItemModel>::between(input.before, input.after);
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        changes = static_cast<int>(diff.deletions().size() + diff.insertions().size() + diff.moves().size());
    }
    if (changes != 6) // one replaced row counts as a deletion and an insertion
        std::printf("unexpected diff: %d changes\n", changes);
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Every row compared once with its equal: what any diff that matches rows by equality pays at least.
double comparisonMilliseconds(const Arrays& input, int runs) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const bool equal = std::equal(input.before.cbegin(), input.before.cend(), input.same.cbegin());
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (!equal)
            std::printf("unexpected: the rows differ\n");
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main() {
    double at10k = 0;
    double at100k = 0;
    for (const int count : {1000, 10000, 100000}) {
        const Arrays input = arrays(count);
        const double time = medianMilliseconds(input, count >= 100000 ? 7 : 21);
        std::printf("diff, %d rows, a handful of changes: %.2f ms\n", count, time);
        if (count == 10000) {
            at10k = time;
            std::printf("comparing the %d rows once each, in order: %.2f ms\n", count,
                        comparisonMilliseconds(input, 21));
        }
        if (count == 100000)
            at100k = time;
    }
    std::printf("growth 100,000 / 10,000 rows: %.1fx (linear: about 10x)\n", at100k / at10k);
    std::printf("diff, 10,000 rows, a handful of changes: %.2f ms (budget 2 ms, %.2f of it)\n", at10k,
                at10k / 2.0);
    return 0;
}
