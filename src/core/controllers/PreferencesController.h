#pragma once

#include "core/controllers/PropertyListVerdictCache.h"
#include "core/models/ApplicationPropertyList.h"
#include "core/models/Preferences.h"
#include "core/platform/FileDescriptor.h"
#include "plist/PlistValue.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <expected>
#include <mutex>
#include <optional>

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

    // What a catalogue load reads once for all its applications instead of once for each: the global
    // domain's entries and where the preferences folders really are. Any thread, once made; a load makes a
    // fresh one, so that each load sees the files as they are.
    struct SharedReads final {
        SharedReads() = default;
        Q_DISABLE_COPY_MOVE(SharedReads)

        struct Folder {
            std::once_flag once;
            FileDescriptor descriptor; // the folder, for lookups relative to it; invalid when it cannot open
            QString resolved;          // its path with every link resolved, ending with "/"
            bool absent = false;       // nothing is there, so nothing below it exists either
            // The names it holds, where it was listed: a name it does not hold needs no lookup.
            std::optional<QSet<QByteArray>> names;
        };
        struct Global {
            std::once_flag once;
            PlistValue::Dictionary entries;
        };
        Folder containers;
        Folder library;
        Folder gnustep;
        Global libraryGlobal;
        Global gnustepGlobal;
        // The verdicts of earlier loads, where the load keeps them; none reads every file.
        PropertyListVerdictCache* verdicts = nullptr;
    };

    // The found file as the one read of it saw it, so that its access and damage need no second read.
    struct FileCheck {
        bool exists = false;       // something is there, links followed
        int openError = 0;         // the errno of a failed open, 0 when it opened
        bool isDictionary = false; // it reads as a property-list dictionary
    };

    std::expected<Preferences, PreferencesControllerError>
    preferences(const ApplicationPropertyList& propertyList) const;
    // The same, with what the load reads once, and what the read of the found file saw in *check.
    std::expected<Preferences, PreferencesControllerError>
    preferences(const ApplicationPropertyList& propertyList, SharedReads& shared, FileCheck* check) const;

private:
    // <GNUstep defaults folder>/<domain>.plist, of the library kind: the file every computer's GNUstep reads
    // for the domain, so backups and syncs keep its name.
    std::expected<Preferences, PreferencesControllerError>
    gnustepPreferences(const QString& domain, SharedReads& shared, FileCheck* check) const;

    QString m_libraryDirectory;
    QString m_gnustepDefaultsDirectory;
};

} // namespace quillory
