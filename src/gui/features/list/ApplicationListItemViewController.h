#pragma once

#include "gui/views/collection/CollectionItemViewController.h"
#include "gui/views/items/ApplicationListItem.h"
#include "gui/views/items/ApplicationListItemDataSource.h"
#include "gui/views/items/ApplicationListItemModel.h"

namespace quillory {

// The application list's collection view; the list feature hands it every new array of rows.
using ApplicationListItemViewController =
    CollectionItemViewController<ApplicationListItem, ApplicationListItemModel>;

extern template class CollectionItemViewController<ApplicationListItem, ApplicationListItemModel>;

} // namespace quillory
