#pragma once

#include "gui/views/common/ViewController.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace quillory {

// One pane of a split view: its controller, the width range it may take, how firmly it keeps its width while
// the window resizes, and whether it may be, and is, collapsed. The item owns a controller that has no other
// QObject parent, so the panes live exactly as long as the split view that holds them.
class SplitViewItem final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SplitViewItem)

public:
    static constexpr int unlimitedThickness = QWIDGETSIZE_MAX;
    // The priority a pane holds its width with unless told otherwise.
    static constexpr float defaultHoldingPriority = 250;

    explicit SplitViewItem(ViewController* viewController, QObject* parent = nullptr);
    ~SplitViewItem() override;

    ViewController* viewController() const { return m_viewController; }

    int minimumThickness() const { return m_minimumThickness; }
    void setMinimumThickness(int thickness);
    int maximumThickness() const { return m_maximumThickness; }
    void setMaximumThickness(int thickness);

    // Lower priorities give up their width first when the window resizes.
    float holdingPriority() const { return m_holdingPriority; }
    void setHoldingPriority(float priority);

    bool canCollapse() const { return m_canCollapse; }
    void setCanCollapse(bool canCollapse);

    bool isCollapsed() const { return m_collapsed; }
    // Ignored for a pane that cannot collapse.
    void setCollapsed(bool collapsed);

Q_SIGNALS:
    void collapsedChanged(bool collapsed);
    void thicknessChanged();

private:
    QPointer<ViewController> m_viewController;
    int m_minimumThickness = 0;
    int m_maximumThickness = unlimitedThickness;
    float m_holdingPriority = defaultHoldingPriority;
    bool m_canCollapse = false;
    bool m_collapsed = false;
};

} // namespace quillory
