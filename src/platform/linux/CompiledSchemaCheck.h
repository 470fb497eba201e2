#pragma once

#include <QString>
#include <chrono>
#include <optional>

namespace quillory {

// GIO checks an untrusted compiled schema file as it opens it, yet aborts the whole process when it lists one
// whose tables lie past its end (a file cut short, for one). So a folder's schemas are first listed by
// GLib's own gsettings tool, in a process of its own that sees that folder alone; only a folder it lists is
// loaded here. Without the tool nothing can be checked, and the folder is loaded as before. The tool's
// verdict is kept with the bytes it was given, so a folder whose compiled file has not changed since is not
// listed again. Any thread.
class CompiledSchemaCheck final {
public:
    // Far longer than listing any real folder of schemas takes.
    static constexpr std::chrono::milliseconds timeout{30000};

    // Why the gschemas.compiled of `folder` is refused; nothing when GLib lists it (now or, for the same
    // bytes, before).
    static std::optional<QString> refusal(const QString& folder);
};

} // namespace quillory
