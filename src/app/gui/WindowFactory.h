#pragma once

#include "app/composition/PlatformServices.h"
#include "gui/features/list/ListFeatureViewController.h"

#include <QSize>
#include <QString>
#include <memory>

namespace quillory {

class CollectionViewLayoutFactory;
class DependencyContainer;
class DetailFeatureViewController;
class ViewControllerFactory;
class WindowController;

// Builds the main window: the application list, exactly 225 points wide and collapsible, beside the detail
// pane, at least 320 points wide, under a frame kept in the defaults. Holds the root, the services and the
// two other factories without owning them.
class WindowFactory final {
public:
    static constexpr int listPaneWidth = 225;
    static constexpr float listPaneHoldingPriority = 225;
    static constexpr int detailPaneMinimumWidth = 320;
    // The size of a main window that has never been saved.
    static constexpr QSize firstFrameSize{960, 600};

    // The window and its two panes; the panes belong to the window controller.
    struct MainWindowParts {
        std::unique_ptr<WindowController> windowController;
        ListFeatureViewController* listFeatureViewController = nullptr;
        DetailFeatureViewController* detailFeatureViewController = nullptr;
    };

    WindowFactory(DependencyContainer& dependencyContainer, const PlatformServices& services,
                  const CollectionViewLayoutFactory& layoutFactory,
                  const ViewControllerFactory& viewControllerFactory);
    Q_DISABLE_COPY_MOVE(WindowFactory)

    // A new window, not shown.
    MainWindowParts makeMainWindow() const;

    // The program's bundle name, or "Quillory" without one, followed by "MainWindow".
    static QString frameAutosaveName(const QString& bundleName);

private:
    DependencyContainer& m_dependencyContainer;
    PlatformServices m_services;
    const CollectionViewLayoutFactory& m_layoutFactory;
    const ViewControllerFactory& m_viewControllerFactory;
};

} // namespace quillory
