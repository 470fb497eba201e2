#pragma once

#include <QString>

namespace quillory {

// The keys of an application bundle's Info.plist that Quillory reads, spelled once. Functions rather than
// constants, so that a table built at start-up in another file never sees one unconstructed.
class BundleKey final {
public:
    static QString identifier() { return QStringLiteral("CFBundleIdentifier"); }
    static QString version() { return QStringLiteral("CFBundleVersion"); }
    static QString shortVersion() { return QStringLiteral("CFBundleShortVersionString"); }
    static QString name() { return QStringLiteral("CFBundleName"); }
    static QString executable() { return QStringLiteral("CFBundleExecutable"); }
    static QString iconFile() { return QStringLiteral("CFBundleIconFile"); }
    // The defaults domain an application declares when it differs from its identifier.
    static QString defaultsDomain() { return QStringLiteral("SUDefaultsDomain"); }
    // GNUstep's own keys, read where the others are missing.
    static QString gnustepName() { return QStringLiteral("ApplicationName"); }
    static QString gnustepRelease() { return QStringLiteral("ApplicationRelease"); }
    static QString gnustepExecutable() { return QStringLiteral("NSExecutable"); }
    static QString gnustepIcon() { return QStringLiteral("NSIcon"); }
    static QString gnustepApplicationIcon() { return QStringLiteral("ApplicationIcon"); }
};

} // namespace quillory
