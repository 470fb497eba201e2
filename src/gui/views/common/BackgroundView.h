#pragma once

#include "gui/views/common/DecorationView.h"
#include "gui/views/common/LayeredView.h"

namespace quillory {

// A flat area behind a pane (its colour, or the title-bar strip above it). It never claims to be opaque, so
// a pane background without a colour lets the strip below it show.
class BackgroundView final : public LayeredView, public DecorationView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackgroundView)

public:
    explicit BackgroundView(QWidget* parent = nullptr);
    ~BackgroundView() override = default;

    QPointer<QWidget> belongsToView() const override { return m_belongsToView; }
    void setBelongsToView(QWidget* view) { m_belongsToView = view; }

protected:
    bool mayBeOpaque() const override { return false; }

private:
    QPointer<QWidget> m_belongsToView;
};

} // namespace quillory
