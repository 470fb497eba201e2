#pragma once

#include "gui/features/list/ApplicationListItem.h"
#include "gui/features/list/ApplicationListItemModel.h"
#include "gui/views/collection/CollectionItemDataSource.h"

namespace quillory {

// The rows of the application list: no title of its own in the program, the row models, the icon controller.
using ApplicationListItemDataSource = CollectionItemDataSource<ApplicationListItem, ApplicationListItemModel>;

extern template class CollectionItemDataSource<ApplicationListItem, ApplicationListItemModel>;

} // namespace quillory
