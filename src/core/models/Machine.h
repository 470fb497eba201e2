#pragma once

#include <QHashFunctions>
#include <QString>
#include <optional>

namespace quillory {

// One computer sharing the destination. Its name names its folders there and identifies it everywhere.
class Machine final {
public:
    enum class State { active, idle, turnedOff };

    Machine(QString name, QString localizedName, State state);

    const QString& name() const { return m_name; }
    const QString& localizedName() const { return m_localizedName; }
    State state() const { return m_state; }
    void setState(State state) { m_state = state; }

    // "active", "idle", "Turned off": what is stored and compared.
    static QString rawValue(State state);
    // Exactly one of the three raw values, case-sensitive.
    static std::optional<State> stateFromRawValue(const QString& raw);
    // The raw value with each word capitalised: Active, Idle, Turned Off.
    static QString displayName(State state);

    friend bool operator==(const Machine&, const Machine&) = default;

private:
    QString m_name;
    QString m_localizedName;
    State m_state;
};

size_t qHash(const Machine& machine, size_t seed = 0) noexcept;

} // namespace quillory
