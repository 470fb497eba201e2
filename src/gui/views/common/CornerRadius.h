#pragma once

#include <QtGlobal>

namespace quillory {

// A button's corner radius: a fixed number of points, or half its height (a pill, whatever its size).
class CornerRadius final {
public:
    static constexpr CornerRadius custom(qreal value) { return CornerRadius(false, value); }
    static constexpr CornerRadius round() { return CornerRadius(true, 0); }

    constexpr bool isRound() const { return m_round; }
    // The custom value; 0 for round.
    constexpr qreal value() const { return m_value; }
    constexpr qreal forHeight(qreal height) const { return m_round ? height / 2 : m_value; }

    friend constexpr bool operator==(const CornerRadius&, const CornerRadius&) = default;

private:
    constexpr CornerRadius(bool round, qreal value) : m_round(round), m_value(value) {}

    bool m_round;
    qreal m_value;
};

} // namespace quillory
