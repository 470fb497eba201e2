#pragma once

#include "gui/views/common/Label.h"

namespace quillory {

// Text in the bold system font at the label's point size (15, as every label starts).
class BoldLabel final : public Label {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BoldLabel)

public:
    explicit BoldLabel(QWidget* parent = nullptr);
    explicit BoldLabel(const QString& text, QWidget* parent = nullptr);
    ~BoldLabel() override = default;
};

} // namespace quillory
