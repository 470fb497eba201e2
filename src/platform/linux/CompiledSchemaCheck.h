#pragma once

#include <QString>
#include <chrono>
#include <optional>

namespace quillory {

// GIO checks an untrusted compiled schema file as it opens it, yet aborts the whole process when it lists or
// reads one whose tables lie past its end (a file cut short, for one). So a folder's schemas are first
// opened, listed and read in a child process of their own; only a folder whose child got through is loaded
// here.
class CompiledSchemaCheck final {
public:
    // Far longer than listing any real folder of schemas takes.
    static constexpr std::chrono::milliseconds timeout{5000};

    // Why the gschemas.compiled of `folder` is refused; nothing when GIO can read it whole.
    static std::optional<QString> refusal(const QString& folder);
};

} // namespace quillory
