#pragma once

#include "core/platform/EngineSession.h"

#include <QString>
#include <expected>
#include <memory>
#include <optional>

namespace quillory {

// One engine per desktop session: two would push and apply everything twice. The engine holds
// com.quillory.Quillory on the session bus (never queued, never replaced) and an flock on
// com.quillory.Quillory.lock in the runtime folder ($XDG_RUNTIME_DIR); either refuses a second engine, so a
// session without a bus is guarded by the lock alone, and a second engine with another runtime folder by the
// name alone. The holder answers on the bus at /com/quillory/Quillory: com.quillory.Quillory.Engine.Role says
// "program" or "agent", and the program implements org.freedesktop.Application.Activate, which a second start
// calls to have the window opened. Without a bus the lock file names the holder and nothing can be activated.
// Lives on the main thread, whose event loop answers the bus.
class SessionInstance final : public EngineSession {
    Q_OBJECT

public:
    // The session bus, and the runtime folder of the session ($XDG_RUNTIME_DIR, else Qt's private fallback).
    SessionInstance();
    // The bus at a D-Bus address (empty: no bus) and the lock file in lockDirectory (empty: as above).
    SessionInstance(QString busAddress, QString lockDirectory);
    ~SessionInstance() override;
    Q_DISABLE_COPY_MOVE(SessionInstance)

    // Makes this process the session's engine in that role, or says who already is. Connects to the bus at
    // the first call; a one-off command that never claims opens nothing.
    [[nodiscard]] std::expected<void, SessionInstanceError> claim(SessionRole role) override;
    // Lets the next engine start; also done on destruction.
    void release() override;
    bool isClaimed() const override { return m_claimed; }

    // Asks the program that holds the session to open its window, passing on this process's activation token
    // ($XDG_ACTIVATION_TOKEN, $DESKTOP_STARTUP_ID); false without a bus, when an agent holds the session or
    // when nobody answered.
    bool activateRunning() override;

private:
    class EngineObject;
    enum class LockState { held, taken };
    using Obstacle = SessionInstanceError::Obstacle;

    // Connected, or what keeps the bus from guarding the session.
    std::expected<void, Obstacle> connectBus();
    // Held or taken, or what keeps the lock file from guarding the session.
    std::expected<LockState, Obstacle> lock(SessionRole role);
    // Who holds the session: asked over the bus, else read from the lock file.
    std::optional<SessionRole> holder();
    std::optional<SessionRole> holderOnTheBus();
    std::optional<SessionRole> holderInTheLockFile() const;
    // Refused by the holder, or, when it does not say what it is, by the guard it holds.
    static SessionInstanceError refusal(std::optional<SessionRole> holder, const Obstacle& taken);
    QString lockPath() const;

    bool m_useSessionBus;
    QString m_busAddress;
    QString m_lockDirectory; // empty until the first claim finds the runtime folder
    QString m_connectionName;
    bool m_connected = false;
    int m_lockFile = -1;
    bool m_ownsName = false;
    bool m_claimed = false;
    SessionRole m_role = SessionRole::program;
    std::unique_ptr<EngineObject> m_object; // registered while the name is held
};

} // namespace quillory
