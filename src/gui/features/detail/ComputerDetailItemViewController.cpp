/*
 * Holds the one instantiation of the computers row's controller template that its header declares
 * extern.
 */
#include "gui/features/detail/ComputerDetailItemViewController.h"

namespace quillory {

template class CollectionItemViewController<ComputerDetailItem, ComputerDetailItemModel>;

} // namespace quillory
