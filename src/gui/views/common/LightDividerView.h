#pragma once

#include "gui/views/common/DecorationView.h"
#include "gui/views/common/LayeredView.h"

namespace quillory {

// The faint line along the bottom of the title-bar strip; its user sets the colour.
class LightDividerView final : public LayeredView, public DecorationView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LightDividerView)

public:
    explicit LightDividerView(QWidget* parent = nullptr);
    ~LightDividerView() override = default;

    QPointer<QWidget> belongsToView() const override { return m_belongsToView; }
    void setBelongsToView(QWidget* view) { m_belongsToView = view; }

private:
    QPointer<QWidget> m_belongsToView;
};

} // namespace quillory
