/*
 * Keeps a list of models and serves a collection view from it: the count, filled cells, the titled
 * header and the accessible texts. Cells and headers are made or reused by the collection view
 * under identifiers derived from the item class, so that class has to be registered with the view
 * first. Replacing the models tells the view nothing; whoever does it has to reload the view or do
 * it inside a batch update.
 */
#pragma once

#include "gui/views/collection/CollectionItemIdentifier.h"
#include "gui/views/collection/CollectionView.h"
#include "gui/views/collection/CollectionViewDataSource.h"
#include "gui/views/collection/CollectionViewHeader.h"

#include <QLabel>
#include <QList>
#include <QString>
#include <concepts>
#include <optional>

namespace quillory {

class IconController;

// The models of one collection view of an item kind, and the filling of its cells and its header. The item
// kind fills itself: `Item::configure(const Model&, IconController&)`; a kind that assistive technology
// should hear of names its models with `static QString Item::accessibleName(const Model&)` and, optionally,
// describes them with `static QString Item::accessibleDescription(const Model&)`.
template <typename Item, typename Model>
class CollectionItemDataSource final : public CollectionViewDataSource {
public:
    // The icon controller is kept by reference and has to outlive this object. Without a title the
    // header's text is left as it is.
    CollectionItemDataSource(std::optional<QString> title, QList<Model> models,
                             IconController& iconController)
        : m_title(std::move(title)), m_models(std::move(models)), m_iconController(iconController) {}
    Q_DISABLE_COPY_MOVE(CollectionItemDataSource)

    const std::optional<QString>& title() const { return m_title; }
    const QList<Model>& models() const { return m_models; }
    // Indexes the view holds refer to the old list until it has been updated, which is why the
    // accessors below check their range.
    void setModels(QList<Model> models) { m_models = std::move(models); }
    IconController& iconController() const { return m_iconController; }

    int numberOfItems(CollectionView& collectionView) override {
        Q_UNUSED(collectionView);
        return static_cast<int>(m_models.size());
    }

    CollectionViewItem* item(CollectionView& collectionView, int index) override {
        CollectionViewItem* made = collectionView.makeItem(CollectionItemIdentifier<Item>::item());
        // A null or foreign cell is passed on unfilled, and so is one for an index out of range. A
        // reused cell still has its previous content, so configure() has to set everything that
        // depends on the model.
        if (auto* item = qobject_cast<Item*>(made); item && index >= 0 && index < m_models.size())
            item->configure(m_models.at(index), m_iconController);
        return made;
    }

    QWidget* supplementaryView(CollectionView& collectionView,
                               CollectionViewSupplementaryKind kind) override {
        // Footers are not offered; null tells the view there is none.
        if (kind != CollectionViewSupplementaryKind::header)
            return nullptr;
        QWidget* made = collectionView.makeSupplementaryView(kind, CollectionItemIdentifier<Item>::header());
        if (auto* header = qobject_cast<CollectionViewHeader*>(made); header && m_title)
            header->customTextField()->setText(*m_title);
        return made;
    }

    QString accessibleName(CollectionView& collectionView, int index) override {
        Q_UNUSED(collectionView);
        // Checked at compile time: an item kind without the function still builds and simply
        // yields an empty name, which keyboard search in the view then never matches.
        if constexpr (requires(const Model& model) {
                          { Item::accessibleName(model) } -> std::convertible_to<QString>;
                      }) {
            if (index >= 0 && index < m_models.size())
                return Item::accessibleName(m_models.at(index));
        }
        return {};
    }

    QString accessibleDescription(CollectionView& collectionView, int index) override {
        Q_UNUSED(collectionView);
        // Independent of the name check, so a kind may have names and no descriptions.
        if constexpr (requires(const Model& model) {
                          { Item::accessibleDescription(model) } -> std::convertible_to<QString>;
                      }) {
            if (index >= 0 && index < m_models.size())
                return Item::accessibleDescription(m_models.at(index));
        }
        return {};
    }

private:
    std::optional<QString> m_title;
    QList<Model> m_models;
    IconController& m_iconController;
};

} // namespace quillory
