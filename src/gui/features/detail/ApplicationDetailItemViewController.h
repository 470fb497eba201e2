#pragma once

#include "gui/features/detail/ApplicationDetailItem.h"
#include "gui/features/detail/ApplicationDetailItemDataSource.h"
#include "gui/features/detail/ApplicationDetailItemModel.h"
#include "gui/views/collection/CollectionItemViewController.h"

namespace quillory {

// The grid of applications that the pane shows for several applications at once.
using ApplicationDetailItemViewController =
    CollectionItemViewController<ApplicationDetailItem, ApplicationDetailItemModel>;

extern template class CollectionItemViewController<ApplicationDetailItem, ApplicationDetailItemModel>;

} // namespace quillory
