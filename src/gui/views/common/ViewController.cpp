/*
 * Loads a view on demand and ties its lifetime to the controller. view() runs loadView() and then
 * viewDidLoad() whenever m_view is null, so a view deleted elsewhere is loaded afresh on the next
 * call. Views and layouts are held by QPointer, since Qt parents may delete them first.
 */
#include "gui/views/common/ViewController.h"

#include "gui/views/accessibility/ViewAccessibility.h"

#include <QLayout>
#include <QWidget>
#include <utility>

namespace quillory {

ViewController::ViewController(QObject* parent) : QObject(parent) {
    ViewAccessibility::install();
}

ViewController::~ViewController() {
    // The controller owns its view even while a window shows it; the window forgets a deleted child.
    delete m_view.data();
}

QWidget* ViewController::view() {
    if (!m_view) {
        // An override must not call view() before setView(): m_view is still null, so it would
        // load again without end.
        loadView();
        if (!m_view)
            setView(new QWidget);
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setTitle(const QString& title) {
    if (m_title == title)
        return;
    m_title = title;
    Q_EMIT titleChanged(m_title);
}

void ViewController::loadView() {
    setView(new QWidget);
}

void ViewController::viewDidLoad() {
    // Layouts sitting on child widgets die with them here, and clearLayoutConstraints() then skips
    // their null pointers.
    removeAllSubviews();
    clearLayoutConstraints();
}

void ViewController::setView(QWidget* view) {
    if (m_view == view)
        return;
    delete m_view.data();
    m_view = view;
}

void ViewController::addLayoutConstraint(QLayout* layout) {
    if (layout)
        m_layoutConstraints.append(layout);
}

void ViewController::activateLayoutConstraints() {
    for (const auto& layout : std::as_const(m_layoutConstraints)) {
        if (!layout)
            continue;
        layout->setEnabled(true);
        layout->activate();
    }
}

void ViewController::clearLayoutConstraints() {
    const auto layouts = std::exchange(m_layoutConstraints, {});
    for (const auto& layout : layouts) {
        if (!layout)
            continue;
        layout->setEnabled(false);
        delete layout.data();
    }
}

void ViewController::removeAllSubviews() {
    if (!m_view)
        return;
    // The returned list is a copy, so deleting children does not disturb the loop.
    const auto children = m_view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        delete child;
}

} // namespace quillory
