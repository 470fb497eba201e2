#pragma once

#include <QSplitterHandle>

namespace quillory {

// The handle between two panes of a SplitView: invisible and inert. The panes' widths come from their items,
// never from a drag, and the divider is a decoration drawn over the panes; Qt still keeps a few points of
// grab area here even at zero width, so the handle takes no clicks, shows no cursor and paints nothing.
class SplitViewHandle final : public QSplitterHandle {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SplitViewHandle)

public:
    SplitViewHandle(Qt::Orientation orientation, QSplitter* parent);
    ~SplitViewHandle() override = default;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillory
