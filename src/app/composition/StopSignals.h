#pragma once

#include <QObject>

namespace quillory {

// SIGTERM and SIGINT, turned into a call on the main thread: the signal handler only writes a byte into a
// pipe that the event loop watches. A signalfd would need the signals blocked in every thread, including the
// ones Qt and D-Bus start early; a handler works whichever thread the signal lands on.
class StopSignals final : public QObject {
    Q_OBJECT

public:
    // From now on the two signals no longer end the process; a request made before anyone listens is kept.
    // False when they cannot be caught. Installed once per process and kept.
    [[nodiscard]] static bool install();

    // Watches for requests; `stopRequested` is emitted for each, at once when one is already waiting.
    explicit StopSignals(QObject* parent = nullptr);

Q_SIGNALS:
    void stopRequested();
};

} // namespace quillory
