#pragma once

#include <QEasingCurve>
#include <optional>

namespace quillory {

// How a layout's batch updates move: inserted items fade in, removed ones fade out and moved ones slide, over
// one duration along one curve. Every layout has an instance of its own.
class CollectionViewLayoutAnimator final {
public:
    // Without a duration of its own the animator takes the collection views' default.
    std::optional<int> duration() const { return m_duration; }
    void setDuration(std::optional<int> milliseconds) { m_duration = milliseconds; }
    const QEasingCurve& easingCurve() const { return m_easingCurve; }
    void setEasingCurve(const QEasingCurve& curve) { m_easingCurve = curve; }

private:
    std::optional<int> m_duration;
    QEasingCurve m_easingCurve{QEasingCurve::InOutQuad};
};

} // namespace quillory
