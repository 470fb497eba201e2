#pragma once

#include <QHashFunctions>
#include <optional>

namespace quillory {

// Combines field hashes in order; an optional adds a presence marker (0 or 1) and then its value.
class HashCombiner final {
public:
    explicit HashCombiner(size_t seed) : m_seed(seed) {}

    template <typename T> void add(const T& value) { m_seed = QtPrivate::QHashCombine()(m_seed, value); }
    template <typename T> void add(const std::optional<T>& value) {
        add(value.has_value() ? 1 : 0);
        if (value)
            add(*value);
    }
    size_t result() const { return m_seed; }

private:
    size_t m_seed;
};

} // namespace quillory
