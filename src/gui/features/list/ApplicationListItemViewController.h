#pragma once

#include "gui/features/list/ApplicationListItem.h"
#include "gui/features/list/ApplicationListItemDataSource.h"
#include "gui/features/list/ApplicationListItemModel.h"
#include "gui/views/collection/CollectionItemViewController.h"

namespace quillory {

// The application list's collection view; the list feature hands it every new array of rows.
using ApplicationListItemViewController =
    CollectionItemViewController<ApplicationListItem, ApplicationListItemModel>;

extern template class CollectionItemViewController<ApplicationListItem, ApplicationListItemModel>;

} // namespace quillory
