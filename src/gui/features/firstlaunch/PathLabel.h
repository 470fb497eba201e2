#pragma once

#include "gui/views/common/Label.h"

namespace quillory {

// One line of text that is shortened at its start when it does not fit, so a long path keeps its end, the
// folder that was chosen. Its text, and so its accessible name, stays whole.
class PathLabel final : public Label {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PathLabel)

public:
    explicit PathLabel(QWidget* parent = nullptr);
    explicit PathLabel(const QString& text, QWidget* parent = nullptr);
    ~PathLabel() override = default;

    // What is drawn at the current width.
    QString displayedText() const { return shownText(); }

    // Any width down to an ellipsis will do: the text is shortened to fit.
    QSize minimumSizeHint() const override;
};

} // namespace quillory
