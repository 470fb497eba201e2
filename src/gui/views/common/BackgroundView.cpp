#include "gui/views/common/BackgroundView.h"

namespace quillory {

BackgroundView::BackgroundView(QWidget* parent) : LayeredView(parent) {
    // The base constructor could not ask this class whether it may be opaque.
    updateOpacity();
}

} // namespace quillory
