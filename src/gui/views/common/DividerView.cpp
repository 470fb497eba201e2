/*
 * Adds nothing but construction; LayeredView does the painting and opacity.
 */
#include "gui/views/common/DividerView.h"

namespace quillory {

DividerView::DividerView(QWidget* parent) : LayeredView(parent) {}

} // namespace quillory
