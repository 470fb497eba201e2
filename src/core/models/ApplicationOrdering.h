#pragma once

#include "core/models/Application.h"

#include <QByteArray>
#include <QList>
#include <functional>

namespace quillory {

// The list's orders: "by name" compares lower-cased bundle names (full Unicode case mapping) by code point,
// stably; "synced first" puts the synced applications, by name, before the others, by name.
class ApplicationOrdering final {
public:
    static QList<Application> byName(QList<Application> applications);
    // What "by name" compares: the lower-cased bundle name in UTF-8, for callers that keep it between sorts.
    static QByteArray nameKey(const Application& application);
    static QList<Application> syncedFirst(const QList<Application>& applications,
                                          const std::function<bool(const Application&)>& isSynced);
};

} // namespace quillory
