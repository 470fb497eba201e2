/*
 * Assembles the controllers of the list pane and the detail pane and passes them what they need
 * from the composition root and the platform services. Each call builds a new set of controllers
 * and the factory remembers none of them. In both panes the item controllers come first, then the
 * container that takes them, then the feature controller that takes the container and is returned
 * to the caller, who owns it.
 */
#include "app/gui/ViewControllerFactory.h"

#include "app/composition/DependencyContainer.h"
#include "gui/features/detail/ApplicationDetailItemViewController.h"
#include "gui/features/detail/ComputerDetailItemViewController.h"
#include "gui/features/detail/DetailContainerViewController.h"
#include "gui/features/detail/GeneralActionsViewController.h"
#include "gui/features/detail/GeneralInfoViewController.h"
#include "gui/features/list/ListContainerViewController.h"
#include "gui/features/list/ListSearchViewController.h"
#include "gui/features/list/ListSortViewController.h"
#include "gui/views/collection/CollectionViewLayoutFactory.h"

using namespace Qt::StringLiterals;

namespace quillory {

// The services are copied into a member, while the root and the layout factory stay references, so
// the layout factory too must exist for as long as panes are made.
ViewControllerFactory::ViewControllerFactory(DependencyContainer& dependencyContainer,
                                             const PlatformServices& services,
                                             const CollectionViewLayoutFactory& layoutFactory)
    : m_dependencyContainer(dependencyContainer), m_services(services), m_layoutFactory(layoutFactory) {}

std::unique_ptr<ListFeatureViewController>
ViewControllerFactory::makeListFeature(std::unique_ptr<CollectionViewLayout> layout) const {
    DependencyContainer& root = m_dependencyContainer;
    // The item controller takes over the layout here, so `layout` is empty after this statement.
    // The sort controller gets the same defaults member as the feature's dependencies below.
    auto container = std::make_unique<ListContainerViewController>(
        std::make_unique<ApplicationListItemViewController>(std::nullopt, std::move(layout),
                                                            root.iconController()),
        std::make_unique<ListSearchViewController>(),
        std::make_unique<ListSortViewController>(m_services.defaults));
    return std::make_unique<ListFeatureViewController>(
        std::move(container),
        ListFeatureViewController::Dependencies{root.iconController(), root.syncController(),
                                                m_services.defaults, m_services.notificationCenter});
}

std::unique_ptr<DetailFeatureViewController> ViewControllerFactory::makeDetailFeature() const {
    DependencyContainer& root = m_dependencyContainer;
    auto* generalActions = new GeneralActionsViewController;
    auto* applicationDetail = new ApplicationDetailItemViewController(
        std::nullopt, m_layoutFactory.applicationDetailLayout(), root.iconController());
    auto* generalInfo = new GeneralInfoViewController;
    auto* computers = new ComputerDetailItemViewController(u"Computers"_s, m_layoutFactory.computersLayout(),
                                                           root.iconController());
    // The container takes its items in another order than they were created in: the applications
    // controller is made second but passed last.
    auto* container =
        new DetailContainerViewController(generalActions, generalInfo, computers, applicationDetail);
    // The dependencies are matched by position, so a change to their order in the structure has to
    // be repeated here.
    return std::make_unique<DetailFeatureViewController>(
        DetailFeatureViewController::Dependencies{
            root.applicationController(), root.backupController(), root.iconController(),
            root.machineController(), root.syncController(), m_services.defaults, m_services.folders,
            root.preferencesHistory(), root.preferencesRestorer(), m_services.dispatch},
        container);
}

} // namespace quillory
