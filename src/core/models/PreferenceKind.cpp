/*
 * Turns each preference kind into its fixed text and back. Both functions spell out the same four
 * strings, so a text changed in one must change in the other, or a written value no longer reads
 * back.
 */
#include "core/models/PreferenceKind.h"

using namespace Qt::StringLiterals;

namespace quillory {

QString rawValue(PreferenceKind kind) {
    switch (kind) {
    case PreferenceKind::container:
        return u"Container/Preferences"_s;
    case PreferenceKind::library:
        return u"Library/Preferences"_s;
    case PreferenceKind::gsettings:
        return u"GSettings"_s;
    case PreferenceKind::kconfig:
        return u"KConfig"_s;
    }
    // Reached only by a value outside the enumeration, which yields a null string.
    return {};
}

std::optional<PreferenceKind> preferenceKindFromRawValue(const QString& raw) {
    if (raw == u"Container/Preferences"_s)
        return PreferenceKind::container;
    if (raw == u"Library/Preferences"_s)
        return PreferenceKind::library;
    if (raw == u"GSettings"_s)
        return PreferenceKind::gsettings;
    if (raw == u"KConfig"_s)
        return PreferenceKind::kconfig;
    return std::nullopt;
}

} // namespace quillory
