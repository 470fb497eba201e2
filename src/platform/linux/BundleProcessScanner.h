#pragma once

#include "core/platform/RunningApplication.h"

#include <QList>
#include <QString>
#include <optional>

namespace quillory {

// Which application bundles the user's processes run from, read from /proc. A process belongs to the
// innermost bundle whose Contents/MacOS folder holds its executable, or, for GNUstep, whose top folder does.
// Any thread.
class BundleProcessScanner final {
public:
    // The bundle of an executable's path: the folder when it is a "<name>.app" (GNUstep's layout), else the
    // path up to and including "<name>.app" of the last "<name>.app/Contents/MacOS/" in it; nothing when
    // there is none.
    static std::optional<QString> bundleOfExecutable(const QString& executablePath);
    // The bundle of a process of this user (same real user id); nothing for another user's process, a zombie,
    // a process that has gone, or one outside any bundle.
    static std::optional<QString> bundleOfProcess(qint64 processIdentifier);
    // Every bundle with a running process of this user, ordered by its lowest process identifier; only the
    // given bundle when onlyBundle is not empty. Each Info.plist is read once.
    static QList<RunningApplication> runningApplications(const QString& onlyBundle = {});
};

} // namespace quillory
