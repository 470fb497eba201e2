#include "gui/views/items/ApplicationListItemDataSource.h"

namespace quillory {

template class CollectionItemDataSource<ApplicationListItem, ApplicationListItemModel>;

} // namespace quillory
