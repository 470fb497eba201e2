#pragma once

#include "gui/views/collection/CollectionViewItem.h"
#include "gui/views/collection/PrototypeItemComponent.h"

namespace quillory {

class PrototypeView;

// A blank item kind to copy when a new one is needed; the program itself shows none.
class PrototypeItem final : public CollectionViewItem, public PrototypeItemComponent {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PrototypeItem)

public:
    explicit PrototypeItem(QWidget* parent = nullptr);

    PrototypeView* prototypeView();

protected:
    QWidget* makeView() override;
};

} // namespace quillory
