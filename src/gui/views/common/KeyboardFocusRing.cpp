/*
 * Shows a focus ring over a widget by filtering that widget's events, so the widget needs no
 * subclass. install() makes the filter a direct child of the widget, and isShown() finds it by the
 * same lookup. The events that matter lead to follow(), which works everything out from the
 * widget's current state.
 */
#include "gui/views/common/KeyboardFocusRing.h"

#include "gui/views/collection/CollectionViewFocusRing.h"

#include <QEvent>
#include <QWidget>

namespace quillory {

KeyboardFocusRing::KeyboardFocusRing(QWidget* widget)
    : QObject(widget), m_widget(widget), m_ring(new CollectionViewFocusRing(widget)) {
    m_ring->hide();
    widget->installEventFilter(this);
}

KeyboardFocusRing::~KeyboardFocusRing() = default;

void KeyboardFocusRing::install(QWidget* widget) {
    // A second install on the same widget does nothing, so rings never pile up.
    if (widget && !widget->findChild<KeyboardFocusRing*>(QString(), Qt::FindDirectChildrenOnly))
        new KeyboardFocusRing(widget);
}

bool KeyboardFocusRing::isShown(const QWidget* widget) {
    const auto* ring =
        widget ? widget->findChild<KeyboardFocusRing*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return ring && ring->m_ring && ring->m_ring->isVisible();
}

bool KeyboardFocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Resize:
    case QEvent::Show:
    // A child added later would stack above the ring, so follow() has to raise it again.
    case QEvent::ChildAdded:
        follow();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void KeyboardFocusRing::follow() {
    if (!m_ring)
        return;
    // Over the widget's own frame, above whatever the widget holds, as the other controls' rings sit.
    m_ring->setGeometry(m_widget->rect());
    m_ring->raise();
    m_ring->setVisible(m_widget->hasFocus() && m_widget->window()->testAttribute(Qt::WA_KeyboardFocusChange));
}

} // namespace quillory
