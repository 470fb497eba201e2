#pragma once

#include "gui/views/common/StackView.h"

namespace quillory {

// A stack that lays its views out top to bottom.
class VStack final : public StackView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VStack)

public:
    explicit VStack(QWidget* parent = nullptr) : StackView(Qt::Vertical, parent) {}
    ~VStack() override = default;
};

} // namespace quillory
