#include "gui/views/items/ApplicationListItemViewController.h"

namespace quillory {

template class CollectionItemViewController<ApplicationListItem, ApplicationListItemModel>;

} // namespace quillory
