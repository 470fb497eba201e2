#pragma once

#include "gui/views/common/Label.h"

namespace quillory {

// Text in the system font at 13 points.
class SmallLabel final : public Label {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SmallLabel)

public:
    explicit SmallLabel(QWidget* parent = nullptr);
    explicit SmallLabel(const QString& text, QWidget* parent = nullptr);
    ~SmallLabel() override = default;
};

} // namespace quillory
