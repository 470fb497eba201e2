#include "gui/views/collection/PrototypeView.h"

namespace quillory {

PrototypeView::PrototypeView(QWidget* parent) : QWidget(parent) {
    // Starts blank, whatever a parent class put in.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

} // namespace quillory
