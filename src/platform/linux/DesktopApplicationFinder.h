#pragma once

#include "core/platform/DesktopApplication.h"

#include <QList>
#include <QStringList>

namespace quillory {

// Finds the desktop's applications whose preferences exist. Desktop entries come from $XDG_DATA_HOME and
// every $XDG_DATA_DIRS folder (and Flatpak's exported folders when present), with the XDG rules: an id is the
// first one found, Hidden and NoDisplay entries and those whose TryExec fails are left out, Type=Application
// only; GIO reads and localises them. The preferences: a GSettings schema whose id is the desktop id, letter
// case aside, with at least one key of the user's database under its path; else a KConfig file
// $XDG_CONFIG_HOME/<program>rc. An entry or KConfig file that is too big, damaged, or a file or link placed
// by another user is refused with a line in the log.
class DesktopApplicationFinder final {
public:
    static constexpr qint64 maxEntrySize = qint64{1} << 20;

    // The data folders in the order the desktop reads them.
    static QStringList dataFolders();
    // $XDG_CONFIG_HOME, else ~/.config.
    static QString configFolder();
    static QList<DesktopApplication> applications();
};

} // namespace quillory
