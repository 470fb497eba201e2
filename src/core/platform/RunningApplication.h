#pragma once

#include <QList>
#include <QString>

namespace quillory {

// One running application bundle: every process whose executable lies inside the bundle.
struct RunningApplication {
    // Empty when the bundle's Info.plist names none; such an entry never matches an identifier.
    QString bundleIdentifier;
    QString bundlePath;
    QList<qint64> processIdentifiers;

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

} // namespace quillory
