/*
 * Keeps an ordered list of arranged views and turns it into the items of a QBoxLayout. Setters
 * that affect gaps, stretch or alignment store their value and call rebuild(), which empties the
 * layout and fills it again from the list; the edge insets go straight to the layout. Show, hide
 * and destroyed notices from the views lead to the same rebuild, so the list is the source and the
 * layout is derived from it.
 */
#include "gui/views/common/StackView.h"

#include "gui/views/accessibility/ViewAccessibility.h"

#include <QBoxLayout>
#include <QEvent>
#include <algorithm>

namespace quillory {

namespace {

QBoxLayout::Direction directionFor(Qt::Orientation orientation) {
    return orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
}

} // namespace

StackView::StackView(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), m_layout(new QBoxLayout(directionFor(orientation), this)), m_orientation(orientation) {
    ViewAccessibility::install();
    // Gaps are explicit spacer items, so custom spacing after one view is exact.
    m_layout->setSpacing(0);
    // The insets start at zero, which replaces the margins the style would otherwise give the
    // layout.
    m_layout->setContentsMargins(m_edgeInsets);
}

StackView::~StackView() {
    // The children outlive this destructor (QWidget deletes them); their last signals must not reach us.
    for (const auto& view : std::as_const(m_arrangedSubviews)) {
        if (!view)
            continue;
        // By the time QWidget deletes the children, the list and the hash that forget() and
        // rebuild() work on are already destroyed.
        view->removeEventFilter(this);
        disconnect(view, nullptr, this, nullptr);
    }
}

void StackView::setOrientation(Qt::Orientation orientation) {
    if (m_orientation == orientation)
        return;
    m_orientation = orientation;
    m_layout->setDirection(directionFor(orientation));
    // Proportional shares come from the hint along the main axis, so they have to be read again
    // after a turn.
    rebuild();
}

void StackView::setSpacing(int spacing) {
    m_spacing = std::max(0, spacing);
    rebuild();
}

void StackView::setEdgeInsets(QMargins insets) {
    m_edgeInsets = insets;
    m_layout->setContentsMargins(insets);
}

void StackView::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    rebuild();
}

void StackView::setDistribution(Distribution distribution) {
    m_distribution = distribution;
    rebuild();
}

void StackView::setCustomSpacing(int spacing, QWidget* afterView) {
    // Zero is a real custom gap and is stored; only a negative value falls back to the general
    // spacing.
    if (spacing < 0)
        m_customSpacings.remove(afterView);
    else
        m_customSpacings.insert(afterView, spacing);
    rebuild();
}

int StackView::customSpacing(QWidget* afterView) const {
    return m_customSpacings.value(afterView, m_spacing);
}

void StackView::addArrangedSubview(QWidget* view) {
    insertArrangedSubview(view, static_cast<int>(m_arrangedSubviews.size()));
}

void StackView::insertArrangedSubview(QWidget* view, int index) {
    if (!view)
        return;
    // Adding a view again moves it. The index counts positions after this removal: in A, B, C,
    // inserting A at 2 leaves B, C and gives B, C, A.
    removeArrangedSubview(view);
    index = std::clamp(index, 0, static_cast<int>(m_arrangedSubviews.size()));
    m_arrangedSubviews.insert(index, view);
    if (view->parentWidget() != this)
        view->setParent(this);
    view->installEventFilter(this);
    connect(view, &QObject::destroyed, this, &StackView::forget, Qt::UniqueConnection);
    rebuild();
}

void StackView::removeArrangedSubview(QWidget* view) {
    const auto removed =
        m_arrangedSubviews.removeIf([view](const QPointer<QWidget>& arranged) { return arranged == view; });
    // Leaving early for a view that is not arranged lets insertArrangedSubview() call this for
    // newcomers too.
    if (removed == 0)
        return;
    view->removeEventFilter(this);
    disconnect(view, &QObject::destroyed, this, &StackView::forget);
    m_customSpacings.remove(view);
    rebuild();
}

QList<QWidget*> StackView::arrangedSubviews() const {
    QList<QWidget*> views;
    for (const auto& view : m_arrangedSubviews) {
        if (view)
            views.append(view);
    }
    return views;
}

bool StackView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        rebuild();
    return QWidget::eventFilter(watched, event);
}

void StackView::forget(QObject* view) {
    // QPointers to the view are already null when destroyed() arrives, so its entry is found by
    // being null. The address serves only as a hash key and is not dereferenced.
    m_arrangedSubviews.removeIf([](const QPointer<QWidget>& arranged) { return arranged.isNull(); });
    m_customSpacings.remove(static_cast<QWidget*>(view));
    rebuild();
}

void StackView::rebuild() {
    // A show or hide event delivered during the refill would otherwise start a second one on a
    // half-filled layout.
    if (m_rebuilding)
        return;
    m_rebuilding = true;

    while (QLayoutItem* item = m_layout->takeAt(0))
        delete item; // widget items only; the widgets stay children of the stack

    QList<QWidget*> shown;
    for (const auto& view : std::as_const(m_arrangedSubviews)) {
        // Every child starts out hidden until its window shows; only a hide() on purpose takes it out.
        if (view && !(view->isHidden() && view->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            shown.append(view);
    }

    const bool horizontal = m_orientation == Qt::Horizontal;
    const bool stretchyGaps =
        m_distribution == Distribution::EqualSpacing || m_distribution == Distribution::EqualCentering;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QWidget* view = shown.at(i);
        int stretch = 0;
        switch (m_distribution) {
        case Distribution::FillEqually:
            stretch = 1;
            break;
        case Distribution::FillProportionally: {
            const QSize hint = view->sizeHint();
            // A plain QWidget without a layout hints -1, which is no usable share, so 1 is the
            // least. Hints of 100, 50 and -1 give 100:50:1.
            stretch = std::max(1, horizontal ? hint.width() : hint.height());
            break;
        }
        default:
            break;
        }
        m_layout->addWidget(view, stretch, m_alignment);
        if (i + 1 < shown.size()) {
            // The gap belongs to the view before it. With B hidden in A, B, C, the gap set after A
            // separates A from C, and the one after B is not used.
            const int gap = m_customSpacings.value(view, m_spacing);
            if (stretchyGaps) {
                m_layout->addSpacing(gap);
                // The fixed gap is the minimum and the stretch takes the surplus: three views with
                // spacing 8 and 60 pixels to spare get two gaps of 8 + 30 = 38.
                m_layout->addStretch(1);
            } else {
                m_layout->addSpacing(gap);
            }
        }
    }
    if (m_distribution == Distribution::GravityAreas)
        m_layout->addStretch(1);

    m_layout->invalidate();
    m_rebuilding = false;
}

} // namespace quillory
