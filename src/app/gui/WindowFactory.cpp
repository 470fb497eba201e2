/*
 * Puts the main window together in one pass: the window, a starting frame where none is saved, the
 * two panes wrapped in split items, and last the window controller that is given them all. The
 * panes come from the view controller factory and are joined here, once both exist, because the
 * detail pane needs the list's collection view and the list needs the detail pane as its delegate.
 * The factory keeps no window, so each call builds another one.
 */
#include "app/gui/WindowFactory.h"

#include "app/gui/ViewControllerFactory.h"
#include "core/platform/ProgramBundle.h"
#include "core/platform/UserDefaults.h"
#include "gui/features/detail/DetailFeatureViewController.h"
#include "gui/features/list/ListFeatureViewController.h"
#include "gui/views/collection/CollectionView.h"
#include "gui/views/collection/CollectionViewLayoutFactory.h"
#include "gui/views/window/MainWindow.h"
#include "gui/views/window/SplitViewItem.h"
#include "gui/views/window/WindowController.h"

#include <QGuiApplication>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace quillory {

WindowFactory::WindowFactory(DependencyContainer& dependencyContainer, const PlatformServices& services,
                             const CollectionViewLayoutFactory& layoutFactory,
                             const ViewControllerFactory& viewControllerFactory)
    : m_dependencyContainer(dependencyContainer), m_services(services), m_layoutFactory(layoutFactory),
      m_viewControllerFactory(viewControllerFactory) {}

QString WindowFactory::frameAutosaveName(const QString& bundleName) {
    return (bundleName.isEmpty() ? u"Quillory"_s : bundleName) + u"MainWindow"_s;
}

WindowFactory::MainWindowParts WindowFactory::makeMainWindow() const {
    auto* window = new MainWindow(m_services.notificationCenter, m_services.defaults);
    window->configure();
    // A window that was never saved would open at the screen's top-left corner (the origin is at the bottom
    // left where this layout comes from): it opens in the middle of the screen instead, at a usable size.
    const QString autosaveName = frameAutosaveName(ProgramBundle::name());
    // Without a primary screen no geometry is set here.
    if (!m_services.defaults.string(MainWindow::frameDefaultsKey(autosaveName)))
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // Width and height are limited separately. With 1920 by 1040 available from (0, 0),
            // the size stays 960 by 600 and centring puts its corner at (480, 220); with only 560
            // available in height, it becomes 960 by 560.
            QRect first(QPoint(0, 0), firstFrameSize.boundedTo(screen->availableGeometry().size()));
            first.moveCenter(screen->availableGeometry().center());
            window->setGeometry(first);
        }

    std::unique_ptr<ListFeatureViewController> list =
        m_viewControllerFactory.makeListFeature(m_layoutFactory.listLayout());
    // Kept before release() empties the smart pointer: the wiring below and the returned parts
    // still need the controller after the split item has received it.
    ListFeatureViewController* listFeature = list.get();
    auto* listItem = new SplitViewItem(list.release());
    listItem->setHoldingPriority(listPaneHoldingPriority);
    listItem->setMinimumThickness(listPaneWidth);
    listItem->setMaximumThickness(listPaneWidth);
    listItem->setCanCollapse(true);

    std::unique_ptr<DetailFeatureViewController> detail = m_viewControllerFactory.makeDetailFeature();
    DetailFeatureViewController* detailFeature = detail.get();
    listFeature->setDelegate(detailFeature);
    // Tab: search, sort, list, then the detail pane's controls.
    detailFeature->setFocusPredecessor(listFeature->collectionView());
    auto* detailItem = new SplitViewItem(detail.release());
    detailItem->setMinimumThickness(detailPaneMinimumWidth);
    detailItem->setCanCollapse(false);

    MainWindowParts parts;
    parts.windowController =
        std::make_unique<WindowController>(window, QList<SplitViewItem*>{listItem, detailItem});
    // This must be the name looked up above; with another one, the check for a saved frame would
    // ask about a different window.
    parts.windowController->setFrameAutosaveName(autosaveName);
    // These are plain pointers into what the window controller holds, so they are not to be used
    // once it is destroyed.
    parts.listFeatureViewController = listFeature;
    parts.detailFeatureViewController = detailFeature;
    return parts;
}

} // namespace quillory
