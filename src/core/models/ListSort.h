#pragma once

#include <QString>
#include <optional>

namespace quillory {

// The two orders of the application list, in segment order.
enum class ListSort { name, synced };

QString rawValue(ListSort sort);
// Exactly "Name" or "Synced", case-sensitive; anything else is no sort.
std::optional<ListSort> listSortFromRawValue(const QString& raw);

} // namespace quillory
