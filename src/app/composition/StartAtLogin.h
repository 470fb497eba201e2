#pragma once

#include <QString>
#include <expected>

namespace quillory {

// "Start at Login" for the running program: the desktop's autostart entry that starts this executable.
class StartAtLogin final {
public:
    static bool isEnabled();
    // Writes or removes the entry; the error names the file and what went wrong.
    [[nodiscard]] static std::expected<void, QString> setEnabled(bool enabled);
};

} // namespace quillory
