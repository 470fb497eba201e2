#pragma once

#include "gui/views/collection/CollectionViewLayout.h"

#include <memory>

namespace quillory {

// The program's three collection-view layouts. Holds nothing; every call makes a fresh layout.
class CollectionViewLayoutFactory final {
public:
    CollectionViewLayoutFactory() = default;
    Q_DISABLE_COPY_MOVE(CollectionViewLayoutFactory)

    // The application list: one 40-point row per application.
    std::unique_ptr<CollectionViewLayout> listLayout() const;
    // The grid of several selected applications in the detail pane.
    std::unique_ptr<CollectionViewLayout> applicationDetailLayout() const;
    // The row of computer cards, scrolling sideways under a sticky "Computers" header.
    std::unique_ptr<CollectionViewLayout> computersLayout() const;
};

} // namespace quillory
