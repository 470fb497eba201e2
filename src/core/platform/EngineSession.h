#pragma once

#include "core/platform/SessionInstanceError.h"

#include <QObject>
#include <QString>
#include <expected>

namespace quillory {

// Who runs the session's one engine: the program with its window, or `quillory agent` without one.
enum class SessionRole { program, agent };

// The desktop session's one engine, as the front ends see it: two engines would push and apply everything
// twice. Lives on the main thread.
class EngineSession : public QObject {
    Q_OBJECT

public:
    ~EngineSession() override = default;

    // Makes this process the session's engine in that role, or says who already is.
    [[nodiscard]] virtual std::expected<void, SessionInstanceError> claim(SessionRole role) = 0;
    // Lets the next engine start; also done on destruction.
    virtual void release() = 0;
    virtual bool isClaimed() const = 0;
    // Asks the program that holds the session to open its window; false when nobody can be asked or answered.
    virtual bool activateRunning() = 0;

Q_SIGNALS:
    // While the program holds the session: another start asked for its window. The token, empty when the
    // other start had none, lets the window take the focus where the desktop wants proof of a user's request.
    void activationRequested(const QString& activationToken);

protected:
    EngineSession() = default;
};

} // namespace quillory
