/*
 * Holds the one explicit instantiation that the header's extern template declaration refers to.
 */
#include "gui/features/list/ApplicationListItemDataSource.h"

namespace quillory {

template class CollectionItemDataSource<ApplicationListItem, ApplicationListItemModel>;

} // namespace quillory
