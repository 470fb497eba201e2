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
// identifier. Keeps no state between calls, so it may run on any thread.
class PreferencesController final {
public:
    explicit PreferencesController(QString libraryDirectory);

    const QString& libraryDirectory() const { return m_libraryDirectory; }

    std::expected<Preferences, PreferencesControllerError> preferences(const ApplicationPropertyList& propertyList) const;

private:
    QString m_libraryDirectory;
};

} // namespace quillory
