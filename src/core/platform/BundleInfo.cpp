/*
 * Finds a bundle's Info property list and derives the identifier, executable and icon from it. The
 * order is locate, then read, then the lookups: locate settles the layout by which Info file
 * exists, and read fetches the values. The layout then decides which keys and folders the lookups
 * use.
 */
#include "core/platform/BundleInfo.h"

#include "core/platform/BundleKey.h"
#include "core/platform/FileSystem.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

const QString identifierKey = BundleKey::identifier();
const QString executableKey = BundleKey::executable();
const QString gnustepExecutableKey = BundleKey::gnustepExecutable();
const QString iconKey = BundleKey::iconFile();
// In order of preference; iconFilePath stops at the first name that is not empty.
const QString gnustepIconKeys[] = {BundleKey::gnustepIcon(), BundleKey::gnustepApplicationIcon(),
                                   BundleKey::iconFile()};

QString withoutTrailingSlash(QString path) {
    // Without this the last path section, taken as the bundle's name, would be empty.
    // "/a/Ink.app//" becomes "/a/Ink.app", while "/" alone stays.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

BundleInfo::BundleInfo(QString bundlePath, QString infoPlistPath, BundleLayout layout)
    : m_bundlePath(std::move(bundlePath)), m_infoPlistPath(std::move(infoPlistPath)), m_layout(layout) {}

QString BundleInfo::contentsInfoPlistPath(const QString& bundlePath) {
    return withoutTrailingSlash(bundlePath) + u"/Contents/Info.plist"_s;
}

std::optional<BundleInfo> BundleInfo::locate(const QString& bundlePath) {
    const QString bundle = withoutTrailingSlash(bundlePath);
    const QString contents = contentsInfoPlistPath(bundle);
    // Tried first, so a bundle with both kinds of Info counts as the contents layout, and here the
    // folder's name does not matter.
    if (FileSystem::exists(contents))
        return BundleInfo(bundle, contents, BundleLayout::contents);
    const QString name = bundle.section(u'/', -1);
    // The name must be longer than the four characters of ".app"; executableName relies on that
    // when it chops them off.
    if (!name.endsWith(u".app"_s) || name.size() <= 4)
        return std::nullopt;
    for (const QString& file : {u"/Resources/Info-gnustep.plist"_s, u"/Resources/Info.plist"_s}) {
        if (FileSystem::exists(bundle + file))
            return BundleInfo(bundle, bundle + file, BundleLayout::gnustep);
    }
    return std::nullopt;
}

std::expected<void, PropertyListReadError> BundleInfo::read(const QStringList& keys) {
    QStringList wanted = keys;
    // The lookups need these whatever the caller asked for. The third GNUstep icon key is left out
    // because it is iconKey again.
    for (const QString& key : {identifierKey, executableKey, gnustepExecutableKey, iconKey,
                               gnustepIconKeys[0], gnustepIconKeys[1]}) {
        if (!wanted.contains(key))
            wanted.append(key);
    }
    auto values = PropertyListReader::readDictionaryFile(m_infoPlistPath, wanted);
    if (!values)
        return std::unexpected(values.error());
    // Replaced only after a successful read, so a failed one leaves the earlier values in place.
    m_values = std::move(*values);
    return {};
}

std::optional<QString> BundleInfo::bundleIdentifier() const {
    if (auto declared = string(identifierKey))
        return declared;
    if (m_layout != BundleLayout::gnustep)
        return std::nullopt;
    const std::optional<QString> domain = executableName();
    if (!domain || domain->isEmpty())
        return std::nullopt;
    // A GNUstep bundle that declares no identifier gets the prefix followed by its executable
    // name, so renaming the executable changes the identifier.
    return QString::fromUtf16(gnustepIdentifierPrefix) + *domain;
}

std::optional<QString> BundleInfo::executableName() const {
    if (m_layout == BundleLayout::contents)
        return string(executableKey);
    if (auto named = string(gnustepExecutableKey); named && !named->isEmpty())
        return named;
    // Falls back to the folder's name without its ending: "/a/Ink.app" gives "Ink".
    return m_bundlePath.section(u'/', -1).chopped(4);
}

std::optional<QString> BundleInfo::executablePath() const {
    const std::optional<QString> name = executableName();
    // The Info is anyone's to write: the name must not lead out of the bundle.
    if (!name || !FileSystem::isSinglePathComponent(*name))
        return std::nullopt;
    return m_layout == BundleLayout::contents ? m_bundlePath + u"/Contents/MacOS/"_s + *name
                                              : m_bundlePath + u'/' + *name;
}

QString BundleInfo::resourcesFolder() const {
    return m_bundlePath + (m_layout == BundleLayout::contents ? u"/Contents/Resources/"_s : u"/Resources/"_s);
}

std::optional<QString> BundleInfo::iconFilePath() const {
    std::optional<QString> name;
    if (m_layout == BundleLayout::contents) {
        name = string(iconKey);
    } else {
        for (const QString& key : gnustepIconKeys) {
            name = string(key);
            if (name && !name->isEmpty())
                break;
        }
    }
    // The icon must come from the bundle's own resources.
    if (!name || !FileSystem::isSinglePathComponent(*name))
        return std::nullopt;
    const QString base = resourcesFolder() + *name;
    QStringList candidates{base};
    // Only a name without a suffix is completed, with TIFF before PNG in the GNUstep layout.
    // "icon.v2" already has the suffix "v2" and is looked for just as it stands.
    if (QFileInfo(*name).suffix().isEmpty())
        candidates = m_layout == BundleLayout::contents ? QStringList{base + u".icns"_s}
                                                        : QStringList{base + u".tiff"_s, base + u".png"_s};
    for (const QString& path : candidates) {
        if (FileSystem::exists(path))
            return path;
    }
    return std::nullopt;
}

} // namespace quillory
