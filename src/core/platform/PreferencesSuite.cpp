/*
 * Reads an application's preferences as one dictionary laid over the global domain's. The two open
 * functions only settle the folder and the file names, without looking at the disk. Both files are
 * read afresh at each dictionaryRepresentation call, which hands the two results to merged.
 */
#include "core/platform/PreferencesSuite.h"

#include "core/platform/ProgramBundle.h"
#include "plist/PropertyListReader.h"

using namespace Qt::StringLiterals;

namespace quillory {

PreferencesSuite::PreferencesSuite(QString folder, QString globalFileName, QString suiteName)
    : m_folder(std::move(folder)), m_globalFileName(std::move(globalFileName)),
      m_suiteName(std::move(suiteName)) {}

std::optional<PreferencesSuite> PreferencesSuite::open(const QString& libraryDirectory,
                                                       const QString& suiteName) {
    if (suiteName == QString::fromUtf16(globalDomainName) || suiteName == ProgramBundle::identifier())
        return std::nullopt;
    // The slash at the end is needed: file() and globalFile() append the name directly to the
    // folder.
    return PreferencesSuite(libraryDirectory + u"/Preferences/"_s, u".GlobalPreferences.plist"_s, suiteName);
}

std::optional<PreferencesSuite> PreferencesSuite::openGnustep(const QString& defaultsDirectory,
                                                              const QString& domain) {
    if (domain == QString::fromUtf16(globalDomainName) || domain == ProgramBundle::identifier())
        return std::nullopt;
    return PreferencesSuite(defaultsDirectory + u'/', QString::fromUtf16(globalDomainName) + u".plist"_s,
                            domain);
}

PlistValue::Dictionary PreferencesSuite::dictionaryRepresentation(const QStringList& keys) const {
    return merged(
        PropertyListReader::readDictionaryFile(file(), keys).value_or(PlistValue::Dictionary()),
        PropertyListReader::readDictionaryFile(globalFile(), keys).value_or(PlistValue::Dictionary()));
}

// Takes the application's entries by value and adds to that copy: own {a: 1} with global {a: 2, b:
// 3} gives {a: 1, b: 3}.
PlistValue::Dictionary PreferencesSuite::merged(PlistValue::Dictionary own,
                                                const PlistValue::Dictionary& global) {
    // insert keeps the application's entry where both have one.
    for (const auto& entry : global)
        own.insert(entry);
    return own;
}

} // namespace quillory
