#pragma once

#include <QWidget>

namespace quillory {

// A view that paints its whole area with its background role (QPalette::Window unless changed), so Qt can
// skip whatever lies beneath it. Set the background role or the palette to match the surface it sits on.
class OpaqueView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OpaqueView)

public:
    explicit OpaqueView(QWidget* parent = nullptr);
};

} // namespace quillory
