#pragma once

#include <QString>
#include <optional>

namespace quillory {

// Where an application's preferences were found; the raw values also name the backup folders. A desktop
// application keeps them in a GSettings path of the user's dconf database or in a KConfig file.
enum class PreferenceKind { container, library, gsettings, kconfig };

QString rawValue(PreferenceKind kind);
// Exactly "Container/Preferences", "Library/Preferences", "GSettings" or "KConfig", case-sensitive.
std::optional<PreferenceKind> preferenceKindFromRawValue(const QString& raw);

} // namespace quillory
