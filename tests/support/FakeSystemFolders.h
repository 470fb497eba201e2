/*
 * Answers folder lookups by appending fixed names to one home path. Nothing is created or checked
 * on disk, so a test that needs a folder to exist has to make it.
 */
#pragma once

#include "core/platform/SystemFolders.h"

namespace quillory::test {

// Folders rooted in a test's temporary tree; either applications lookup can be made to fail.
class FakeSystemFolders final : public SystemFolders {
public:
    explicit FakeSystemFolders(QString home) : m_home(std::move(home)) {}

    QString homeDirectory() const override { return m_home; }
    QString libraryDirectory() const override { return m_home + QStringLiteral("/Library"); }
    std::expected<QString, SystemFolderError> userApplicationsDirectory() const override {
        if (m_failUserApplications)
            return std::unexpected(SystemFolderError::notFound);
        return m_home + QStringLiteral("/Applications");
    }
    // Kept below the home as well, so it stays in the test's tree while differing from the user's
    // applications folder.
    std::expected<QString, SystemFolderError> localApplicationsDirectory() const override {
        if (m_failLocalApplications)
            return std::unexpected(SystemFolderError::notFound);
        return m_home + QStringLiteral("/Local/Applications");
    }
    QString userCachesDirectory() const override { return m_home + QStringLiteral("/.cache"); }
    QStringList gnustepApplicationsDirectories() const override { return m_gnustepApplications; }
    QString gnustepDefaultsDirectory() const override { return m_gnustepDefaults; }

    // Both flags are read on each lookup, so a test can switch a failure on or off between calls.
    bool m_failUserApplications = false;
    bool m_failLocalApplications = false;
    // No GNUstep unless a test gives it one.
    QStringList m_gnustepApplications;
    // Independent of the home path: a test has to set the full path itself.
    QString m_gnustepDefaults;

private:
    QString m_home;
};

} // namespace quillory::test
