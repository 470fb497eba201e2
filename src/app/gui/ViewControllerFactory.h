#pragma once

#include "app/composition/PlatformServices.h"
#include "gui/features/detail/DetailFeatureViewController.h"
#include "gui/features/list/ListFeatureViewController.h"
#include "gui/views/collection/CollectionViewLayout.h"

#include <memory>

namespace quillory {

class CollectionViewLayoutFactory;
class DependencyContainer;

// Builds the main window's two panes from the controllers of the composition root. Holds the root and the
// platform services without owning them; both outlive the factory.
class ViewControllerFactory final {
public:
    ViewControllerFactory(DependencyContainer& dependencyContainer, const PlatformServices& services,
                          const CollectionViewLayoutFactory& layoutFactory);
    Q_DISABLE_COPY_MOVE(ViewControllerFactory)

    // The list pane with its rows in `layout`.
    std::unique_ptr<ListFeatureViewController>
    makeListFeature(std::unique_ptr<CollectionViewLayout> layout) const;
    // The detail pane: actions, bundle information, the computers row and the applications grid.
    std::unique_ptr<DetailFeatureViewController> makeDetailFeature() const;

private:
    DependencyContainer& m_dependencyContainer;
    PlatformServices m_services;
    const CollectionViewLayoutFactory& m_layoutFactory;
};

} // namespace quillory
