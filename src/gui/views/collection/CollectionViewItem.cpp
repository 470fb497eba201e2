/*
 * Creates the content view on first access and keeps it as large as the item. Building runs once,
 * because later calls find the view already set.
 */
#include "gui/views/collection/CollectionViewItem.h"

#include <QLayout>
#include <QResizeEvent>

namespace quillory {

CollectionViewItem::CollectionViewItem(QWidget* parent) : QWidget(parent) {}

CollectionViewItem::~CollectionViewItem() = default;

QWidget* CollectionViewItem::view() {
    loadViewIfNeeded();
    return m_view;
}

void CollectionViewItem::loadViewIfNeeded() {
    if (m_view)
        return;
    m_view = makeView();
    // Reparenting hides a widget, so show() has to follow. The view is stored before viewDidLoad()
    // runs, so an override can call view() without starting a second load.
    m_view->setParent(this);
    m_view->setGeometry(rect());
    m_view->show();
    viewDidLoad();
}

void CollectionViewItem::setSelected(bool selected) {
    m_selected = selected;
}

void CollectionViewItem::prepareForReuse() {}

QWidget* CollectionViewItem::makeView() {
    return new QWidget;
}

void CollectionViewItem::viewDidLoad() {
    for (const auto& layout : std::as_const(m_layoutConstraints)) {
        if (layout)
            layout->setEnabled(false);
    }
}

void CollectionViewItem::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_view)
        m_view->setGeometry(rect());
}

} // namespace quillory
