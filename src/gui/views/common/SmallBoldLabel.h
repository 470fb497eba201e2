#pragma once

#include "gui/views/common/Label.h"

namespace quillory {

// Text in the bold system font at 13 points.
class SmallBoldLabel final : public Label {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SmallBoldLabel)

public:
    explicit SmallBoldLabel(QWidget* parent = nullptr);
    explicit SmallBoldLabel(const QString& text, QWidget* parent = nullptr);
    ~SmallBoldLabel() override = default;
};

} // namespace quillory
