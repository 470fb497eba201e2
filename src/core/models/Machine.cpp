/*
 * Describes a computer by name, localized name and state, and converts the state to text. The raw
 * text is the base for parsing, display and hashing.
 */
#include "core/models/Machine.h"

#include "core/models/HashCombiner.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace quillory {

Machine::Machine(QString name, QString localizedName, State state)
    : m_name(std::move(name)), m_localizedName(std::move(localizedName)), m_state(state) {}

QString Machine::rawValue(State state) {
    switch (state) {
    case State::active:
        return u"active"_s;
    case State::idle:
        return u"idle"_s;
    case State::turnedOff:
        return u"Turned off"_s;
    }
    return {};
}

// Compares against rawValue, so the match is exact and case-sensitive: "Turned Off" gives no
// state. A new state needs an entry in this list too.
std::optional<Machine::State> Machine::stateFromRawValue(const QString& raw) {
    for (const State state : {State::active, State::idle, State::turnedOff}) {
        if (raw == rawValue(state))
            return state;
    }
    return std::nullopt;
}

// Capitalizes each word, so "Turned off" becomes "Turned Off". Raw values need single spaces
// between words, as an empty word has no first character.
QString Machine::displayName(State state) {
    QStringList words = rawValue(state).split(u' ');
    for (QString& word : words)
        word[0] = word[0].toUpper();
    return words.join(u' ');
}

size_t qHash(const Machine& machine, size_t seed) noexcept {
    HashCombiner hash(seed);
    hash.add(machine.name());
    hash.add(machine.localizedName());
    hash.add(Machine::rawValue(machine.state()));
    return hash.result();
}

} // namespace quillory
