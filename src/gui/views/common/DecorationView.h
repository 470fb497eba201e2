#pragma once

#include <QPointer>
#include <QWidget>

namespace quillory {

// A view that decorates another one (a pane's background, divider or title), so that whoever lays out the
// pane can find its decorations and show or hide them with it.
class DecorationView {
public:
    virtual ~DecorationView() = default;
    // The decorated view; null when it is gone or there is none. Not owned.
    virtual QPointer<QWidget> belongsToView() const = 0;

protected:
    DecorationView() = default;
    Q_DISABLE_COPY_MOVE(DecorationView)
};

} // namespace quillory
