/*
 * Sorts applications by a lower-cased name key, either as one list or as two groups joined with
 * the synced group in front.
 */
#include "core/models/ApplicationOrdering.h"

#include <algorithm>
#include <numeric>

namespace quillory {

QList<Application> ApplicationOrdering::byName(QList<Application> applications) {
    // UTF-8 bytes order like code points; UTF-16 units would put astral characters before U+E000..U+FFFF.
    std::vector<QByteArray> keys;
    keys.reserve(applications.size());
    for (const Application& application : applications)
        keys.push_back(nameKey(application));
    // Sorting indices lets each key be computed once and leaves the applications in place until
    // the end. Bundle names b, A, a give keys b, a, a and the order 1, 2, 0, so the result is A,
    // a, b.
    std::vector<qsizetype> order(applications.size());
    std::iota(order.begin(), order.end(), 0);
    std::ranges::stable_sort(order, [&](qsizetype a, qsizetype b) { return keys[a] < keys[b]; });
    QList<Application> result;
    result.reserve(applications.size());
    for (const qsizetype index : order)
        result.append(std::move(applications[index]));
    return result;
}

QByteArray ApplicationOrdering::nameKey(const Application& application) {
    return application.propertyList().bundleName().toLower().toUtf8();
}

QList<Application> ApplicationOrdering::syncedFirst(const QList<Application>& applications,
                                                    const std::function<bool(const Application&)>& isSynced) {
    QList<Application> synced;
    QList<Application> others;
    // The predicate is asked once per application, before any sorting.
    for (const Application& application : applications)
        (isSynced(application) ? synced : others).append(application);
    return byName(std::move(synced)) + byName(std::move(others));
}

} // namespace quillory
