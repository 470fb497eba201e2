#pragma once

#include "gui/features/list/ApplicationListItemViewController.h"
#include "gui/views/collection/ScrollStackViewController.h"

#include <memory>

namespace quillory {

class ListSearchViewController;
class ListSortViewController;

// The list pane's column: the search field and the sort control, each inset 10 points from the top and
// the sides, above the list, all scrolling together. Owns the three controllers. The Tab key goes search
// field, sort control, list.
class ListContainerViewController final : public ScrollStackViewController {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListContainerViewController)

public:
    static constexpr QMargins controlInsets{10, 10, 10, 0};

    ListContainerViewController(std::unique_ptr<ApplicationListItemViewController> listViewController,
                                std::unique_ptr<ListSearchViewController> searchViewController,
                                std::unique_ptr<ListSortViewController> sortViewController,
                                QObject* parent = nullptr);
    ~ListContainerViewController() override;

    ApplicationListItemViewController& listViewController() const { return *m_listViewController; }
    ListSearchViewController& searchViewController() const { return *m_searchViewController; }
    ListSortViewController& sortViewController() const { return *m_sortViewController; }

protected:
    void viewDidLoad() override;

private:
    std::unique_ptr<ApplicationListItemViewController> m_listViewController;
    std::unique_ptr<ListSearchViewController> m_searchViewController;
    std::unique_ptr<ListSortViewController> m_sortViewController;
};

} // namespace quillory
