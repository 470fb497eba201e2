#pragma once

#include "core/models/ApplicationPropertyList.h"
#include "core/models/Preferences.h"

#include <QString>
#include <expected>

namespace quillory {

enum class PreferencesControllerError {
    findPreferenceFileFailed, // none of the candidate files exists
    parseContentsFailed,      // a file was found but its contents could not be read
};

// Finds an application's preferences file: container before library, defaults domain before bundle
// identifier; a GNUstep application's in GNUstep's defaults folder. Keeps no state between calls, so it may
// run on any thread.
class PreferencesController final {
public:
    // Without a GNUstep defaults folder no GNUstep application has preferences.
    explicit PreferencesController(QString libraryDirectory, QString gnustepDefaultsDirectory = {});

    const QString& libraryDirectory() const { return m_libraryDirectory; }
    const QString& gnustepDefaultsDirectory() const { return m_gnustepDefaultsDirectory; }

    std::expected<Preferences, PreferencesControllerError>
    preferences(const ApplicationPropertyList& propertyList) const;

private:
    // <GNUstep defaults folder>/<domain>.plist, of the library kind: the file every computer's GNUstep reads
    // for the domain, so backups and syncs keep its name.
    std::expected<Preferences, PreferencesControllerError> gnustepPreferences(const QString& domain) const;

    QString m_libraryDirectory;
    QString m_gnustepDefaultsDirectory;
};

} // namespace quillory
