#include "gui/views/common/SpacerView.h"

#include "gui/views/accessibility/ViewAccessibility.h"

#include <QEvent>

namespace quillory {

SpacerView::SpacerView(QWidget* parent) : SpacerView(QSize(0, 0), parent) {}

SpacerView::SpacerView(QSize size, QWidget* parent) : QWidget(parent), m_size(size) {
    ViewAccessibility::install();
    hug();
}

QSize SpacerView::sizeHint() const {
    return m_size;
}

bool SpacerView::event(QEvent* event) {
    // A layout may have loosened the policy; every new parent gets a hugging spacer again.
    if (event->type() == QEvent::ParentAboutToChange || event->type() == QEvent::ParentChange)
        hug();
    return QWidget::event(event);
}

void SpacerView::hug() {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace quillory
