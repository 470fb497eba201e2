#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLayout;

namespace quillory {

// One cell of a collection view. The collection view places it, reuses it for other positions and takes its
// clicks (the item is transparent for the mouse, unless it holds controls), so an item only shows its model
// and its selected state.
// Its content view is made on first use by makeView() and then built by viewDidLoad().
class CollectionViewItem : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CollectionViewItem)

public:
    explicit CollectionViewItem(QWidget* parent = nullptr);
    ~CollectionViewItem() override;

    QWidget* view();
    bool isViewLoaded() const { return m_view != nullptr; }
    void loadViewIfNeeded();

    bool isSelected() const { return m_selected; }
    // Called every time the collection view shows the item; subclasses restyle after calling this.
    virtual void setSelected(bool selected);

    // The identifier the item was registered under; its reuse pool.
    const QString& reuseIdentifier() const { return m_reuseIdentifier; }

    // Before the collection view hands the item out again for another position.
    virtual void prepareForReuse();
    // Whether the item holds controls of its own (a button), which take their clicks; the rest of the item
    // still passes its clicks on to the collection view.
    virtual bool holdsControls() const { return false; }

protected:
    // The content view; a plain view unless a subclass makes another.
    virtual QWidget* makeView();
    // Disables the layouts of layoutConstraints(); subclasses call it first, then build their content and
    // keep the layouts they install there.
    virtual void viewDidLoad();
    QList<QPointer<QLayout>>& layoutConstraints() { return m_layoutConstraints; }

    void resizeEvent(QResizeEvent* event) override;

private:
    friend class CollectionView;

    QWidget* m_view = nullptr;
    QList<QPointer<QLayout>> m_layoutConstraints;
    QString m_reuseIdentifier;
    bool m_selected = false;
};

} // namespace quillory
