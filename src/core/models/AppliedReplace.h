#pragma once

#include "core/models/HistoryVersion.h"

#include <QMetaType>
#include <QString>

namespace quillory {

// What one apply did to an application's local preferences, as the Undo on its notification needs it: the
// version of the history it kept (what it replaced), and what it wrote in its place, by hash. With both an
// undo puts back exactly what that apply replaced, and can tell whether the file changed since.
struct AppliedReplace {
    HistoryVersion kept;
    // Lower-case hexadecimal SHA-256 of what the apply wrote (PreferencesHistory::hashOf).
    QString writtenHash;
    friend bool operator==(const AppliedReplace&, const AppliedReplace&) = default;
};

} // namespace quillory

Q_DECLARE_METATYPE(quillory::AppliedReplace)
