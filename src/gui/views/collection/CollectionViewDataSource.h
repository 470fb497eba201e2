#pragma once

#include <QString>
#include <QtGlobal>

class QWidget;

namespace quillory {

class CollectionView;
class CollectionViewItem;

enum class CollectionViewSupplementaryKind { header, footer };

// What a collection view shows. The view asks for items only while they are about to become visible, and only
// for positions below the count it last read (at reloadData() or inside a batch update).
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;

    virtual int numberOfItems(CollectionView& collectionView) = 0;
    // An item from CollectionView::makeItem(), filled for the position.
    virtual CollectionViewItem* item(CollectionView& collectionView, int index) = 0;
    // A view from CollectionView::makeSupplementaryView(), or nullptr for none.
    virtual QWidget* supplementaryView(CollectionView& collectionView, CollectionViewSupplementaryKind kind) {
        Q_UNUSED(collectionView);
        Q_UNUSED(kind);
        return nullptr;
    }
    // What the item at a position is called and what else is said about it, for assistive technology and for
    // finding an item by typing its first letters. Any position below the count, shown or not.
    virtual QString accessibleName(CollectionView& collectionView, int index) {
        Q_UNUSED(collectionView);
        Q_UNUSED(index);
        return {};
    }
    virtual QString accessibleDescription(CollectionView& collectionView, int index) {
        Q_UNUSED(collectionView);
        Q_UNUSED(index);
        return {};
    }

protected:
    CollectionViewDataSource() = default;
    CollectionViewDataSource(const CollectionViewDataSource&) = default;
    CollectionViewDataSource& operator=(const CollectionViewDataSource&) = default;
};

} // namespace quillory
