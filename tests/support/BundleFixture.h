#pragma once

#include "plist/PlistValue.h"
#include "support/TemporaryTree.h"

namespace quillory::test {

// Application bundles and preferences files as the catalogue expects to find them.
class BundleFixture final {
public:
    // An Info.plist with an identifier and, when given, a name, version and build.
    static PlistValue::Dictionary infoPlist(const QString& identifier, const QString& name = {},
                                            const QString& version = {}, const QString& build = {});
    // <relativeBundle>/Contents/Info.plist, as XML; returns the bundle's path.
    static QString writeBundle(const TemporaryTree& tree, const QString& relativeBundle,
                               const PlistValue::Dictionary& info);
    // A preferences dictionary with NSUserKeyEquivalents when given.
    static PlistValue::Dictionary preferences(const PlistValue::Dictionary& keyEquivalents = {});
};

} // namespace quillory::test
