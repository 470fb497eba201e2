#pragma once

#include "plist/PlistValue.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace quillory {

// The preferences an application sees for its domain: its own file in Library/Preferences over the
// global domain's file, the application's keys winning. Files that are missing or unreadable add nothing.
// GNUstep keeps the same pair in its defaults folder: <domain>.plist and NSGlobalDomain.plist.
class PreferencesSuite final {
public:
    static constexpr auto globalDomainName = u"NSGlobalDomain";

    // Nothing for the global domain itself and for the program's own domain, which cannot be opened as
    // suites.
    static std::optional<PreferencesSuite> open(const QString& libraryDirectory, const QString& suiteName);
    static std::optional<PreferencesSuite> openGnustep(const QString& defaultsDirectory,
                                                       const QString& domain);

    // The union restricted to the given keys (the files are validated whole but only these are decoded).
    PlistValue::Dictionary dictionaryRepresentation(const QStringList& keys) const;

    // The application's own file and the global domain's.
    QString file() const { return m_folder + m_suiteName + QStringLiteral(".plist"); }
    QString globalFile() const { return m_folder + m_globalFileName; }
    // The union of the two files' entries, the application's keys winning.
    static PlistValue::Dictionary merged(PlistValue::Dictionary own, const PlistValue::Dictionary& global);

private:
    PreferencesSuite(QString folder, QString globalFileName, QString suiteName);

    QString m_folder;
    QString m_globalFileName;
    QString m_suiteName;
};

} // namespace quillory
