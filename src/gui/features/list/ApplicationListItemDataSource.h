#pragma once

#include "gui/views/collection/CollectionItemDataSource.h"
#include "gui/views/items/ApplicationListItem.h"
#include "gui/views/items/ApplicationListItemModel.h"

namespace quillory {

// The rows of the application list: no title of its own in the program, the row models, the icon controller.
using ApplicationListItemDataSource = CollectionItemDataSource<ApplicationListItem, ApplicationListItemModel>;

extern template class CollectionItemDataSource<ApplicationListItem, ApplicationListItemModel>;

} // namespace quillory
