#include "gui/views/collection/ScrollStackViewController.h"

#include "gui/views/collection/CollectionView.h"
#include "gui/views/collection/OverlayScrollBar.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillory {

ScrollStackViewController::ScrollStackViewController(QObject* parent) : ViewController(parent) {}

ScrollStackViewController::~ScrollStackViewController() = default;

void ScrollStackViewController::loadView() {
    m_scrollArea = new QScrollArea;
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a stop of its own for Tab: its controls are, and it scrolls each into view as it takes the focus.
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    m_column = new QWidget;
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(0);
    // Children sit at the top; the column's spare height stays below them.
    m_columnLayout->addStretch(1);
    m_scrollArea->setWidget(m_column);
    // Over the column's edge, not beside it: the children keep the whole width.
    new OverlayScrollBar(m_scrollArea);
    setView(m_scrollArea);
}

void ScrollStackViewController::viewDidLoad() {}

QScrollArea* ScrollStackViewController::scrollArea() {
    // Called for its effect: the first call runs loadView(), which sets the pointer returned
    // below.
    view();
    return m_scrollArea;
}

QWidget* ScrollStackViewController::columnView() {
    view();
    return m_column;
}

void ScrollStackViewController::addChildren(const QList<Child>& children) {
    view();
    m_column->setUpdatesEnabled(false);
    for (const Child& child : children) {
        if (!child.controller)
            continue;
        QWidget* childView = child.controller->view();
        auto* wrapper = new QWidget;
        auto* wrapperLayout = new QVBoxLayout(wrapper);
        wrapperLayout->setContentsMargins(child.insets);
        wrapperLayout->setSpacing(0);
        if (auto* collectionView = qobject_cast<CollectionView*>(childView))
            collectionView->setSizesToContent(true);
        wrapperLayout->addWidget(childView);
        // Before the trailing stretch.
        m_columnLayout->insertWidget(m_columnLayout->count() - 1, wrapper);
        m_entries.append({child.controller, wrapper, child.insets, false});
        wrapper->setVisible(!childView->isHidden() ||
                            !childView->testAttribute(Qt::WA_WState_ExplicitShowHide));
        childView->installEventFilter(this);
        // The wrapper goes with the child's view; the child's controller owns that view.
        connect(childView, &QObject::destroyed, wrapper, &QObject::deleteLater);
    }
    m_column->setUpdatesEnabled(true);
    m_columnLayout->activate();
}

void ScrollStackViewController::extendToBottom(const ViewController* controller) {
    for (Entry& entry : m_entries) {
        if (entry.controller != controller || !entry.wrapper || entry.extendsToBottom)
            continue;
        entry.extendsToBottom = true;
        // The child keeps its own height at the top of its row; the row grows below it.
        static_cast<QVBoxLayout*>(entry.wrapper->layout())->addStretch(1);
        m_columnLayout->setStretchFactor(entry.wrapper, 1);
        // The trailing stretch gives way while the row shows, and takes the spare height again once it hides.
        m_columnLayout->setStretch(m_columnLayout->count() - 1, 0);
        entry.wrapper->setAutoFillBackground(true);
        fillLikeChild(entry.wrapper, entry.controller->view());
    }
}

void ScrollStackViewController::fillLikeChild(QWidget* wrapper, const QWidget* childView) {
    // A scroll area paints its viewport, in the viewport's role.
    const auto* area = qobject_cast<const QAbstractScrollArea*>(childView);
    const QWidget* painted = area ? area->viewport() : childView;
    QPalette palette = wrapper->palette();
    palette.setColor(QPalette::Window, childView->palette().color(painted->backgroundRole()));
    wrapper->setPalette(palette);
}

bool ScrollStackViewController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        for (const Entry& entry : std::as_const(m_entries)) {
            if (entry.extendsToBottom && entry.wrapper && entry.controller &&
                entry.controller->isViewLoaded() && entry.controller->view() == watched)
                fillLikeChild(entry.wrapper, entry.controller->view());
        }
    }
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
        for (const Entry& entry : std::as_const(m_entries)) {
            if (entry.wrapper && entry.controller && entry.controller->isViewLoaded() &&
                entry.controller->view() == watched)
                entry.wrapper->setVisible(event->type() == QEvent::ShowToParent);
        }
    }
    return ViewController::eventFilter(watched, event);
}

QList<ViewController*> ScrollStackViewController::stackedViewControllers() const {
    QList<ViewController*> controllers;
    for (const Entry& entry : m_entries) {
        // Leaves out children whose controller or wrapper has been destroyed.
        if (entry.controller && entry.wrapper)
            controllers.append(entry.controller);
    }
    return controllers;
}

// The first entry for the controller counts; one that was never added gets zero margins.
QMargins ScrollStackViewController::insets(const ViewController* controller) const {
    for (const Entry& entry : m_entries) {
        if (entry.controller == controller)
            return entry.insets;
    }
    return {};
}

} // namespace quillory
