/*
 * Only constructs the view; LayeredView handles its fill and opacity.
 */
#include "gui/views/common/LightDividerView.h"

namespace quillory {

LightDividerView::LightDividerView(QWidget* parent) : LayeredView(parent) {}

} // namespace quillory
