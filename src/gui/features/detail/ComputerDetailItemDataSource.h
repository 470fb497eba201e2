#pragma once

#include "gui/features/detail/ComputerDetailItem.h"
#include "gui/features/detail/ComputerDetailItemModel.h"
#include "gui/views/collection/CollectionItemDataSource.h"

namespace quillory {

// The cards of the computers row, under the "Computers" header.
using ComputerDetailItemDataSource = CollectionItemDataSource<ComputerDetailItem, ComputerDetailItemModel>;

extern template class CollectionItemDataSource<ComputerDetailItem, ComputerDetailItemModel>;

} // namespace quillory
