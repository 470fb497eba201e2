#pragma once

#include "core/models/ApplicationPropertyList.h"

#include <QUrl>

#include <expected>

namespace quillory {

enum class InfoPropertyListError {
    fileNotFound,                    // nothing exists at the Info.plist path
    unableToParseContents,           // not a property list whose root is a dictionary
    unableToResolveBundleIdentifier, // no string under "CFBundleIdentifier"
};

// Reads a bundle's Info.plist. Keeps nothing: every call reads the file again.
class InfoPropertyListController final {
public:
    std::expected<ApplicationPropertyList, InfoPropertyListError> propertyList(const QUrl& url) const;
};

} // namespace quillory
