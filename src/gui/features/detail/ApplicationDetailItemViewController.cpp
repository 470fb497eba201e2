/*
 * Instantiates once the template that the header declares extern.
 */
#include "gui/features/detail/ApplicationDetailItemViewController.h"

namespace quillory {

template class CollectionItemViewController<ApplicationDetailItem, ApplicationDetailItemModel>;

} // namespace quillory
