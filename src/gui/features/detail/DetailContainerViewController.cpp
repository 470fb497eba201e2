/*
 * Stacks the pane's seven child controllers in one scrolling column and colours the computers row.
 * Four of the children are handed in and three are made here; all become children of this object,
 * so they live as long as it does. Loading the view hides the parts that wait for something to
 * show, adds the children in their order from top to bottom, and colours the row last. Later
 * colour changes come in through applyPalette.
 */
#include "gui/features/detail/DetailContainerViewController.h"

#include "gui/features/detail/DestinationBannerViewController.h"
#include "gui/features/detail/EmptyStateViewController.h"
#include "gui/features/detail/GeneralActionsViewController.h"
#include "gui/features/detail/GeneralInfoViewController.h"
#include "gui/features/detail/HistoryViewController.h"
#include "gui/views/collection/OverlayScrollBar.h"
#include "gui/views/style/SystemColor.h"

#include <QScrollArea>

namespace quillory {

DetailContainerViewController::DetailContainerViewController(
    GeneralActionsViewController* generalActionsViewController,
    GeneralInfoViewController* generalInfoViewController,
    ComputerDetailItemViewController* computersViewController,
    ApplicationDetailItemViewController* applicationDetailViewController, QObject* parent)
    : ScrollStackViewController(parent), m_generalActionsViewController(generalActionsViewController),
      m_generalInfoViewController(generalInfoViewController),
      m_computersViewController(computersViewController),
      m_applicationDetailViewController(applicationDetailViewController),
      m_emptyStateViewController(new EmptyStateViewController(this)),
      m_historyViewController(new HistoryViewController(this)),
      m_destinationBannerViewController(new DestinationBannerViewController(this)) {
    // The three controllers made above have this object as parent already; these four were made
    // elsewhere and are taken over here, so that QObject deletes them with the container.
    for (ViewController* child : {static_cast<ViewController*>(m_generalActionsViewController),
                                  static_cast<ViewController*>(m_generalInfoViewController),
                                  static_cast<ViewController*>(m_computersViewController),
                                  static_cast<ViewController*>(m_applicationDetailViewController)})
        child->setParent(this);
}

DetailContainerViewController::~DetailContainerViewController() = default;

void DetailContainerViewController::viewDidLoad() {
    ScrollStackViewController::viewDidLoad();
    // Margins are left, top, right, bottom.
    m_emptyStateViewController->view()->hide();
    // The banner, the empty state and the History row stay hidden until a render shows them.
    m_destinationBannerViewController->view()->hide();
    m_historyViewController->view()->hide();
    // The cards and the grid only show; Tab goes from one control to the next.
    m_computersViewController->collectionView()->setFocusPolicy(Qt::NoFocus);
    m_applicationDetailViewController->collectionView()->setFocusPolicy(Qt::NoFocus);
    // The cards scroll sideways under a thumb of their own colour, not a track across the row.
    new OverlayScrollBar(m_computersViewController->collectionView(), Qt::Horizontal);
    // The order here is the order on screen, and the computers row has to stay last, since it is
    // the one stretched to the bottom below.
    addChildren({
        {m_destinationBannerViewController, QMargins()},
        {m_emptyStateViewController, QMargins()},
        {m_applicationDetailViewController, QMargins(30, 0, 30, 15)},
        {m_generalInfoViewController, QMargins(30, 15, 30, 0)},
        {m_generalActionsViewController, QMargins()},
        {m_historyViewController, QMargins()},
        {m_computersViewController, QMargins()},
    });
    // The computers row's own colour reaches the bottom of the pane, rather than ending in a band under
    // the cards.
    extendToBottom(m_computersViewController);
    // The row gets a colour from this view's palette for now; a later call with the window's
    // palette replaces it.
    applyPalette(view()->palette());
}

// Starts from the row's present palette and replaces only Base and Window, so its text colours
// stay as they were. Both roles get the same colour, as an item view paints its viewport with Base
// and the rest with Window.
void DetailContainerViewController::applyPalette(const QPalette& windowPalette) {
    CollectionView* computers = m_computersViewController->collectionView();
    QPalette palette = computers->palette();
    const QColor background = SystemColor::windowBackground(windowPalette);
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Window, background);
    computers->setPalette(palette);
}

} // namespace quillory
