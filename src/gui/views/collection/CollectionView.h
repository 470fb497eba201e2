#pragma once

#include "gui/views/collection/CollectionViewDataSource.h"
#include "gui/views/collection/CollectionViewLayout.h"
#include "gui/views/collection/ListDiffResult.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace quillory {

class CollectionViewAccessible;
class CollectionViewAccessibleItem;
class CollectionViewDelegate;
class CollectionViewFocusRing;
class CollectionViewItem;

// A scrolling grid of item widgets placed by a CollectionViewLayout. Only the items inside the visible part
// (plus one line either side) exist as widgets; items leaving it go to a pool per reuse identifier and come
// back for other positions, so a list of 10,000 rows costs the widgets of its visible rows. The visible part
// is the viewport clipped by every enclosing widget, so a collection view that sizes to its content inside
// another scroll area still creates only what that area shows.
//
// One section. Single selection; the user changes it by clicking, with the arrow keys, Home, End, Page Up and
// Page Down, by typing the first letters of an item's accessible name, and through assistive technology, and
// the delegate is told; code changes it with selectItems() and deselectItems() without telling the delegate.
// While the keyboard works in the view a focus ring surrounds the selected item. An item's tool tip shows
// over it although items take no mouse events. Assistive technology sees a list of every item, shown or not,
// named by the data source.
class CollectionView final : public QAbstractScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CollectionView)

public:
    enum class ScrollPosition {
        none,
        // Scroll only when the item is not fully visible, so that it shows at the nearer edge.
        nearestEdge,
    };
    using ItemFactory = std::function<CollectionViewItem*()>;
    using SupplementaryViewFactory = std::function<QWidget*()>;

    explicit CollectionView(QWidget* parent = nullptr);
    ~CollectionView() override;

    // Milliseconds of a batch-update animation whose layout's animator has no duration of its own; 0 applies
    // such updates at once (tests).
    static int animationDuration();
    static void setAnimationDuration(int milliseconds);

    // Not owned; the view lays out again whenever the layout changes.
    CollectionViewLayout* collectionViewLayout() const { return m_layout; }
    void setCollectionViewLayout(CollectionViewLayout* layout);
    // Not owned; setting one reloads.
    CollectionViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(CollectionViewDataSource* dataSource);
    // Not owned.
    CollectionViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(CollectionViewDelegate* delegate) { m_delegate = delegate; }

    void registerItem(const QString& identifier, ItemFactory factory);
    template <typename Item> void registerItemClass(const QString& identifier) {
        registerItem(identifier, [] { return new Item; });
    }
    void registerSupplementaryView(CollectionViewSupplementaryKind kind, const QString& identifier,
                                   SupplementaryViewFactory factory);
    template <typename View>
    void registerSupplementaryClass(CollectionViewSupplementaryKind kind, const QString& identifier) {
        registerSupplementaryView(kind, identifier, [] { return new View; });
    }

    // For data sources: a pooled item of that identifier, or a new one; nullptr for an unregistered
    // identifier.
    CollectionViewItem* makeItem(const QString& identifier);
    // For data sources: the one view of that kind (made on first use); nullptr for an unregistered
    // identifier.
    QWidget* makeSupplementaryView(CollectionViewSupplementaryKind kind, const QString& identifier);

    int numberOfItems() const { return m_itemCount; }
    // Reads the count again and refills every visible item.
    void reloadData();
    // Applies `changes` in one animated batch: `updates` runs first and brings the data source to the new
    // array; items that stay keep their widgets and slide to their new places, new ones fade in, deleted ones
    // fade out; the selection follows its row (and empties when the row goes). `completion` runs when the
    // animation ends. Without changes only `updates` and `completion` run: no widget is touched.
    void performBatchUpdates(const ListDiffResult& changes, const std::function<void()>& updates,
                             std::function<void()> completion = {});
    bool isAnimating() const;

    // The widget showing a position, or nullptr while the position is out of view.
    CollectionViewItem* itemAt(int index) const;
    int indexOf(const CollectionViewItem* item) const;
    // Ascending.
    QList<int> indexesForVisibleItems() const;
    QList<CollectionViewItem*> visibleItems() const;
    // The shown header or footer, or nullptr.
    QWidget* supplementaryView(CollectionViewSupplementaryKind kind) const;
    // In content coordinates.
    QRectF frameForItem(int index) const;
    // The part of the content that can be seen, in content coordinates.
    QRectF visibleRect() const;
    // The nearest scroll area around this view, or nullptr.
    QAbstractScrollArea* enclosingScrollArea() const;

    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool selectable);
    // Without empty selection a click on empty space keeps the selection.
    bool allowsEmptySelection() const { return m_allowsEmptySelection; }
    void setAllowsEmptySelection(bool allows) { m_allowsEmptySelection = allows; }
    // Zero or one position.
    QList<int> selectionIndexes() const;
    // Single selection: selects the smallest valid position of `indexes`.
    void selectItems(const QList<int>& indexes, ScrollPosition position);
    void deselectItems(const QList<int>& indexes);
    void deselectAll();
    void scrollToItem(int index, ScrollPosition position);
    // Selects the first item from the selection on whose accessible name starts with the text typed within
    // the keyboard interval (a letter typed again steps through the items starting with it); the delegate is
    // told, as for a click.
    void keyboardSearch(const QString& text);
    // Whether the ring around the selected item shows: the view has the focus and the keyboard brought it or
    // moved in it since the last click.
    bool showsFocusRing() const;

    // As tall as the content (vertical layouts): no vertical scrolling of its own, an enclosing scroll area
    // scrolls it. Reported through heightForWidth().
    bool sizesToContent() const { return m_sizesToContent; }
    void setSizesToContent(bool sizes);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class CollectionViewAccessible;
    friend class CollectionViewAccessibleItem;
    struct Transition;

    void layoutItems();
    // A change that would cut a running animation short lays out at once; the others wait for its end.
    void requestLayout(bool interruptsAnimation);
    void layoutPass();
    void updateScrollBars();
    QPointF contentOffset() const;
    QRectF clippedViewportRect() const;
    QRectF overscannedRect() const;
    QRect viewportFrame(const QRectF& contentFrame) const;
    CollectionViewItem* displayItem(int index);
    void recycle(CollectionViewItem* item);
    void recycleAll();
    void trimPools();
    void placeSupplementaryViews();
    void applySelection(std::optional<int> selected);
    void userSelect(int index);
    void userDeselect();
    // userSelect() and the scroll that brings the item into view.
    void userSelectAndReveal(int index);
    // Scrolls the item that holds the focused widget into view.
    void revealItemHolding(QWidget* focused);
    // Whole items in the visible part, along the scrolling direction.
    int itemsPerPage() const;
    void updateFocusRing();
    void setShowsFocusRing(bool shows);
    // The frame of a position in the viewport's coordinates, shown or not.
    QRect viewportFrameForItem(int index) const;
    void notifyAccessibility(int index, bool selectionChanged);
    void finishAnimation();
    void stepAnimation(qreal progress);
    void watchEnclosingScrollAreas();
    void fallBackToReload(const std::function<void()>& updates, const std::function<void()>& completion);
    // performBatchUpdates(), step by step: the shown items that stay, carried to their new positions (the
    // others fade out); the old frames of items that come into view; the moves to the new frames and the
    // items that fade in; the animation of it all.
    std::vector<Transition> carryVisibleItems(const ListDiffResult& changes,
                                              const QHash<int, QRectF>& oldFrames);
    void addFramesOfArrivingItems(const ListDiffResult& changes, const QList<int>& needed, int oldCount,
                                  QHash<int, QRectF>& oldFrames);
    void addMovesToNewFrames(const ListDiffResult& changes, const QList<int>& needed,
                             const QHash<int, QRectF>& oldFrames, std::vector<Transition>& transitions);
    void startTransitions(std::vector<Transition> transitions, std::function<void()> completion);

    QPointer<CollectionViewLayout> m_layout;
    QMetaObject::Connection m_layoutConnection;
    CollectionViewDataSource* m_dataSource = nullptr;
    CollectionViewDelegate* m_delegate = nullptr;
    QHash<QString, ItemFactory> m_itemFactories;
    QHash<QString, QList<CollectionViewItem*>> m_pools;
    QHash<int, CollectionViewItem*> m_visibleItems;
    struct SupplementaryRegistration {
        SupplementaryViewFactory factory;
        QPointer<QWidget> view;
    };
    QHash<QString, SupplementaryRegistration> m_supplementaryViews[2];
    QPointer<QWidget> m_shownSupplementaryViews[2];
    int m_itemCount = 0;
    std::optional<int> m_selected;
    bool m_selectable = true;
    bool m_allowsEmptySelection = true;
    bool m_sizesToContent = false;
    bool m_layingOut = false;
    bool m_needsLayout = false;
    bool m_animating = false;
    bool m_askedForSupplementaryViews[2] = {false, false};
    QList<QMetaObject::Connection> m_enclosingConnections;
    QMetaObject::Connection m_focusConnection;

    CollectionViewFocusRing* m_focusRing = nullptr;
    bool m_keyboardFocus = false;
    QString m_keyboardSearchText;
    QElapsedTimer m_keyboardSearchClock;

    QVariantAnimation* m_animation = nullptr;
    std::vector<Transition> m_transitions;
    std::function<void()> m_animationCompletion;
};

} // namespace quillory
