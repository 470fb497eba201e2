#pragma once

#include "gui/views/common/DecorationView.h"
#include "gui/views/common/LayeredView.h"

namespace quillory {

// The one-point line at the trailing edge of a pane; its user sets the colour.
class DividerView final : public LayeredView, public DecorationView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DividerView)

public:
    explicit DividerView(QWidget* parent = nullptr);
    ~DividerView() override = default;

    QPointer<QWidget> belongsToView() const override { return m_belongsToView; }
    void setBelongsToView(QWidget* view) { m_belongsToView = view; }

private:
    QPointer<QWidget> m_belongsToView;
};

} // namespace quillory
