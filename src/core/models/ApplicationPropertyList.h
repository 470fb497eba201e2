#pragma once

#include "core/platform/BundleLayout.h"

#include <QHashFunctions>
#include <QString>
#include <optional>

namespace quillory {

// The values of one bundle's Info.plist that the program uses.
class ApplicationPropertyList final {
public:
    // Without a preferences domain, the bundle identifier is the domain.
    ApplicationPropertyList(QString buildVersion, QString bundleIdentifier, QString bundleName,
                            std::optional<QString> defaultsDomain, QString path, QString versionString,
                            BundleLayout layout = BundleLayout::contents,
                            std::optional<QString> preferencesDomain = std::nullopt);

    const QString& buildVersion() const { return m_buildVersion; }
    const QString& bundleIdentifier() const { return m_bundleIdentifier; }
    const QString& bundleName() const { return m_bundleName; }
    const std::optional<QString>& defaultsDomain() const { return m_defaultsDomain; }
    // The Info.plist file that was read, not the bundle.
    const QString& path() const { return m_path; }
    const QString& versionString() const { return m_versionString; }
    BundleLayout layout() const { return m_layout; }
    bool isGnustep() const { return m_layout == BundleLayout::gnustep; }
    // The domain the application keeps its settings under and the defaults tool reads: the bundle identifier,
    // or for a GNUstep application its process name (the executable's name).
    const QString& preferencesDomain() const { return m_preferencesDomain; }

    friend bool operator==(const ApplicationPropertyList&, const ApplicationPropertyList&) = default;

private:
    QString m_buildVersion;
    QString m_bundleIdentifier;
    QString m_bundleName;
    std::optional<QString> m_defaultsDomain;
    QString m_path;
    QString m_versionString;
    BundleLayout m_layout;
    QString m_preferencesDomain;
};

size_t qHash(const ApplicationPropertyList& propertyList, size_t seed = 0) noexcept;

} // namespace quillory
