#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <sys/types.h>

namespace quillory {

// The folders GNUstep uses for the current user, found the way GNUstep itself finds them: the home folder
// of the user's passwd entry (not $HOME); the system configuration file named by GNUSTEP_CONFIG_FILE when
// that is an absolute path, else /etc/GNUstep/GNUstep.conf; then the user's own file,
// GNUSTEP_USER_CONFIG_FILE
// (".GNUstep.conf") in the home folder, for the user's folders. A file that others than its owner may write
// is ignored, and so is a user's file that someone else owns. GNUSTEP_USER_ROOT means nothing to GNUstep any
// more and nothing here.
class GnustepConfiguration final {
public:
    struct Sources {
        QString home;
        QString systemFile;
        uid_t user = 0;
    };
    // For the process's real user and environment.
    static Sources currentUser();
    static GnustepConfiguration read(const Sources& sources);

    // GNUSTEP_USER_DEFAULTS_DIR ("GNUstep/Defaults"), relative to the home folder unless absolute.
    const QString& userDefaultsDirectory() const { return m_userDefaultsDirectory; }
    // The user's, local, network and system application folders (GNUstep's search order), each once.
    const QStringList& applicationsDirectories() const { return m_applicationsDirectories; }

    // The value of the last assignment to `key` in a configuration file, as GNUstep reads them: KEY=VALUE
    // lines, spaces around '=' allowed, whole-line # comments; a value is "double-" or 'single-quoted', or
    // ends at the first blank or backslash.
    static std::optional<QString> value(QStringView text, QStringView key);

private:
    QString m_userDefaultsDirectory;
    QStringList m_applicationsDirectories;
};

} // namespace quillory
