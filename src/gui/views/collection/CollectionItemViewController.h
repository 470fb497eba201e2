#pragma once

#include "gui/views/collection/CollectionItemDataSource.h"
#include "gui/views/collection/CollectionItemIdentifier.h"
#include "gui/views/collection/CollectionView.h"
#include "gui/views/collection/CollectionViewHeader.h"
#include "gui/views/collection/CollectionViewItemComponent.h"
#include "gui/views/collection/CollectionViewLayout.h"
#include "gui/views/collection/ListDiff.h"
#include "gui/views/common/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace quillory {

class IconController;

// One collection view of an item kind: its layout, its data source and the collection view, which scrolls
// itself and is the controller's view. reload() shows a new model array by applying only its differences from
// the shown one, animated. The controller owns the collection view, given or made.
template <typename Item, typename Model> class CollectionItemViewController : public ViewController {
    static_assert(std::is_base_of_v<CollectionViewItemComponent, Item>, "an item kind of the pattern");

public:
    using DataSource = CollectionItemDataSource<Item, Model>;

    static constexpr qreal headerHeight = 40;

    CollectionItemViewController(std::optional<QString> title, std::unique_ptr<CollectionViewLayout> layout,
                                 IconController& iconController, CollectionView* collectionView = nullptr)
        : m_layout(std::move(layout)), m_dataSource(title, {}, iconController),
          m_collectionView(collectionView ? collectionView : new CollectionView) {
        m_collectionView->setCollectionViewLayout(m_layout.get());
        setTitle(title.value_or(QString()));
        // Assistive technology announces the list by the title its header shows, even while the header hides.
        if (title)
            m_collectionView->setAccessibleName(*title);
    }
    ~CollectionItemViewController() override {
        // The view must not reach the data source or the layout while it goes.
        delete m_collectionView.data();
    }
    Q_DISABLE_COPY_MOVE(CollectionItemViewController)

    CollectionViewLayout& layout() const { return *m_layout; }
    DataSource& dataSource() { return m_dataSource; }
    const DataSource& dataSource() const { return m_dataSource; }
    CollectionView* collectionView() const { return m_collectionView; }

    // The header shows only with a title and at least one item.
    void reload(QList<Model> models, std::function<void()> completion = {}) {
        view();
        QSizeF header = m_layout->headerReferenceSize();
        header.setHeight(!title().isEmpty() && !models.isEmpty() ? headerHeight : 0);
        m_layout->setHeaderReferenceSize(header);
        const ListDiffResult changes = ListDiff<Model>::between(m_dataSource.models(), models);
        m_collectionView->performBatchUpdates(
            changes, [this, models = std::move(models)] { m_dataSource.setModels(models); },
            std::move(completion));
    }

protected:
    void loadView() override { setView(m_collectionView); }

    // The base would empty the view, and with it the scroll area's own children.
    void viewDidLoad() override {
        m_collectionView->setSelectable(true);
        m_collectionView->setAllowsEmptySelection(false);
        m_collectionView->registerSupplementaryClass<CollectionViewHeader>(
            CollectionViewSupplementaryKind::header, CollectionItemIdentifier<Item>::header());
        m_collectionView->registerItemClass<Item>(CollectionItemIdentifier<Item>::item());
        m_collectionView->setDataSource(&m_dataSource);
    }

private:
    std::unique_ptr<CollectionViewLayout> m_layout;
    DataSource m_dataSource;
    QPointer<CollectionView> m_collectionView;
};

} // namespace quillory
