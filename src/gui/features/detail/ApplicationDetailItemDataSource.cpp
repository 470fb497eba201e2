/*
 * Instantiates once the template that the header declares extern.
 */
#include "gui/features/detail/ApplicationDetailItemDataSource.h"

namespace quillory {

template class CollectionItemDataSource<ApplicationDetailItem, ApplicationDetailItemModel>;

} // namespace quillory
