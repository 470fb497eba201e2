#pragma once

#include "gui/views/common/StackView.h"

namespace quillory {

// A stack that lays its views out left to right.
class HStack final : public StackView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HStack)

public:
    explicit HStack(QWidget* parent = nullptr) : StackView(Qt::Horizontal, parent) {}
    ~HStack() override = default;
};

} // namespace quillory
