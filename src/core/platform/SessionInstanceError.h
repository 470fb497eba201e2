#pragma once

#include <QString>

namespace quillory {

// Why an engine may not start in this session.
struct SessionInstanceError {
    enum class Kind {
        programRunning, // the program holds the session
        agentRunning,   // an agent holds it
        unavailable,    // neither the session bus nor the lock file could tell
    };
    // What kept one guard of the session, the lock file or the name on the session bus, from telling.
    enum class Reason {
        none,
        // Another process holds the lock file `path` or the bus name `path` and does not say what it is.
        lockTaken,
        nameTaken,
        // No runtime folder to put the lock file in.
        noRuntimeFolder,
        // The lock file `path` could not be opened or locked; `detail` is the system's reason.
        lockFailed,
        // No session bus; `detail` is the bus's reason, when it gave one.
        noBus,
        // The object path `path` is taken on the bus.
        objectPathTaken,
        // The bus did not give the name; `detail` is its reason.
        nameRefused,
    };
    struct Obstacle {
        Reason reason = Reason::none;
        QString path = {};
        QString detail = {};
        friend bool operator==(const Obstacle&, const Obstacle&) = default;
    };

    Kind kind;
    // For `unavailable`, what kept each guard from telling. A guard that another process holds without saying
    // what it is tells on its own; the other's obstacle is then none.
    Obstacle lock = {};
    Obstacle bus = {};

    // One line, without a full stop, for the terminal or the log: the one place it is worded.
    QString description() const;
};

} // namespace quillory
