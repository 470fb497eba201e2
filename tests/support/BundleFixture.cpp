/*
 * Builds property list dictionaries for bundles and preferences, and writes a bundle's Info.plist
 * into a temporary tree. The dictionary builders touch no files, so a test can alter their result
 * before passing it to writeBundle.
 */
#include "support/BundleFixture.h"

using namespace Qt::StringLiterals;

namespace quillory::test {

PlistValue::Dictionary BundleFixture::infoPlist(const QString& identifier, const QString& name,
                                                const QString& version, const QString& build) {
    PlistValue::Dictionary info{{u"CFBundleIdentifier"_s, identifier}, {u"CFBundlePackageType"_s, u"APPL"_s}};
    // An empty argument leaves its key out altogether instead of storing an empty string; version
    // and build follow the same rule.
    if (!name.isEmpty())
        info[u"CFBundleName"_s] = name;
    if (!version.isEmpty())
        info[u"CFBundleShortVersionString"_s] = version;
    if (!build.isEmpty())
        info[u"CFBundleVersion"_s] = build;
    return info;
}

QString BundleFixture::writeBundle(const TemporaryTree& tree, const QString& relativeBundle,
                                   const PlistValue::Dictionary& info) {
    tree.writeXmlPlist(relativeBundle + u"/Contents/Info.plist"_s, info);
    return tree.path(relativeBundle);
}

PlistValue::Dictionary BundleFixture::preferences(const PlistValue::Dictionary& keyEquivalents) {
    PlistValue::Dictionary contents{{u"WindowFrame"_s, u"0 0 800 600"_s},
                                    {u"LaunchCount"_s, PlistValue::fromInteger(3)}};
    // Without key equivalents the key is absent, not an empty dictionary.
    if (!keyEquivalents.empty())
        contents[u"NSUserKeyEquivalents"_s] = keyEquivalents;
    return contents;
}

} // namespace quillory::test
