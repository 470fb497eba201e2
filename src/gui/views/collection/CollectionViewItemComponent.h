#pragma once

#include "gui/views/collection/Component.h"

namespace quillory {

// Marks an item class that takes part in the item pattern: a model, a data source and a view controller made
// from one template each. The templates accept no other item class.
class CollectionViewItemComponent : public Component {
protected:
    CollectionViewItemComponent() = default;
    ~CollectionViewItemComponent() = default;
};

} // namespace quillory
