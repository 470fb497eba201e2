/*
 * A horizontal splitter with handles of zero width, made by createHandle(); collapsing is off
 * unless a pane is given its own setting.
 */
#include "gui/views/window/SplitView.h"

#include "gui/views/window/SplitViewHandle.h"

namespace quillory {

SplitView::SplitView(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
    setHandleWidth(0);
    setChildrenCollapsible(false);
    setOpaqueResize(true);
}

QSplitterHandle* SplitView::createHandle() {
    return new SplitViewHandle(orientation(), this);
}

} // namespace quillory
