#pragma once

#include "gui/views/common/Label.h"

namespace quillory {

// One line of text that is shortened in the middle when it does not fit, so a long path keeps both its
// beginning and its last folder. Its text, and so its accessible name, stays whole.
class PathLabel final : public Label {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PathLabel)

public:
    using Label::Label;
    ~PathLabel() override = default;

    // What is drawn at the current width.
    QString displayedText() const;

    // Any width down to an ellipsis will do: the text is shortened to fit.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillory
