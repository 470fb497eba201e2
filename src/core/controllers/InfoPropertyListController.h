#pragma once

#include "core/controllers/PropertyListVerdictCache.h"
#include "core/models/ApplicationPropertyList.h"
#include "core/platform/ApplicationBundleFinder.h"

#include <QUrl>
#include <expected>

namespace quillory {

enum class InfoPropertyListError {
    fileNotFound,                    // nothing exists at the Info.plist path
    unableToParseContents,           // not a property list whose root is a dictionary
    unableToResolveBundleIdentifier, // no string under "CFBundleIdentifier"
};

// Reads a bundle's Info.plist. Keeps nothing: every call reads the file again, unless a load's verdicts
// answer for it.
class InfoPropertyListController final {
public:
    // The Info.plist at `url`, of a bundle laid out with Contents.
    std::expected<ApplicationPropertyList, InfoPropertyListError> propertyList(const QUrl& url) const;
    // The Info of the bundle at `url`, in either layout (BundleInfo::locate()): Contents/Info.plist as above;
    // for a GNUstep bundle its Resources file, where CFBundleName falls back on ApplicationName and
    // CFBundleShortVersionString on ApplicationRelease, the identifier without CFBundleIdentifier is
    // BundleInfo's, and the preferences domain is the executable's name. fileNotFound when neither exists.
    std::expected<ApplicationPropertyList, InfoPropertyListError> bundlePropertyList(const QUrl& url) const;
    // The same of a candidate of the folders' walk, its Contents/Info.plist opened relative to its folder
    // where the walk kept it open; that file's verdict is taken from `verdicts` where its stamp is kept.
    std::expected<ApplicationPropertyList, InfoPropertyListError>
    bundlePropertyList(const ApplicationBundleFinder::Candidate& candidate,
                       PropertyListVerdictCache* verdicts = nullptr) const;

private:
    // The Info of a bundle whose Contents/Info.plist could not be opened or read as a file.
    std::expected<ApplicationPropertyList, InfoPropertyListError>
    locatedPropertyList(const QString& bundle) const;
};

} // namespace quillory
