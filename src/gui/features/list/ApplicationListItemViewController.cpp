/*
 * Compiles the explicit instantiation that the header declares as an extern template.
 */
#include "gui/features/list/ApplicationListItemViewController.h"

namespace quillory {

template class CollectionItemViewController<ApplicationListItem, ApplicationListItemModel>;

} // namespace quillory
