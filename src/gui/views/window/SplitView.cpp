#include "gui/views/window/SplitView.h"

namespace quillory {

SplitView::SplitView(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
    setHandleWidth(0);
    setChildrenCollapsible(false);
    setOpaqueResize(true);
}

} // namespace quillory
