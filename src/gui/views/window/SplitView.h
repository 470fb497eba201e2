#pragma once

#include <QSplitter>

namespace quillory {

// Panes side by side with no visible handle, nor one to drag: the dividers are drawn as decorations over the
// panes, and the panes' widths come from their split view items.
class SplitView final : public QSplitter {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SplitView)

public:
    explicit SplitView(QWidget* parent = nullptr);
    ~SplitView() override = default;

    int dividerThickness() const { return handleWidth(); }

protected:
    QSplitterHandle* createHandle() override;
};

} // namespace quillory
