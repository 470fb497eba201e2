/*
 * Shows a scrolling collection of item widgets that a data source supplies and a layout positions,
 * keeping widgets for the indexes near the visible area and reusing hidden ones by identifier.
 * Scrolling, resizing and layout changes lead to layoutItems(), which repeats layoutPass() until
 * the scroll bars settle. A batch update instead turns old and new frames into transitions that
 * one animation steps through, and finishAnimation() recycles the leavers and lays out again. The
 * selection is a single optional index: program calls change it without telling the delegate,
 * mouse and keyboard input tells it. Items appear once a layout, a data source and registered
 * factories are in place.
 */
#include "gui/views/collection/CollectionView.h"

#include "gui/views/accessibility/ViewAccessibility.h"
#include "gui/views/collection/CollectionViewDelegate.h"
#include "gui/views/collection/CollectionViewFocusRing.h"
#include "gui/views/collection/CollectionViewItem.h"

#include <QAccessible>
#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QVariantAnimation>
#include <QtDebug>
#include <algorithm>
#include <cmath>

namespace quillory {

namespace {

// Process-wide default in milliseconds, used when the layout's animator gives no duration of its
// own; 0 makes a batch update land at once.
int g_animationDuration = 250;

// Hidden items kept per identifier beyond the visible ones; enough for a page of scrolling.
constexpr int poolLimit = 8;

// Position of a kind in the per-kind arrays for registrations, shown views and the flags for
// having asked.
int slot(CollectionViewSupplementaryKind kind) {
    return kind == CollectionViewSupplementaryKind::header ? 0 : 1;
}

constexpr CollectionViewSupplementaryKind supplementaryKinds[] = {CollectionViewSupplementaryKind::header,
                                                                  CollectionViewSupplementaryKind::footer};

// Mixes linearly; the animation has already eased the progress. A y going from 100 to 40 is 100 +
// (40 - 100) * 0.25 = 85 at progress 0.25.
QRectF interpolated(const QRectF& from, const QRectF& to, qreal progress) {
    const auto mix = [progress](qreal a, qreal b) { return a + (b - a) * progress; };
    return QRectF(mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()),
                  mix(from.height(), to.height()));
}

// A binary search, so the list must be ascending. The callers pass what the layout's
// indexesOfItems() returned, which therefore has to come sorted.
bool containsSorted(const QList<int>& sorted, int value) {
    return std::binary_search(sorted.cbegin(), sorted.cend(), value);
}

} // namespace

// One item's way through a batch update. Both frames are in content coordinates and go through
// viewportFrame() at each step.
struct CollectionView::Transition {
    enum class Fade { none, in, out };

    // Guarded, because the item may be deleted while the animation runs; the steps and the end
    // skip a null one.
    QPointer<CollectionViewItem> item;
    QRectF from;
    QRectF to;
    // Inserted items fade in and deleted ones fade out, both with equal frames; the rest slide at
    // full opacity.
    Fade fade = Fade::none;
    // Deleted items, and items that slid out of view.
    bool recycleAtEnd = false;
};

CollectionView::CollectionView(QWidget* parent) : QAbstractScrollArea(parent) {
    ViewAccessibility::install();
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    // Runs from 0 to 1 and is shared by all transitions of a batch; startTransitions() sets its
    // duration and easing before each run.
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { stepAnimation(value.toReal()); });
    connect(m_animation, &QVariantAnimation::finished, this, &CollectionView::finishAnimation);
    // A child of the viewport like the items, so it can take over an item's geometry unchanged.
    m_focusRing = new CollectionViewFocusRing(viewport());
    m_focusRing->hide();
    // A control inside an item can take the focus (Tab, a mnemonic) while its item lies out of view.
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this,
                                [this](QWidget*, QWidget* now) { revealItemHolding(now); });
}

// Scrolls to the item that contains the newly focused widget. Focus elsewhere in the application
// is ignored, as is focus in a viewport child that is not a visible item, for which indexOf()
// gives -1.
void CollectionView::revealItemHolding(QWidget* focused) {
    if (!focused || !viewport()->isAncestorOf(focused))
        return;
    // Items are direct children of the viewport, so the climb ends at the widget whose parent is
    // the viewport.
    QWidget* item = focused;
    while (item->parentWidget() != viewport())
        item = item->parentWidget();
    if (const int index = indexOf(qobject_cast<CollectionViewItem*>(item)); index >= 0)
        scrollToItem(index, ScrollPosition::nearestEdge);
}

CollectionView::~CollectionView() {
    // The focus leaves the items while the widget part is torn down, after this part is gone.
    disconnect(m_focusConnection);
    m_animation->stop();
    // These would otherwise stay connected until the QObject base is destroyed, when the members
    // their lambdas use are already gone.
    for (const auto& connection : std::as_const(m_enclosingConnections))
        disconnect(connection);
}

int CollectionView::animationDuration() {
    return g_animationDuration;
}

// Negative values count as 0. A running animation keeps its duration, since startTransitions()
// reads the value once per batch.
void CollectionView::setAnimationDuration(int milliseconds) {
    g_animationDuration = std::max(0, milliseconds);
}

// The view does not delete the layout, so whoever sets it keeps it alive while it is in use.
// Setting the current layout again does nothing.
void CollectionView::setCollectionViewLayout(CollectionViewLayout* layout) {
    if (m_layout == layout)
        return;
    // Running transitions hold frames of the old layout, so they are settled while that layout is
    // still in place.
    finishAnimation();
    disconnect(m_layoutConnection);
    m_layout = layout;
    if (m_layout) {
        m_layoutConnection = connect(m_layout, &CollectionViewLayout::invalidated, this, [this] {
            // A view sized to its content may need another height now, so the surrounding layout
            // has to ask for its size hint again.
            if (m_sizesToContent)
                updateGeometry();
            requestLayout(true);
        });
    }
    // Repeated with the same value because the size policy also depends on the layout's direction,
    // which may have changed.
    setSizesToContent(m_sizesToContent);
    layoutItems();
}

// Null is allowed and gives an empty view. The selected index survives if the new source still has
// that many items.
void CollectionView::setDataSource(CollectionViewDataSource* dataSource) {
    m_dataSource = dataSource;
    reloadData();
}

// Registering an identifier again replaces its factory, but items already pooled under it are
// still handed out first.
void CollectionView::registerItem(const QString& identifier, ItemFactory factory) {
    m_itemFactories.insert(identifier, std::move(factory));
}

// A later registration replaces the factory only; a view already made for this kind and identifier
// stays and is returned again.
void CollectionView::registerSupplementaryView(CollectionViewSupplementaryKind kind,
                                               const QString& identifier, SupplementaryViewFactory factory) {
    auto& registration = m_supplementaryViews[slot(kind)][identifier];
    registration.factory = std::move(factory);
}

// Hands out a hidden item for the data source to fill: a pooled one after prepareForReuse(), or
// else a new one from the factory. Returns null for an unregistered identifier or an empty
// factory.
CollectionViewItem* CollectionView::makeItem(const QString& identifier) {
    auto pool = m_pools.find(identifier);
    if (pool != m_pools.end() && !pool->isEmpty()) {
        CollectionViewItem* item = pool->takeLast();
        item->prepareForReuse();
        return item;
    }
    const auto factory = m_itemFactories.constFind(identifier);
    if (factory == m_itemFactories.cend() || !*factory) {
        qWarning() << "CollectionView: no item registered as" << identifier;
        return nullptr;
    }
    CollectionViewItem* item = (*factory)();
    // Decides which pool recycle() puts the item into later.
    item->m_reuseIdentifier = identifier;
    // The viewport owns the item from here on. displayItem() refuses items with another parent,
    // because frames are set in viewport coordinates.
    item->setParent(viewport());
    // The view hit-tests by layout, so a click anywhere in a row selects it. An item with controls lets its
    // controls take their clicks; the item itself ignores the rest, which reaches the view all the same.
    item->setAttribute(Qt::WA_TransparentForMouseEvents, !item->holdsControls());
    item->loadViewIfNeeded();
    return item;
}

// Unlike items, these are not pooled: one view per kind and identifier is made on first request,
// kept in its registration and returned again later.
QWidget* CollectionView::makeSupplementaryView(CollectionViewSupplementaryKind kind,
                                               const QString& identifier) {
    auto registration = m_supplementaryViews[slot(kind)].find(identifier);
    if (registration == m_supplementaryViews[slot(kind)].end() || !registration->factory) {
        qWarning() << "CollectionView: no supplementary view registered as" << identifier;
        return nullptr;
    }
    if (!registration->view) {
        QWidget* view = registration->factory();
        view->setParent(viewport());
        // Clicks on the view fall through to the viewport, where mousePressEvent() hit-tests them
        // against the layout.
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        view->hide();
        registration->view = view;
    }
    return registration->view;
}

// Drops every shown item and asks the data source anew. Items that stay in view are configured
// again too, which a plain layout pass does not do.
void CollectionView::reloadData() {
    finishAnimation();
    recycleAll();
    m_itemCount = m_dataSource ? std::max(0, m_dataSource->numberOfItems(*this)) : 0;
    // The selection is kept by index, not by content: index 5 is cleared when 5 items are left,
    // but with 6 it stays and marks whatever is there now. The delegate hears nothing of it.
    if (m_selected && *m_selected >= m_itemCount)
        m_selected.reset();
    for (const auto kind : supplementaryKinds) {
        if (QWidget* shown = m_shownSupplementaryViews[slot(kind)])
            shown->hide();
        // Forgetting the view and the question makes placeSupplementaryViews() ask the data source
        // again, so a changed title can reach the header.
        m_shownSupplementaryViews[slot(kind)] = nullptr;
        m_askedForSupplementaryViews[slot(kind)] = false;
    }
    if (m_sizesToContent)
        updateGeometry();
    layoutItems();
}

// Shows the new data without animation, and runs the completion before returning.
void CollectionView::fallBackToReload(const std::function<void()>& updates,
                                      const std::function<void()>& completion) {
    if (updates)
        updates();
    reloadData();
    if (completion)
        completion();
}

// The changes must describe exactly what the updates callback does to the model: the old count has
// to match the shown items and the new count what the data source reports afterwards. If either
// differs, the view reloads instead. The completion runs when the animation ends or is cut short,
// or before this returns when nothing is animated.
void CollectionView::performBatchUpdates(const ListDiffResult& changes, const std::function<void()>& updates,
                                         std::function<void()> completion) {
    // Settles a batch still under way, completion included, so the visible items stand at their
    // final indexes before they are mapped again.
    finishAnimation();
    if (!changes.hasChanges()) {
        if (updates)
            updates();
        // Equal arrays leave every widget alone; only a count the changes did not describe needs a reload.
        if (m_dataSource && m_dataSource->numberOfItems(*this) != m_itemCount)
            reloadData();
        if (completion)
            completion();
        return;
    }
    // Without a layout there are no frames to animate, and changes computed from another count
    // would map items to wrong indexes.
    if (!m_layout || !m_dataSource || changes.oldCount() != m_itemCount) {
        qWarning() << "CollectionView: changes from" << changes.oldCount() << "items applied to"
                   << m_itemCount;
        fallBackToReload(updates, completion);
        return;
    }

    const int oldCount = m_itemCount;
    // While the callback changes the model, the visible items still have their old indexes. With
    // the flag set, a layout request is only noted and cannot mix old indexes with new data.
    m_layingOut = true;
    if (updates)
        updates();
    const int newCount = std::max(0, m_dataSource->numberOfItems(*this));
    if (newCount != changes.newCount()) {
        // Has to be cleared before the reload, whose layoutItems() would otherwise just note the
        // request and return.
        m_layingOut = false;
        qWarning() << "CollectionView: changes to" << changes.newCount() << "items left" << newCount;
        reloadData();
        if (completion)
            completion();
        return;
    }

    // Frames before the change, read from the layout as it still stands.
    QHash<int, QRectF> oldFrames;
    // The layout is still prepared for the old count, so these frames must be read before the
    // prepare() below.
    for (auto it = m_visibleItems.cbegin(); it != m_visibleItems.cend(); ++it)
        oldFrames.insert(it.key(), m_layout->frameForItem(it.key()));
    std::vector<Transition> transitions = carryVisibleItems(changes, oldFrames);

    m_itemCount = newCount;
    // From here on the layout answers for the new count, and the adjusted scroll ranges may
    // already have moved the content offset that the next steps rely on.
    m_layout->prepare(viewport()->size(), m_itemCount);
    updateScrollBars();
    if (m_sizesToContent)
        updateGeometry();
    // While the view is hidden the list is empty, so addMovesToNewFrames() sends the carried items
    // to the pools at the end.
    const QList<int> needed = isVisible() ? m_layout->indexesOfItems(overscannedRect()) : QList<int>();
    addFramesOfArrivingItems(changes, needed, oldCount, oldFrames);
    addMovesToNewFrames(changes, needed, oldFrames, transitions);
    // Cleared before the transitions start, because those can finish at once and then need a real
    // layout pass.
    m_layingOut = false;
    // Header and footer go straight to their new frames; they take no part in the animation.
    placeSupplementaryViews();
    startTransitions(std::move(transitions), std::move(completion));
}

// Moves the visible items from their old indexes to their new ones and turns deleted ones into
// fade-outs. With 0, 1 and 2 visible and 1 deleted, item 1 fades out in place and item 2 is filed
// under 1.
std::vector<CollectionView::Transition>
CollectionView::carryVisibleItems(const ListDiffResult& changes, const QHash<int, QRectF>& oldFrames) {
    std::vector<Transition> transitions;
    // Collected in a second map, since changing keys in place could overwrite an item not yet
    // visited.
    QHash<int, CollectionViewItem*> carried;
    for (auto it = m_visibleItems.cbegin(); it != m_visibleItems.cend(); ++it) {
        const int newIndex = changes.newIndex(it.key());
        if (newIndex < 0) {
            const QRectF frame = oldFrames.value(it.key());
            transitions.push_back({it.value(), frame, frame, Transition::Fade::out, true});
        } else {
            carried.insert(newIndex, it.value());
        }
    }
    m_visibleItems = carried;
    // The selection follows its item: with index 1 deleted, a selection at 2 becomes 1 and one at
    // 1 is cleared. The delegate is not told.
    if (m_selected)
        m_selected =
            changes.newIndex(*m_selected) >= 0 ? std::optional(changes.newIndex(*m_selected)) : std::nullopt;
    return transitions;
}

// Adds old frames for items that existed before but had no widget, so they can slide in. If old
// index 30 moves to a needed index 2, the frame of 30 is looked up here.
void CollectionView::addFramesOfArrivingItems(const ListDiffResult& changes, const QList<int>& needed,
                                              int oldCount, QHash<int, QRectF>& oldFrames) {
    // Items that were out of view before slide in from where they were; their old frames need the old count.
    QList<int> arriving;
    for (const int index : needed) {
        const int oldIndex = changes.oldIndex(index);
        // Carried items already have an old frame, and inserted ones, whose old index is negative,
        // have none and fade in.
        if (!m_visibleItems.contains(index) && oldIndex >= 0)
            arriving.append(oldIndex);
    }
    if (arriving.isEmpty())
        return;
    // The layout works for one count at a time, so it is set back to the old one just for these
    // lookups.
    m_layout->prepare(viewport()->size(), oldCount);
    for (const int oldIndex : std::as_const(arriving))
        oldFrames.insert(oldIndex, m_layout->frameForItem(oldIndex));
    // Back to the new count, on which addMovesToNewFrames() and the placing of the header rely.
    m_layout->prepare(viewport()->size(), m_itemCount);
}

// Completes the transitions in two rounds: carried items slide to their new frames, then needed
// indexes still without a widget get one. The layout must be prepared for the new count, and the
// needed list sorted.
void CollectionView::addMovesToNewFrames(const ListDiffResult& changes, const QList<int>& needed,
                                         const QHash<int, QRectF>& oldFrames,
                                         std::vector<Transition>& transitions) {
    const auto oldFrame = [&](int oldIndex) { return oldFrames.value(oldIndex); };
    for (auto it = m_visibleItems.begin(); it != m_visibleItems.end();) {
        const QRectF from = oldFrame(changes.oldIndex(it.key()));
        const QRectF to = m_layout->frameForItem(it.key());
        // The item ends outside the needed range. It leaves the visible items at once, so itemAt()
        // no longer finds it, while the transition keeps the widget until it can be recycled.
        if (!containsSorted(needed, it.key())) {
            transitions.push_back({it.value(), from, to, Transition::Fade::none, true});
            it = m_visibleItems.erase(it);
            continue;
        }
        if (from != to)
            transitions.push_back({it.value(), from, to, Transition::Fade::none, false});
        ++it;
    }
    for (const int index : needed) {
        if (m_visibleItems.contains(index))
            continue;
        // Files the item as visible and shows it at its final frame; stepAnimation(0.0) puts it
        // back to its start before control returns to the event loop.
        CollectionViewItem* item = displayItem(index);
        if (!item)
            continue;
        const QRectF to = m_layout->frameForItem(index);
        const int oldIndex = changes.oldIndex(index);
        // No old index means the item was inserted: it fades in where it belongs instead of
        // sliding.
        if (oldIndex < 0)
            transitions.push_back({item, to, to, Transition::Fade::in, false});
        else if (oldFrame(oldIndex) != to)
            transitions.push_back({item, oldFrame(oldIndex), to, Transition::Fade::none, false});
    }
}

void CollectionView::startTransitions(std::vector<Transition> transitions, std::function<void()> completion) {
    m_transitions = std::move(transitions);
    m_animationCompletion = std::move(completion);
    // Set even when there are no transitions, since finishAnimation() returns early without it and
    // would skip the final layout and the completion.
    m_animating = true;
    for (const auto& transition : m_transitions) {
        // The item takes ownership of the effect, and finishAnimation() removes it again.
        if (transition.item && transition.fade != Transition::Fade::none)
            transition.item->setGraphicsEffect(new QGraphicsOpacityEffect);
    }
    // Puts the items at their starting frames and opacities before the first tick, so that nothing
    // flashes at its final place.
    stepAnimation(0.0);
    const CollectionViewLayoutAnimator* animator = m_layout ? &m_layout->animator() : nullptr;
    // The animator's own duration wins, even when it is 0; without one the shared default applies.
    // A duration of 0 or an empty list finishes right here.
    const int duration = animator ? animator->duration().value_or(g_animationDuration) : g_animationDuration;
    if (duration <= 0 || m_transitions.empty()) {
        finishAnimation();
        return;
    }
    if (animator)
        m_animation->setEasingCurve(animator->easingCurve());
    m_animation->setDuration(duration);
    m_animation->start();
}

bool CollectionView::isAnimating() const {
    return m_animating;
}

// Frames are converted with the current content offset at each step. At progress 0.25 an item
// fading in has opacity 0.25 and one fading out 0.75.
void CollectionView::stepAnimation(qreal progress) {
    for (const auto& transition : m_transitions) {
        if (!transition.item)
            continue;
        transition.item->setGeometry(viewportFrame(interpolated(transition.from, transition.to, progress)));
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(transition.item->graphicsEffect())) {
            effect->setOpacity(transition.fade == Transition::Fade::in ? progress : 1.0 - progress);
        }
    }
    // The selected item may be among those moving, and the ring has to stay on it.
    updateFocusRing();
}

// Brings a batch to its end state, whether the animation ran out or another operation needs a
// settled view. Does nothing when no batch is under way.
void CollectionView::finishAnimation() {
    if (!m_animating)
        return;
    // Cleared first, because layoutItems() below calls this method again and must find nothing
    // left to do.
    m_animating = false;
    m_animation->stop();
    // Taken into locals so that the completion may start another batch, which fills these members
    // anew.
    const std::vector<Transition> transitions = std::move(m_transitions);
    m_transitions.clear();
    const std::function<void()> completion = std::move(m_animationCompletion);
    m_animationCompletion = nullptr;
    for (const auto& transition : transitions) {
        if (!transition.item)
            continue;
        // Deletes the opacity effect; a deleted item would otherwise go into its pool fully
        // transparent and come back that way.
        if (transition.fade != Transition::Fade::none)
            transition.item->setGraphicsEffect(nullptr);
        // These items have already left the visible ones, so no layout pass would return them to a
        // pool.
        if (transition.recycleAtEnd)
            recycle(transition.item);
        else
            transition.item->setGeometry(viewportFrame(transition.to));
    }
    // Runs before the completion, so the callback finds the items at their final places.
    layoutItems();
    if (completion)
        completion();
}

// The flag tells whether the cause shifts what is on screen. Scrolling does and cuts the animation
// short; a mere range change of an enclosing scroll bar can wait for its end.
void CollectionView::requestLayout(bool interruptsAnimation) {
    // The end of the animation lays out anyway.
    if (m_animating && !interruptsAnimation)
        return;
    layoutItems();
}

// The one way into layoutPass(). A call that arrives during a pass or a batch update is only
// noted, which keeps the map of visible items from changing under a running loop.
void CollectionView::layoutItems() {
    if (m_layingOut) {
        m_needsLayout = true;
        return;
    }
    // Must come before the flag is set, since finishing lays out as well and would otherwise only
    // leave a note.
    finishAnimation();
    m_layingOut = true;
    // Showing or hiding a scroll bar resizes the viewport; a few passes settle it.
    for (int pass = 0; pass < 4; ++pass) {
        // Reset before the pass, so that a resize or scroll caused by it asks for another one. The
        // limit of four stops a scroll bar that would come and go forever.
        m_needsLayout = false;
        layoutPass();
        if (!m_needsLayout)
            break;
    }
    m_layingOut = false;
}

// Brings the widgets in line with the layout and the scroll position: it recycles what left the
// range, moves what stays and fetches what is new.
void CollectionView::layoutPass() {
    if (!m_layout) {
        recycleAll();
        return;
    }
    m_layout->prepare(viewport()->size(), m_itemCount);
    updateScrollBars();
    // Size and scroll ranges stay current while the view is hidden; the items wait for
    // showEvent().
    if (!isVisible())
        return;
    const QList<int> needed = m_layout->indexesOfItems(overscannedRect());
    // Recycling comes before fetching, so widgets that just scrolled out can serve the indexes
    // that scrolled in.
    for (auto it = m_visibleItems.begin(); it != m_visibleItems.end();) {
        if (containsSorted(needed, it.key())) {
            ++it;
            continue;
        }
        recycle(it.value());
        it = m_visibleItems.erase(it);
    }
    for (const int index : needed) {
        // An item already shown is only moved. Its content is not asked for again; that takes
        // reloadData().
        if (CollectionViewItem* item = m_visibleItems.value(index))
            item->setGeometry(viewportFrame(m_layout->frameForItem(index)));
        else
            displayItem(index);
    }
    placeSupplementaryViews();
    // After the needed items have taken theirs from the pools, so that none is deleted just before
    // it would be reused.
    trimPools();
    updateFocusRing();
}

// Fetches, places and shows the item for an index that has no widget yet. The layout must be set
// and prepared. When this returns null the index stays unfiled, so the next layout pass tries it
// again.
CollectionViewItem* CollectionView::displayItem(int index) {
    if (!m_dataSource)
        return nullptr;
    CollectionViewItem* item = m_dataSource->item(*this, index);
    if (!item)
        return nullptr;
    if (item->parentWidget() != viewport()) {
        qWarning() << "CollectionView: the data source returned an item not made by makeItem()";
        return nullptr;
    }
    item->setGeometry(viewportFrame(m_layout->frameForItem(index)));
    // Set in both cases, because a reused item may still show the selection of its former index.
    // With no selection the comparison is false for every index.
    item->setSelected(m_selected == index);
    m_visibleItems.insert(index, item);
    // The delegate is told while the item is filed and placed but not yet shown, so its changes
    // appear together with the item.
    if (m_delegate)
        m_delegate->willDisplayItem(*this, *item, index);
    item->show();
    return item;
}

// Hides the item but keeps it as a child of the viewport. The caller has to take it out of the
// visible items itself, or it would be both shown and pooled.
void CollectionView::recycle(CollectionViewItem* item) {
    item->hide();
    m_pools[item->reuseIdentifier()].append(item);
}

void CollectionView::recycleAll() {
    for (CollectionViewItem* item : std::as_const(m_visibleItems))
        recycle(item);
    m_visibleItems.clear();
}

// A pool of 11 loses its last three. Visible items are not in the pools and do not count.
void CollectionView::trimPools() {
    for (auto& pool : m_pools) {
        while (pool.size() > poolLimit)
            delete pool.takeLast();
    }
}

void CollectionView::placeSupplementaryViews() {
    if (!m_layout)
        return;
    // The frames of header and footer depend on the visible part, so they are computed again on
    // each pass.
    const QRectF visible = visibleRect();
    for (const auto kind : supplementaryKinds) {
        const int index = slot(kind);
        const QRectF frame = kind == CollectionViewSupplementaryKind::header ? m_layout->headerFrame(visible)
                                                                             : m_layout->footerFrame(visible);
        QWidget* view = m_shownSupplementaryViews[index];
        // Hidden but not forgotten: when the frame fills again, the same view returns without a
        // new question to the data source.
        if (frame.isEmpty()) {
            if (view)
                view->hide();
            continue;
        }
        // Asked once per reload even if the answer is null, so a source without a header is not
        // asked again at each scroll step.
        if (!view && !m_askedForSupplementaryViews[index] && m_dataSource) {
            m_askedForSupplementaryViews[index] = true;
            view = m_dataSource->supplementaryView(*this, kind);
            // A view with another parent is not used, as its frame is set in viewport coordinates.
            if (view && view->parentWidget() != viewport())
                view = nullptr;
            m_shownSupplementaryViews[index] = view;
        }
        if (!view)
            continue;
        view->setGeometry(viewportFrame(frame));
        view->show();
        // Above the items that scroll under it.
        if (viewport()->children().constLast() != view)
            view->raise();
    }
}

// Setting a range can clamp the value and so scroll the view; during a layout that only requests
// one more pass.
void CollectionView::updateScrollBars() {
    const QSizeF content = m_layout ? m_layout->contentSize() : QSizeF();
    const QSize visible = viewport()->size();
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    // Content is rounded up so its last fraction can be reached: 450.2 in a viewport of 400 gives
    // 451 - 400 = 51. A view sized to its content leaves vertical scrolling to the areas around
    // it.
    const int verticalRange =
        m_sizesToContent ? 0 : std::max(0, static_cast<int>(std::ceil(content.height())) - visible.height());
    const int horizontalRange = std::max(0, static_cast<int>(std::ceil(content.width())) - visible.width());
    const QSizeF item = m_layout ? m_layout->itemSize() : QSizeF(20, 20);
    vertical->setPageStep(visible.height());
    // Half an item per step, 20 for a height of 40, but at least 1 so that the bar still moves
    // with tiny or empty items.
    vertical->setSingleStep(std::max(1, static_cast<int>(item.height() / 2)));
    vertical->setRange(0, verticalRange);
    horizontal->setPageStep(visible.width());
    horizontal->setSingleStep(std::max(1, static_cast<int>(item.width() / 2)));
    horizontal->setRange(0, horizontalRange);
}

// Added to a viewport position it gives the content position; viewportFrame() subtracts it for the
// way back.
QPointF CollectionView::contentOffset() const {
    return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// The part of the viewport that its ancestors leave visible, in viewport coordinates. A view sized
// to its content may be 3000 high in an outer area of 600 scrolled by 1000; this gives 1000 to
// 1600, so only items near that part get widgets.
QRectF CollectionView::clippedViewportRect() const {
    QRect clip = viewport()->rect();
    for (const QWidget* ancestor = viewport()->parentWidget(); ancestor && !clip.isEmpty();
         ancestor = ancestor->parentWidget()) {
        clip &= QRect(viewport()->mapFrom(ancestor, QPoint(0, 0)), ancestor->size());
        // Widgets beyond the window do not clip it.
        if (ancestor->isWindow())
            break;
    }
    return QRectF(clip);
}

QRectF CollectionView::visibleRect() const {
    return clippedViewportRect().translated(contentOffset());
}

// The visible part in content coordinates, widened along the scroll direction: with items 40 high
// and a line spacing of 4 it grows by 44 above and below.
QRectF CollectionView::overscannedRect() const {
    const QRectF visible = visibleRect();
    // A view scrolled fully out of its surroundings needs no items; widening the empty rectangle
    // would ask for some.
    if (visible.isEmpty() || !m_layout)
        return {};
    // One line either side, so a small scroll finds its items ready.
    const QSizeF item = m_layout->itemSize();
    const qreal line = m_layout->lineSpacing();
    if (m_layout->direction() == CollectionViewLayout::Direction::vertical)
        return visible.adjusted(0, -(item.height() + line), 0, item.height() + line);
    return visible.adjusted(-(item.width() + line), 0, item.width() + line, 0);
}

QRect CollectionView::viewportFrame(const QRectF& contentFrame) const {
    // Rounding the edges, not origin and size, keeps neighbours flush.
    const QRectF frame = contentFrame.translated(-contentOffset());
    // With edges at 10.4 and 30.7 the item covers 10 to 31 and its neighbour starts at 31.
    // Rounding the width of 20.3 on its own would end it at 30 and leave a gap.
    const QPoint topLeft(qRound(frame.left()), qRound(frame.top()));
    const QPoint bottomRight(qRound(frame.right()), qRound(frame.bottom()));
    // Built from a size, because a QRect made of two corners counts the second as inside and would
    // be one pixel too large.
    return QRect(topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y()));
}

// Null for an index without a widget, be it out of view or out of range.
CollectionViewItem* CollectionView::itemAt(int index) const {
    return m_visibleItems.value(index);
}

// Gives -1 for null, for pooled items and for those sliding or fading out.
int CollectionView::indexOf(const CollectionViewItem* item) const {
    for (auto it = m_visibleItems.cbegin(); it != m_visibleItems.cend(); ++it) {
        if (it.value() == item)
            return it.key();
    }
    return -1;
}

// Sorted because the hash returns its keys in arbitrary order.
QList<int> CollectionView::indexesForVisibleItems() const {
    QList<int> indexes = m_visibleItems.keys();
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

QList<CollectionViewItem*> CollectionView::visibleItems() const {
    QList<CollectionViewItem*> items;
    for (const int index : indexesForVisibleItems())
        items.append(m_visibleItems.value(index));
    return items;
}

QWidget* CollectionView::supplementaryView(CollectionViewSupplementaryKind kind) const {
    QWidget* view = m_shownSupplementaryViews[slot(kind)];
    // Tests for being hidden rather than for not being visible, so a header also counts while the
    // window is not shown yet.
    return view && !view->isHidden() ? view : nullptr;
}

// In content coordinates, and available for items without a widget.
QRectF CollectionView::frameForItem(int index) const {
    return m_layout ? m_layout->frameForItem(index) : QRectF();
}

QAbstractScrollArea* CollectionView::enclosingScrollArea() const {
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor))
            return area;
    }
    return nullptr;
}

// Blocks only the user's input. The current selection stays, and selectItems() and the deselect
// calls keep working.
void CollectionView::setSelectable(bool selectable) {
    m_selectable = selectable;
}

QList<int> CollectionView::selectionIndexes() const {
    return m_selected ? QList<int>{*m_selected} : QList<int>();
}

// Picks the lowest valid index, as one item at most is selected: {7, 3, -1} with 5 items selects
// 3, and {7} changes nothing. The delegate is not told.
void CollectionView::selectItems(const QList<int>& indexes, ScrollPosition position) {
    std::optional<int> chosen;
    for (const int index : indexes) {
        if (index >= 0 && index < m_itemCount && (!chosen || index < *chosen))
            chosen = index;
    }
    if (!chosen)
        return;
    applySelection(chosen);
    // Scrolls even if the item was selected before.
    scrollToItem(*chosen, position);
}

void CollectionView::deselectItems(const QList<int>& indexes) {
    if (m_selected && indexes.contains(*m_selected))
        applySelection(std::nullopt);
}

void CollectionView::deselectAll() {
    applySelection(std::nullopt);
}

// The common end of program and user changes. It updates the two items concerned if they have
// widgets; others get their state in displayItem(). Telling the delegate is left to the user
// paths.
void CollectionView::applySelection(std::optional<int> selected) {
    if (m_selected == selected)
        return;
    const std::optional<int> previous = m_selected;
    m_selected = selected;
    if (previous) {
        if (CollectionViewItem* item = m_visibleItems.value(*previous))
            item->setSelected(false);
    }
    if (selected) {
        if (CollectionViewItem* item = m_visibleItems.value(*selected))
            item->setSelected(true);
    }
    updateFocusRing();
    // A cleared selection is reported for the index that lost it.
    notifyAccessibility(selected ? *selected : previous.value_or(-1), true);
}

// Selection by mouse or keyboard. Going from 2 to 5 reports the deselection of 2, then the
// selection of 5; both calls come after the change, so the delegate reads the new selection.
void CollectionView::userSelect(int index) {
    if (!m_selectable || index < 0 || index >= m_itemCount || m_selected == index)
        return;
    const std::optional<int> previous = m_selected;
    applySelection(index);
    if (m_delegate && previous)
        m_delegate->didDeselectItems(*this, {*previous});
    if (m_delegate)
        m_delegate->didSelectItems(*this, {index});
}

// Leaves the selection alone unless an empty one is allowed.
void CollectionView::userDeselect() {
    if (!m_selectable || !m_allowsEmptySelection || !m_selected)
        return;
    const int previous = *m_selected;
    applySelection(std::nullopt);
    if (m_delegate)
        m_delegate->didDeselectItems(*this, {previous});
}

// Makes the smallest move that shows the item, first in this view and then in each scroll area
// around it. Positions other than none are treated alike.
void CollectionView::scrollToItem(int index, ScrollPosition position) {
    if (position == ScrollPosition::none || !m_layout || index < 0 || index >= m_itemCount)
        return;
    const QRectF frame = m_layout->frameForItem(index);
    // The view's own full viewport, not the clipped part; what the outer areas hide is dealt with
    // further down.
    const QRectF own = QRectF(viewport()->rect()).translated(contentOffset());
    if (m_layout->direction() == CollectionViewLayout::Direction::vertical) {
        // An item from 480 to 520 in a viewport of 400 scrolls to 520 - 400 = 120. Rounding goes
        // outwards so that no fraction stays cut off.
        if (frame.top() < own.top())
            verticalScrollBar()->setValue(static_cast<int>(std::floor(frame.top())));
        else if (frame.bottom() > own.bottom())
            verticalScrollBar()->setValue(static_cast<int>(std::ceil(frame.bottom() - own.height())));
    } else {
        if (frame.left() < own.left())
            horizontalScrollBar()->setValue(static_cast<int>(std::floor(frame.left())));
        else if (frame.right() > own.right())
            horizontalScrollBar()->setValue(static_cast<int>(std::ceil(frame.right() - own.width())));
    }

    // A view that sizes to its content is scrolled by the areas around it, once they have made room for its
    // current size (a reload just changed it, and their layouts run only later).
    if (m_sizesToContent) {
        for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
            // Applies pending sizes now, so the mapping below works with current positions.
            if (QLayout* layout = ancestor->layout())
                layout->activate();
            if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor)) {
                // Sent directly, since a posted request would wait for the event loop and the
                // outer scroll ranges would still be too short.
                QEvent request(QEvent::LayoutRequest);
                QCoreApplication::sendEvent(area, &request);
            }
            if (ancestor->isWindow())
                break;
        }
    }
    for (QAbstractScrollArea* area = enclosingScrollArea(); area;) {
        QWidget* areaViewport = area->viewport();
        if (!areaViewport->isAncestorOf(viewport()))
            break;
        // Computed anew for each area, because scrolling the inner one has moved the item within
        // the outer one.
        const QRect item = viewportFrame(frame);
        const QRect mapped(viewport()->mapTo(areaViewport, item.topLeft()), item.size());
        const QRect shown = areaViewport->rect();
        QScrollBar* vertical = area->verticalScrollBar();
        // An item at 650 with height 40 in an area showing 600 moves the bar by 650 + 40 - 600 =
        // 90.
        if (mapped.top() < shown.top())
            vertical->setValue(vertical->value() + mapped.top() - shown.top());
        else if (mapped.top() + mapped.height() > shown.top() + shown.height())
            vertical->setValue(vertical->value() + mapped.top() + mapped.height() - shown.top() -
                               shown.height());
        QScrollBar* horizontal = area->horizontalScrollBar();
        if (mapped.left() < shown.left())
            horizontal->setValue(horizontal->value() + mapped.left() - shown.left());
        else if (mapped.left() + mapped.width() > shown.left() + shown.width())
            horizontal->setValue(horizontal->value() + mapped.left() + mapped.width() - shown.left() -
                                 shown.width());
        QAbstractScrollArea* outer = nullptr;
        for (QWidget* ancestor = area->parentWidget(); ancestor && !outer;
             ancestor = ancestor->parentWidget())
            outer = qobject_cast<QAbstractScrollArea*>(ancestor);
        area = outer;
    }
}

// Does not return early on an unchanged value, as setCollectionViewLayout() calls it to derive the
// policy from a new layout.
void CollectionView::setSizesToContent(bool sizes) {
    m_sizesToContent = sizes;
    setVerticalScrollBarPolicy(sizes ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    const bool vertical = m_layout && m_layout->direction() == CollectionViewLayout::Direction::vertical;
    QSizePolicy policy(QSizePolicy::Expanding, sizes ? QSizePolicy::Fixed : QSizePolicy::Expanding);
    policy.setHeightForWidth(sizes && vertical);
    setSizePolicy(policy);
    updateGeometry();
    layoutItems();
}

QSize CollectionView::sizeHint() const {
    const QSize base = QAbstractScrollArea::sizeHint();
    if (!m_sizesToContent || !m_layout)
        return base;
    // The height depends on how many items fit in a line, so it is taken for the current width, or
    // for the base hint's before there is one.
    return QSize(base.width(), heightForWidth(width() > 0 ? width() : base.width()));
}

QSize CollectionView::minimumSizeHint() const {
    const QSize base = QAbstractScrollArea::minimumSizeHint();
    if (!m_sizesToContent || !m_layout)
        return base;
    // The minimum height equals the hint, so a surrounding layout is not told it may squeeze the
    // content, which has no vertical scroll bar of its own.
    return QSize(base.width(), sizeHint().height());
}

bool CollectionView::hasHeightForWidth() const {
    return m_sizesToContent && m_layout && m_layout->direction() == CollectionViewLayout::Direction::vertical;
}

int CollectionView::heightForWidth(int width) const {
    if (!m_layout)
        return QAbstractScrollArea::heightForWidth(width);
    // The layout gets the width inside the frame and the frame is added back to the height: with a
    // frame width of 1, a width of 200 passes 198 and adds 2.
    const int frame = 2 * frameWidth();
    int height = static_cast<int>(std::ceil(m_layout->contentHeight(width - frame, m_itemCount))) + frame;
    // A horizontal layout may show its scroll bar, which takes its height from the viewport.
    if (m_layout->direction() == CollectionViewLayout::Direction::horizontal &&
        horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        height += horizontalScrollBar()->sizeHint().height();
    return height;
}

bool CollectionView::event(QEvent* event) {
    const bool handled = QAbstractScrollArea::event(event);
    if (event->type() == QEvent::ParentChange)
        watchEnclosingScrollAreas();
    return handled;
}

void CollectionView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A change of height alone leaves every frame of a vertical grid where it was; let the animation run on.
    const bool framesMove = !m_layout || m_layout->itemSizeFor(viewport()->size()) != m_layout->itemSize();
    requestLayout(framesMove);
}

void CollectionView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // Done again here because an ancestor can be moved to another parent without this view
    // receiving a ParentChange event.
    watchEnclosingScrollAreas();
    layoutItems();
}

// The distances are not needed: the layout pass places items from the new offset and swaps those
// that enter or leave.
void CollectionView::scrollContentsBy(int dx, int dy) {
    Q_UNUSED(dx);
    Q_UNUSED(dy);
    requestLayout(true);
}

// Scrolling an outer area changes which items are visible without resizing or scrolling this view,
// so its bars are watched. Earlier connections are cut first, or repeated calls would lay out
// several times per step.
void CollectionView::watchEnclosingScrollAreas() {
    for (const auto& connection : std::as_const(m_enclosingConnections))
        disconnect(connection);
    m_enclosingConnections.clear();
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(ancestor);
        if (!area)
            continue;
        for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
            m_enclosingConnections.append(
                connect(bar, &QScrollBar::valueChanged, this, [this] { requestLayout(true); }));
            m_enclosingConnections.append(
                connect(bar, &QScrollBar::rangeChanged, this, [this] { requestLayout(false); }));
        }
    }
}

void CollectionView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_layout) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // Needed besides focusInEvent(), which does not run when the view already has the focus.
    setShowsFocusRing(false);
    setFocus(Qt::MouseFocusReason);
    // Hit-tests the layout, so an index is found without looking at widgets. A press beside the
    // items counts as a deselection.
    const int index = m_layout->indexOfItem(event->position() + contentOffset());
    if (index >= 0)
        userSelect(index);
    else
        userDeselect();
    event->accept();
}

// Arrow, page, Home and End keys move the selection, printable text searches by name, and other
// keys go to the base class.
void CollectionView::keyPressEvent(QKeyEvent* event) {
    if (!m_layout || !m_selectable || m_itemCount == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const bool vertical = m_layout->direction() == CollectionViewLayout::Direction::vertical;
    // Across the scroll direction a key moves by one, along it by a whole line. In a vertical grid
    // of 3 per line, Down goes from 4 to 7 and Right to 5; a page of 4 lines is 12 items.
    const int line = m_layout->itemsPerLine();
    const int current = m_selected.value_or(-1);
    const int page = itemsPerPage() * line;
    std::optional<int> target;
    switch (event->key()) {
    case Qt::Key_Up:
        target = current + (vertical ? -line : (line > 1 ? -1 : 0));
        break;
    case Qt::Key_Down:
        target = current + (vertical ? line : (line > 1 ? 1 : 0));
        break;
    case Qt::Key_Left:
        target = current + (vertical ? (line > 1 ? -1 : 0) : -line);
        break;
    case Qt::Key_Right:
        target = current + (vertical ? (line > 1 ? 1 : 0) : line);
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = m_itemCount - 1;
        break;
    case Qt::Key_PageUp:
        target = current - page;
        break;
    case Qt::Key_PageDown:
        target = current + page;
        break;
    default:
        break;
    }
    // An arrow with nowhere to go by design, such as Left in a single column, is left to the base
    // class. Home and End are taken even when the selection is already there.
    if (target && *target == current && event->key() != Qt::Key_Home && event->key() != Qt::Key_End)
        target.reset();
    if (target) {
        event->accept();
        setShowsFocusRing(true);
        // With nothing selected, End starts at the last item and the other keys at the first,
        // whatever target was computed.
        const int fallback = event->key() == Qt::Key_End ? m_itemCount - 1 : 0;
        // Clamped, so Down from 8 in a grid of 3 per line with 10 items lands on 9 instead of 11.
        userSelectAndReveal(m_selected ? std::clamp(*target, 0, m_itemCount - 1) : fallback);
        return;
    }
    const QString text = event->text();
    // Shift is not excluded, as capitals need it; the other modifiers belong to shortcuts.
    const bool typed = !text.isEmpty() && text.at(0).isPrint() &&
                       !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // A space starts no name; it only continues one being typed.
    if (typed && (!text.at(0).isSpace() || !m_keyboardSearchText.isEmpty())) {
        event->accept();
        setShowsFocusRing(true);
        keyboardSearch(text);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// Scrolls even when the selection did not change, so a key press brings a selected item back into
// view.
void CollectionView::userSelectAndReveal(int index) {
    userSelect(index);
    scrollToItem(index, ScrollPosition::nearestEdge);
}

// Counts whole lines in the part really visible, which for a nested view can be much less than its
// viewport.
int CollectionView::itemsPerPage() const {
    if (!m_layout)
        return 1;
    const QRectF visible = clippedViewportRect();
    const QSizeF item = m_layout->itemSize();
    const qreal spacing = m_layout->lineSpacing();
    const bool vertical = m_layout->direction() == CollectionViewLayout::Direction::vertical;
    const qreal length = vertical ? visible.height() : visible.width();
    const qreal stride = (vertical ? item.height() : item.width()) + spacing;
    // The last line needs no spacing after it, hence the added one: 390 with items of 40 and a
    // spacing of 10 gives 400 / 50 = 8 lines, where 390 / 50 would give 7. At least one line, so
    // paging always has a distance.
    return stride > 0 ? std::max(1, static_cast<int>(std::floor((length + spacing) / stride))) : 1;
}

// Selects the next item whose accessible name starts with the typed text, wrapping around at the
// end. Without a match the selection stays as it is.
void CollectionView::keyboardSearch(const QString& text) {
    if (!m_dataSource || m_itemCount == 0 || text.isEmpty())
        return;
    // A pause longer than the platform's keyboard input interval starts a new word.
    if (!m_keyboardSearchClock.isValid() ||
        m_keyboardSearchClock.elapsed() > QApplication::keyboardInputInterval())
        m_keyboardSearchText.clear();
    m_keyboardSearchClock.start();
    // Read before the text is appended, as it tells whether a word was already begun.
    const bool extending = !m_keyboardSearchText.isEmpty();
    m_keyboardSearchText += text;

    // The same letter again steps to the next item starting with it; more letters refine the current match.
    QString search = m_keyboardSearchText;
    const bool repeated =
        search.size() > 1 && std::all_of(search.cbegin(), search.cend(), [&search](QChar c) {
            return c.toCaseFolded() == search.front().toCaseFolded();
        });
    if (repeated)
        search = search.left(1);
    // A new or repeated letter starts behind the selected item, so that one comes last; a longer
    // word starts at it, as it may still match.
    const int from = m_selected.value_or(-1) + (extending && !repeated ? 0 : 1);
    for (int step = 0; step < m_itemCount; ++step) {
        // The start can be -1 when a word is extended with nothing selected; the second modulo
        // makes that the last index, 4 of 5 items.
        const int index = ((from + step) % m_itemCount + m_itemCount) % m_itemCount;
        // Names come from the data source, so items without a widget are found too.
        if (m_dataSource->accessibleName(*this, index).startsWith(search, Qt::CaseInsensitive)) {
            userSelectAndReveal(index);
            return;
        }
    }
}

// Keyboard use is remembered apart from the focus, so the ring returns when the focus does.
bool CollectionView::showsFocusRing() const {
    return m_keyboardFocus && hasFocus();
}

void CollectionView::setShowsFocusRing(bool shows) {
    if (m_keyboardFocus == shows)
        return;
    m_keyboardFocus = shows;
    updateFocusRing();
}

void CollectionView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        m_keyboardFocus = true;
        break;
    case Qt::MouseFocusReason:
        m_keyboardFocus = false;
        break;
    // Other reasons, such as the window becoming active again, keep the way of input used before.
    default:
        break;
    }
    updateFocusRing();
    // The focus rests on the view, so assistive technology has to be told which item it stands
    // for.
    if (m_selected)
        notifyAccessibility(*m_selected, false);
}

void CollectionView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    updateFocusRing();
}

QRect CollectionView::viewportFrameForItem(int index) const {
    return m_layout ? viewportFrame(m_layout->frameForItem(index)) : QRect();
}

// Shows the ring on the selected item, or hides it when that item has no widget because it is
// scrolled away. Called after whatever may move the item, change the selection or change the
// focus.
void CollectionView::updateFocusRing() {
    if (!m_focusRing)
        return;
    CollectionViewItem* item = m_selected ? m_visibleItems.value(*m_selected) : nullptr;
    if (!showsFocusRing() || !item || !item->isVisible()) {
        m_focusRing->hide();
        return;
    }
    // Taken from the widget and not from the layout, so the ring follows an item in the middle of
    // an animation.
    m_focusRing->setGeometry(item->geometry());
    // Items and headers made later would otherwise lie on top of it.
    m_focusRing->raise();
    m_focusRing->show();
}

bool CollectionView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && m_layout) {
        // Items take no mouse events, so the viewport shows the tip of the item under the pointer.
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = m_layout->indexOfItem(QPointF(help->pos()) + contentOffset());
        const CollectionViewItem* item = index >= 0 ? m_visibleItems.value(index) : nullptr;
        if (item && !item->toolTip().isEmpty()) {
            // The item's frame limits the tip, which goes away once the pointer leaves it.
            QToolTip::showText(help->globalPos(), item->toolTip(), viewport(), viewportFrameForItem(index));
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// Events name the view as their object and the item's index as the child. Nothing is sent while no
// assistive technology is active or for an index outside the items.
void CollectionView::notifyAccessibility(int index, bool selectionChanged) {
    if (!QAccessible::isActive() || index < 0 || index >= m_itemCount)
        return;
    if (selectionChanged) {
        QAccessible::State state;
        state.selected = true;
        QAccessibleStateChangeEvent changed(this, state);
        changed.setChild(index);
        QAccessible::updateAccessibility(&changed);
        QAccessibleEvent selection(this, QAccessible::Selection);
        selection.setChild(index);
        QAccessible::updateAccessibility(&selection);
    }
    // The focus is reported only for the selected item of a focused view, so an item that was just
    // deselected is not announced as focused.
    if (hasFocus() && m_selected == index) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(index);
        QAccessible::updateAccessibility(&focus);
    }
}

} // namespace quillory
