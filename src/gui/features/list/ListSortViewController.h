#pragma once

#include "core/models/ListSort.h"
#include "gui/views/common/ViewController.h"

namespace quillory {

class ListSortViewControllerDelegate;
class SegmentedControl;
class UserDefaults;

// The list's two-segment sort control, "Name" and "Synced". A segment the user picks is stored under
// `listSort` and handed to the delegate; the control starts on the stored order.
class ListSortViewController final : public ViewController {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListSortViewController)

public:
    using SortKind = ListSort;
    static constexpr int height = 28;

    explicit ListSortViewController(UserDefaults& userDefaults, QObject* parent = nullptr);
    ~ListSortViewController() override;

    // Not owned; may be gone.
    ListSortViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ListSortViewControllerDelegate* delegate) { m_delegate = delegate; }

    // Created on first use with one segment per sort kind, in order.
    SegmentedControl* segmentedControl();

    // The control's action: stores the selected segment's kind and tells the delegate. Nothing happens
    // without a selected segment or for a label that is no kind.
    void didChangeSort(SegmentedControl& sender);
    // What a menu does: selects the segment and then acts as if the user had picked it.
    void selectSort(ListSort sort);

protected:
    void viewDidLoad() override;

private:
    UserDefaults& m_userDefaults;
    ListSortViewControllerDelegate* m_delegate = nullptr;
    SegmentedControl* m_segmentedControl = nullptr;
};

} // namespace quillory
