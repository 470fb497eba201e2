#pragma once

#include "core/platform/BundleLayout.h"
#include "plist/PlistValue.h"
#include "plist/PropertyListReader.h"

#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

namespace quillory {

// The Info property list of an application bundle in either layout, and what the catalogue, the running
// applications, launching and icons read from it, so that all of them name an application the same way.
// A bundle is a local file the user installed: links inside it (GNUstep's Resources is often one) are
// followed. Any thread.
class BundleInfo final {
public:
    // The identifier of a GNUstep application whose Info names none: this prefix and its defaults domain. A
    // colon is no character of a bundle identifier, so no declared identifier can be mistaken for one of
    // these, and the domain (the executable's name) is the same on every computer.
    static constexpr auto gnustepIdentifierPrefix = u"gnustep:";

    // Contents/Info.plist; for a "<name>.app" without one, Resources/Info-gnustep.plist, else
    // Resources/Info.plist. The first that exists (through links); nothing when none does.
    static std::optional<BundleInfo> locate(const QString& bundlePath);
    // Where locate() looks first: <bundle>/Contents/Info.plist, trailing slashes of the bundle's path
    // dropped.
    static QString contentsInfoPlistPath(const QString& bundlePath);

    // Reads the located file, materialising the given keys and those the accessors below need.
    std::expected<void, PropertyListReadError> read(const QStringList& keys = {});

    const QString& bundlePath() const { return m_bundlePath; }
    BundleLayout layout() const { return m_layout; }
    // The Info file inside the bundle, links in its path not resolved.
    const QString& infoPlistPath() const { return m_infoPlistPath; }
    const PlistValue::Dictionary& values() const { return m_values; }
    std::optional<QString> string(const QString& key) const { return PlistValue::stringEntry(m_values, key); }

    // CFBundleIdentifier; for a GNUstep application without one, the prefix above and its defaults domain.
    std::optional<QString> bundleIdentifier() const;
    // The executable's name: CFBundleExecutable; for GNUstep NSExecutable, else the bundle's name without
    // ".app", as GNUstep itself falls back. GNUstep names an application's defaults domain after it.
    std::optional<QString> executableName() const;
    // Contents/MacOS/<name> or, for GNUstep, <bundle>/<name>; nothing when the name is not one file name.
    std::optional<QString> executablePath() const;
    // The icon file the Info names (CFBundleIconFile; for GNUstep NSIcon, ApplicationIcon, then
    // CFBundleIconFile) in the bundle's resources. A name without an extension gets ".icns", or for GNUstep
    // the first of ".tiff" and ".png" that exists. Nothing when none is named, the name is not one file name,
    // or the file is missing.
    std::optional<QString> iconFilePath() const;

private:
    BundleInfo(QString bundlePath, QString infoPlistPath, BundleLayout layout);
    QString resourcesFolder() const;

    QString m_bundlePath;
    QString m_infoPlistPath;
    BundleLayout m_layout;
    PlistValue::Dictionary m_values;
};

} // namespace quillory
