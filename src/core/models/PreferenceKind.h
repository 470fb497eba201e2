#pragma once

#include <QString>
#include <optional>

namespace quillory {

// Where an application's preferences file was found; the raw values also name the backup folders.
enum class PreferenceKind { container, library };

QString rawValue(PreferenceKind kind);
// Exactly "Container/Preferences" or "Library/Preferences", case-sensitive.
std::optional<PreferenceKind> preferenceKindFromRawValue(const QString& raw);

} // namespace quillory
