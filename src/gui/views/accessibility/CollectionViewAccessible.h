#pragma once

#include <QAccessibleWidget>
#include <QHash>

namespace quillory {

class CollectionView;

// A collection view as assistive technology sees it: a list whose children are its items, every one of them
// whether it is shown right now or not.
class CollectionViewAccessible final : public QAccessibleWidget {
public:
    explicit CollectionViewAccessible(CollectionView* collectionView);
    ~CollectionViewAccessible() override;
    Q_DISABLE_COPY_MOVE(CollectionViewAccessible)

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessible::State state() const override;

private:
    CollectionView* collectionView() const;

    // The item interfaces handed out, by position; the accessibility cache owns them.
    mutable QHash<int, QAccessible::Id> m_items;
};

} // namespace quillory
