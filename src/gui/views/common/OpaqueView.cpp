#include "gui/views/common/OpaqueView.h"

namespace quillory {

OpaqueView::OpaqueView(QWidget* parent) : QWidget(parent) {
    // Filling the background is what makes the view truly opaque: Qt then does not paint its parent under it.
    setAutoFillBackground(true);
}

} // namespace quillory
