#pragma once

#include "gui/features/detail/ApplicationDetailItem.h"
#include "gui/features/detail/ApplicationDetailItemModel.h"
#include "gui/views/collection/CollectionItemDataSource.h"

namespace quillory {

// The applications of a multiple selection; the grid has no title.
using ApplicationDetailItemDataSource =
    CollectionItemDataSource<ApplicationDetailItem, ApplicationDetailItemModel>;

extern template class CollectionItemDataSource<ApplicationDetailItem, ApplicationDetailItemModel>;

} // namespace quillory
