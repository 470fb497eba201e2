#pragma once

#include <QList>
#include <QtGlobal>

namespace quillory {

class CollectionView;
class CollectionViewItem;

// Told about items coming into view and about the selection the user changes (a selection made by code is not
// reported, so the code that makes it decides whether to tell anyone).
class CollectionViewDelegate {
public:
    virtual ~CollectionViewDelegate() = default;

    // The item is filled and placed, and about to be shown.
    virtual void willDisplayItem(CollectionView& collectionView, CollectionViewItem& item, int index) {
        Q_UNUSED(collectionView);
        Q_UNUSED(item);
        Q_UNUSED(index);
    }
    virtual void didSelectItems(CollectionView& collectionView, const QList<int>& indexes) {
        Q_UNUSED(collectionView);
        Q_UNUSED(indexes);
    }
    virtual void didDeselectItems(CollectionView& collectionView, const QList<int>& indexes) {
        Q_UNUSED(collectionView);
        Q_UNUSED(indexes);
    }

protected:
    CollectionViewDelegate() = default;
    CollectionViewDelegate(const CollectionViewDelegate&) = default;
    CollectionViewDelegate& operator=(const CollectionViewDelegate&) = default;
};

} // namespace quillory
