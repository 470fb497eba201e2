#pragma once

#include "core/models/Application.h"

#include <QList>
#include <QString>

namespace quillory {

// What a backup that ran to its end could not do: the applications whose copy failed, in order, each with
// the reason that was logged for it. The backup itself still succeeded, so callers that only need to know
// that it finished (the window's Backup button, the re-backup at idle) can ignore it.
struct BackupReport {
    struct Failure {
        Application application;
        QString reason;
    };
    QList<Failure> failures;
};

} // namespace quillory
