#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace quillory {

// The values of one bundle's Info.plist that the program uses.
class ApplicationPropertyList final {
public:
    ApplicationPropertyList(QString buildVersion, QString bundleIdentifier, QString bundleName,
                            std::optional<QString> defaultsDomain, QString path, QString versionString);

    const QString& buildVersion() const { return m_buildVersion; }
    const QString& bundleIdentifier() const { return m_bundleIdentifier; }
    const QString& bundleName() const { return m_bundleName; }
    const std::optional<QString>& defaultsDomain() const { return m_defaultsDomain; }
    // The Info.plist file that was read, not the bundle.
    const QString& path() const { return m_path; }
    const QString& versionString() const { return m_versionString; }

    friend bool operator==(const ApplicationPropertyList&, const ApplicationPropertyList&) = default;

private:
    QString m_buildVersion;
    QString m_bundleIdentifier;
    QString m_bundleName;
    std::optional<QString> m_defaultsDomain;
    QString m_path;
    QString m_versionString;
};

size_t qHash(const ApplicationPropertyList& propertyList, size_t seed = 0) noexcept;

} // namespace quillory
