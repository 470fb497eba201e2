#pragma once

#include <QString>

namespace quillory {

// The badge on the program's launcher icon.
class DockTile {
public:
    virtual ~DockTile() = default;
    // A decimal count shows it as the badge; an empty label removes the badge. Main thread.
    virtual void setBadgeLabel(const QString& label) = 0;
};

} // namespace quillory
