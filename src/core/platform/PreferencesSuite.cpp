#include "core/platform/PreferencesSuite.h"

#include "core/platform/ProgramBundle.h"
#include "plist/PropertyListReader.h"

using namespace Qt::StringLiterals;

namespace quillory {

PreferencesSuite::PreferencesSuite(QString libraryDirectory, QString suiteName)
    : m_libraryDirectory(std::move(libraryDirectory)), m_suiteName(std::move(suiteName)) {}

std::optional<PreferencesSuite> PreferencesSuite::open(const QString& libraryDirectory, const QString& suiteName) {
    if (suiteName == QString::fromUtf16(globalDomainName) || suiteName == ProgramBundle::identifier())
        return std::nullopt;
    return PreferencesSuite(libraryDirectory, suiteName);
}

PlistValue::Dictionary PreferencesSuite::dictionaryRepresentation(const QStringList& keys) const {
    const QString folder = m_libraryDirectory + u"/Preferences/"_s;
    PlistValue::Dictionary result =
        PropertyListReader::readDictionaryFile(folder + m_suiteName + u".plist"_s, keys).value_or(PlistValue::Dictionary());
    const auto global = PropertyListReader::readDictionaryFile(folder + u".GlobalPreferences.plist"_s, keys);
    if (global) {
        // insert keeps the application's entry where both have one.
        for (const auto& entry : *global)
            result.insert(entry);
    }
    return result;
}

} // namespace quillory
