/*
 * Converts the list order to text and back; both functions must use the same spellings for a value
 * to survive.
 */
#include "core/models/ListSort.h"

using namespace Qt::StringLiterals;

namespace quillory {

QString rawValue(ListSort sort) {
    return sort == ListSort::synced ? u"Synced"_s : u"Name"_s;
}

std::optional<ListSort> listSortFromRawValue(const QString& raw) {
    if (raw == u"Name"_s)
        return ListSort::name;
    if (raw == u"Synced"_s)
        return ListSort::synced;
    return std::nullopt;
}

} // namespace quillory
