#pragma once

#include "core/platform/PreferencesStore.h"

#include <QString>
#include <QUrl>
#include <memory>

namespace quillory {

// One application that a desktop entry describes and whose preferences were found.
struct DesktopApplication {
    // Which of the desktop's stores keeps the preferences.
    enum class Store { gsettings, kconfig };

    // The desktop id without ".desktop" ("org.gnome.TextEditor").
    QString identifier;
    // The entry's Name, in the user's language.
    QString name;
    // The desktop entry that was read.
    QString desktopFile;
    // The newest release of its AppStream metainfo; empty when it has none.
    QString version;
    // The program of the entry's TryExec, else Exec, resolved through PATH; the processes of the application
    // run it.
    QString executable;
    // The GSettings schema id or the KConfig file's name: what the preferences are called.
    QString preferencesDomain;
    Store kind = Store::gsettings;
    // dconf:/org/example/ or the KConfig file.
    QUrl preferencesUrl;
    // The name the preferences travel under: <identifier>.gsettings, or the KConfig file's own name.
    QString fileName;
    std::shared_ptr<const PreferencesStore> store;
};

} // namespace quillory
