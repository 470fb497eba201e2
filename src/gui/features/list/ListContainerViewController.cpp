/*
 * Stacks the search field, the sort control and the list into one scrolling column. The
 * constructor only takes over the three controllers; their views join the column in viewDidLoad(),
 * once the base class has done its part. The destructor takes the controllers apart again, the
 * list first.
 */
#include "gui/features/list/ListContainerViewController.h"

#include "gui/features/list/ListSearchViewController.h"
#include "gui/features/list/ListSortViewController.h"
#include "gui/views/common/SearchField.h"
#include "gui/views/common/SegmentedControl.h"

#include <QScrollArea>

namespace quillory {

ListContainerViewController::ListContainerViewController(
    std::unique_ptr<ApplicationListItemViewController> listViewController,
    std::unique_ptr<ListSearchViewController> searchViewController,
    std::unique_ptr<ListSortViewController> sortViewController, QObject* parent)
    : ScrollStackViewController(parent), m_listViewController(std::move(listViewController)),
      m_searchViewController(std::move(searchViewController)),
      m_sortViewController(std::move(sortViewController)) {}

ListContainerViewController::~ListContainerViewController() {
    // The children's views sit in the column; they go with their controllers, before the column does.
    m_listViewController.reset();
    m_searchViewController.reset();
    m_sortViewController.reset();
}

void ListContainerViewController::viewDidLoad() {
    ScrollStackViewController::viewDidLoad();
    QScrollArea* area = scrollArea();
    // The column is no stop of its own for the Tab key; its controls are.
    area->setFocusPolicy(Qt::NoFocus);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    columnView()->setAutoFillBackground(false);
    // The order here is the order from top to bottom. Only the two controls get the insets; the
    // list runs edge to edge.
    addChildren({{m_searchViewController.get(), controlInsets},
                 {m_sortViewController.get(), controlInsets},
                 {m_listViewController.get(), QMargins()}});
    QWidget* list = m_listViewController->collectionView();
    // Has to follow addChildren(), as Qt links only widgets of the same window. The second call
    // starts where the first ended, which makes one chain of the three.
    QWidget::setTabOrder(m_searchViewController->searchField(), m_sortViewController->segmentedControl());
    QWidget::setTabOrder(m_sortViewController->segmentedControl(), list);
}

} // namespace quillory
