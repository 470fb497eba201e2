#pragma once

#include "core/models/ListSort.h"

namespace quillory {

// Told when the user (or a menu on the user's behalf) picks a sort order.
class ListSortViewControllerDelegate {
public:
    virtual ~ListSortViewControllerDelegate() = default;

    virtual void didSelectSort(ListSort kind) = 0;

protected:
    ListSortViewControllerDelegate() = default;
    ListSortViewControllerDelegate(const ListSortViewControllerDelegate&) = default;
    ListSortViewControllerDelegate& operator=(const ListSortViewControllerDelegate&) = default;
};

} // namespace quillory
