#pragma once

#include <QAccessibleInterface>
#include <QPointer>

class QWidget;

namespace quillory {

class CollectionView;

// One item of a collection view, by position: a list item named and described by the data source, selectable
// through its actions as by a click. The controls the item shows (a card's button) are its children, so that
// a screen reader finds them in the tree and not only when they take the focus.
class CollectionViewAccessibleItem final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    CollectionViewAccessibleItem(CollectionView* collectionView, int index);
    ~CollectionViewAccessibleItem() override;
    Q_DISABLE_COPY_MOVE(CollectionViewAccessibleItem)

    int index() const { return m_index; }
    CollectionView* collectionView() const { return m_collectionView; }

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // Press (and toggle, and set focus) select the item as a click does; set focus also focuses the view.
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    // The shown item's widgets that take the focus, outermost first; none while it is not shown.
    QList<QWidget*> controls() const;

    QPointer<CollectionView> m_collectionView;
    int m_index;
};

} // namespace quillory
