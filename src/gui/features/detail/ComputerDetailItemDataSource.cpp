/*
 * Instantiates once the template that the header declares extern.
 */
#include "gui/features/detail/ComputerDetailItemDataSource.h"

namespace quillory {

template class CollectionItemDataSource<ComputerDetailItem, ComputerDetailItemModel>;

} // namespace quillory
