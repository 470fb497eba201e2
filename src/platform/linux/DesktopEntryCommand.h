#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quillory {

// The command a desktop entry's Exec runs when it opens no file: its program resolved through PATH, then its
// arguments, the field codes (%f, %U, %i, ...) left out.
class DesktopEntryCommand final {
public:
    static std::optional<QStringList> of(const QString& desktopFile);
};

} // namespace quillory
