#pragma once

#include "app/cli/CommandEnvironment.h"
#include "core/models/Application.h"

#include <QList>
#include <QString>

namespace quillory {

class SyncController;

// What applying the files waiting in this computer's Pending folder would change, file by file and key by
// key, against the local preferences; reads only, writes nothing anywhere.
class PendingDifferences final {
public:
    // Printed on out, as lines or as JSON; `command` names the command in messages. Returns the exit status.
    static int print(const SyncController& engine, const QList<Application>& catalogue, bool json,
                     const QString& command, CommandEnvironment& environment);
};

} // namespace quillory
