#pragma once

#include "gui/features/detail/ComputerDetailItem.h"
#include "gui/features/detail/ComputerDetailItemDataSource.h"
#include "gui/features/detail/ComputerDetailItemModel.h"
#include "gui/views/collection/CollectionItemViewController.h"

namespace quillory {

// The computers row: one card per computer that shares the destination, scrolling sideways.
using ComputerDetailItemViewController =
    CollectionItemViewController<ComputerDetailItem, ComputerDetailItemModel>;

extern template class CollectionItemViewController<ComputerDetailItem, ComputerDetailItemModel>;

} // namespace quillory
