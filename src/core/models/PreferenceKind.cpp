/*
 * Turns each preference kind into its stored string and back, matching the whole text, so a string
 * that differs in a single character yields no kind.
 */
#include "core/models/PreferenceKind.h"

using namespace Qt::StringLiterals;

namespace quillory {

QString rawValue(PreferenceKind kind) {
    return kind == PreferenceKind::container ? u"Container/Preferences"_s : u"Library/Preferences"_s;
}

std::optional<PreferenceKind> preferenceKindFromRawValue(const QString& raw) {
    if (raw == u"Container/Preferences"_s)
        return PreferenceKind::container;
    if (raw == u"Library/Preferences"_s)
        return PreferenceKind::library;
    return std::nullopt;
}

} // namespace quillory
