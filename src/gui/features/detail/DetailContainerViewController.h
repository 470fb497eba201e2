#pragma once

#include "gui/features/detail/ApplicationDetailItemViewController.h"
#include "gui/features/detail/ComputerDetailItemViewController.h"
#include "gui/views/collection/ScrollStackViewController.h"

namespace quillory {

class DestinationBannerViewController;
class EmptyStateViewController;
class GeneralActionsViewController;
class GeneralInfoViewController;
class HistoryViewController;

// The detail pane's column, scrolling as one: the empty state, the applications grid, the bundle information,
// the actions, the History row and the computers row, each with its own margins. Owns the controllers; the
// empty state starts hidden.
class DetailContainerViewController final : public ScrollStackViewController {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DetailContainerViewController)

public:
    DetailContainerViewController(GeneralActionsViewController* generalActionsViewController,
                                  GeneralInfoViewController* generalInfoViewController,
                                  ComputerDetailItemViewController* computersViewController,
                                  ApplicationDetailItemViewController* applicationDetailViewController,
                                  QObject* parent = nullptr);
    ~DetailContainerViewController() override;

    GeneralActionsViewController* generalActionsViewController() const {
        return m_generalActionsViewController;
    }
    GeneralInfoViewController* generalInfoViewController() const { return m_generalInfoViewController; }
    ComputerDetailItemViewController* computersViewController() const { return m_computersViewController; }
    ApplicationDetailItemViewController* applicationDetailViewController() const {
        return m_applicationDetailViewController;
    }
    EmptyStateViewController* emptyStateViewController() const { return m_emptyStateViewController; }
    HistoryViewController* historyViewController() const { return m_historyViewController; }
    // Above everything else; hidden while the destination is there.
    DestinationBannerViewController* destinationBannerViewController() const {
        return m_destinationBannerViewController;
    }

    // The computers row sits on the window's background colour, whatever the pane's own.
    void applyPalette(const QPalette& windowPalette);

protected:
    void viewDidLoad() override;

private:
    GeneralActionsViewController* m_generalActionsViewController;
    GeneralInfoViewController* m_generalInfoViewController;
    ComputerDetailItemViewController* m_computersViewController;
    ApplicationDetailItemViewController* m_applicationDetailViewController;
    EmptyStateViewController* m_emptyStateViewController;
    HistoryViewController* m_historyViewController;
    DestinationBannerViewController* m_destinationBannerViewController;
};

} // namespace quillory
