#pragma once

#include "core/platform/RunningApplication.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace quillory {

// Which application bundles the user's processes run from, read from /proc. A process belongs to the
// innermost bundle whose Contents/MacOS folder holds its executable, or, for GNUstep, whose top folder does.
// Any thread.
class BundleProcessScanner final {
public:
    // A desktop application's program: its processes run this executable (links resolved).
    struct DesktopProgram {
        QString identifier;
        QString desktopFile;
    };
    // Executable path to the application that runs it.
    using DesktopPrograms = QHash<QString, DesktopProgram>;

    // The bundle of an executable's path: the folder when it is a "<name>.app" (GNUstep's layout), else the
    // path up to and including "<name>.app" of the last "<name>.app/Contents/MacOS/" in it; nothing when
    // there is none.
    static std::optional<QString> bundleOfExecutable(const QString& executablePath);
    // The bundle of a process of this user (same real user id); nothing for another user's process, a zombie,
    // a process that has gone, or one outside any bundle. A process outside the bundles that runs one of the
    // desktop programs belongs to that desktop entry.
    static std::optional<QString> bundleOfProcess(qint64 processIdentifier,
                                                  const DesktopPrograms& programs = {});
    // Every bundle (or desktop entry) with a running process of this user, ordered by its lowest process
    // identifier; only the given one when onlyBundle is not empty. Each Info.plist is read once.
    static QList<RunningApplication> runningApplications(const QString& onlyBundle = {},
                                                         const DesktopPrograms& programs = {});
};

} // namespace quillory
