/*
 * Stores one pane's layout settings and announces changes through two signals. The thickness and
 * priority setters share thicknessChanged and emit it even when the value stays the same, while
 * collapsedChanged follows only a real change of state.
 */
#include "gui/views/window/SplitViewItem.h"

#include "gui/views/common/ViewController.h"

#include <algorithm>

namespace quillory {

SplitViewItem::SplitViewItem(ViewController* viewController, QObject* parent)
    : QObject(parent), m_viewController(viewController) {
    // A controller that already has a parent keeps it; the item then only refers to it.
    if (viewController && !viewController->parent())
        viewController->setParent(this);
}

SplitViewItem::~SplitViewItem() = default;

void SplitViewItem::setMinimumThickness(int thickness) {
    m_minimumThickness = std::max(0, thickness);
    Q_EMIT thicknessChanged();
}

void SplitViewItem::setMaximumThickness(int thickness) {
    m_maximumThickness = std::clamp(thickness, 0, unlimitedThickness);
    Q_EMIT thicknessChanged();
}

void SplitViewItem::setHoldingPriority(float priority) {
    m_holdingPriority = priority;
    Q_EMIT thicknessChanged();
}

void SplitViewItem::setCanCollapse(bool canCollapse) {
    m_canCollapse = canCollapse;
}

void SplitViewItem::setCollapsed(bool collapsed) {
    // Expanding is let through even after canCollapse was turned off.
    if (collapsed == m_collapsed || (collapsed && !m_canCollapse))
        return;
    m_collapsed = collapsed;
    Q_EMIT collapsedChanged(m_collapsed);
}

} // namespace quillory
